-- High precision everywhere: the software GL driver reads medium precision as half floats,
-- whose texture coordinates land a little off the texel centres, which would blur the
-- closed-form cells by a few levels.
application = { content = { width = 640, height = 640, fps = 30, shaderPrecision = "highp" } }
