-- display.setDefault and display.getDefault for every key, the keys each one refuses, the
-- status bar, draw modes, safe area, statistics, and the frame profiles that the start-up
-- chunk's listener dispatch records, read back with display.getTimings.
local function show( ... )
	local out = {}
	for i = 1, select( "#", ... ) do
		local v = select( i, ... )
		if type( v ) == "number" then v = string.format( "%.3f", v ) end
		out[#out + 1] = tostring( v )
	end
	return table.concat( out, " " )
end

-- Colours, anchors, filters, wraps, booleans and clear values: the start value, then the
-- value read back after setting a new one.
local cases = {
	{ "fillColor", { 0.25, 0.5, 0.75, 1 } },
	{ "strokeColor", { 1, 0, 0, 0.5 } },
	{ "lineColor", { 0, 1, 0 } },
	{ "background", { 0.2 } },
	{ "anchorX", { 0 } },
	{ "anchorY", { 1 } },
	{ "magTextureFilter", { "nearest" } },
	{ "minTextureFilter", { "nearest" } },
	{ "textureWrapX", { "repeat" } },
	{ "textureWrapY", { "mirroredRepeat" } },
	{ "isNativeTextFieldFontSizeScaled", { false } },
	{ "isNativeTextBoxFontSizeScaled", { false } },
	{ "isAnchorClamped", { false } },
	{ "isImageSheetSampledInsideFrame", { true } },
	{ "isImageSheetFrameTrimCorrected", { true } },
	{ "isExternalTextureRetina", { false } },
	{ "skipsCulling", { true } },
	{ "skipsHitTesting", { true } },
	{ "enableDepth", { true } },
	{ "enableStencil", { true } },
	{ "addDepthComponent", { true } },
	{ "addStencilComponent", { true } },
	{ "depthClearValue", { 0.5 } },
	{ "depthComponentClearValue", { 0.25 } },
	{ "stencilClearValue", { 7 } },
	{ "stencilComponentClearValue", { 3 } },
}
for _, c in ipairs( cases ) do
	local before = show( display.getDefault( c[1] ) )
	display.setDefault( c[1], unpack( c[2] ) )
	print( c[1], before, "->", show( display.getDefault( c[1] ) ) )
end

print( "read-only", display.getDefault( "emitterScaling" ), display.getDefault( "graphicsCompatibility" ),
	display.getDefault( "isByteColorRange" ) )
display.setDefault( "emitterMapping", "rescaleMax" )
display.setDefault( "preloadTextures", false )
display.setDefault( "cameraSource", "front" )
print( "write-only keys are taken", display.getDefault( "emitterScaling" ) )
for _, key in ipairs( { "emitterMapping", "preloadTextures", "cameraSource", "nonsense" } ) do
	print( "getDefault " .. key, pcall( display.getDefault, key ) )
end
for _, key in ipairs( { "emitterScaling", "graphicsCompatibility", "isByteColorRange", "nonsense" } ) do
	print( "setDefault " .. key, pcall( display.setDefault, key, 1 ) )
end
print( "getDefault of a table", display.getDefault( cases ) == cases, "of nothing", display.getDefault() )
print( "setDefault with a number key", pcall( display.setDefault, 5, 1 ) )

-- Clamped anchors, refused clear values, the time transform.
display.setDefault( "isAnchorClamped", true )
display.setDefault( "anchorX", 1.5 )
display.setDefault( "anchorY", -2 )
print( "clamped anchors", display.getDefault( "anchorX" ), display.getDefault( "anchorY" ) )
display.setDefault( "isAnchorClamped", false )
display.setDefault( "anchorX", 1.5 )
print( "unclamped anchor", display.getDefault( "anchorX" ) )
display.setDefault( "depthClearValue", 2 )
display.setDefault( "depthComponentClearValue", -1 )
print( "out of range clear values", display.getDefault( "depthClearValue" ), display.getDefault( "depthComponentClearValue" ) )
local function transform()
	local t = display.getDefault( "timeTransform" )
	if not t then return "nil" end
	return show( t.func, t.range, t.amplitude, t.period, t.phase )
end
print( "time transform", transform() )
display.setDefault( "timeTransform", { func = "modulo", range = 3 } )
print( "modulo", transform() )
display.setDefault( "timeTransform", { func = "sine", amplitude = 2, period = 4, phase = 1 } )
print( "sine", transform() )
display.setDefault( "timeTransform", "none" )
print( "none", transform() )
display.setDefault( "timeTransform", "default" )
print( "default", transform() )
display.setDefault( "timeTransform", { func = "wobble" } )
print( "unknown function", transform() )

-- New objects take the defaults set now.
display.setDefault( "anchorX", 0 )
local r = display.newRect( 0, 0, 10, 10 )
print( "new rect", r.anchorX, r.anchorY, show( r.fill.r, r.fill.g, r.fill.b ) )
display.setDefault( "anchorX", 0.5 )
display.setDefault( "anchorY", 0.5 )
display.setDefault( "skipsCulling", false )
display.setDefault( "skipsHitTesting", false )
display.setDefault( "enableDepth", false )
display.setDefault( "enableStencil", false )

-- Status bar, draw modes, safe area, statistics.
display.setStatusBar( display.HiddenStatusBar )
display.setStatusBar( "hidden" )
display.setStatusBar( display.TopLeftReferencePoint )
for _, mode in ipairs( { "default", "hybrid", "debug", "nonsense", "forceRender", "default" } ) do
	display.setDrawMode( mode )
end
print( "safe area", display.getSafeAreaInsets() )
local stats = {}
display.getStatistics( stats )
print( "statistics off", stats.drawCallCount, stats.triangleCount, stats.renderTimeCPU )
display.enableStatistics( true )

-- Profiles.
print( "allocate", type( display._allocateProfile( "mine" ) ), display._allocateProfile( {} ) )
print( "begin unknown", display._beginProfile( 999 ), display._beginProfile( "x" ) )
print( "no profile", pcall( display._addProfileEntry, nil, print ) )
display._addProfileEntry( display.HiddenStatusBar, 5 )
display._addProfileEntry( display.HiddenStatusBar, print )
display._endProfile( display.HiddenStatusBar )
print( "timings of nothing", display.getTimings( {}, "no such profile" ), display.getTimings( nil, "update" ) )
print( "sums", display.getSums( {} ) >= 0 )

local frames = 0
local function onFrame()
	frames = frames + 1
	if frames == 3 then
		display.getStatistics( stats )
		print( "statistics on", stats.drawCallCount > 0, stats.triangleCount > 0, type( stats.renderTimeGPU ) )
		local t = {}
		local n = display.getTimings( t, "update" )
		local labels = {}
		for i = 1, n, 2 do labels[#labels + 1] = tostring( t[i] ) .. ( t[i + 1] == false and "(end)" or "" ) end
		print( "update profile", n, table.concat( labels, ", " ) )
		print( "first at 0", t[2] == 0, "later times count up", t[4] >= t[2] and t[n] >= t[4] )
		local e = {}
		n = display.getTimings( e, "enterFrame (event)" )
		print( "enterFrame profile", n, e[1], e[2], type( e[3] ), type( e[4] ) )
	end
end
Runtime:addEventListener( "enterFrame", onFrame )
