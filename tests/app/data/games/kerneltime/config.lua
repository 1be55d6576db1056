application = { content = { width = 64, height = 64, fps = 60, shaderPrecision = "highp" } }
