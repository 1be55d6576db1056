-- Mistakes a game makes with the display and graphics libraries: errors name the function and
-- the argument, values that are not finite are ignored with a warning, warnings name the
-- game's line also inside pcall, and the profiling calls answer nil.
local function try( what, f, ... )
	local ok, message = pcall( f, ... )
	print( what, ok, message )
end
try( "newTexture", graphics.newTexture, { type = "image" } )
try( "newGradient", graphics.newGradient, 5 )
try( "newGradient in Lua", function() return graphics.newGradient( {}, {}, 7 ) end )
try( "newImageSheet", graphics.newImageSheet, 5 )
try( "newImageSheet options", graphics.newImageSheet, "walk.png", 5 )
try( "colorSample", display.colorSample, 0, 0, 5 )
try( "newRect", display.newRect, 0, 0, "wide" )
try( "newImage", display.newImage, io.stdout, 1 )

local circle = display.newCircle( 100, 100, 10 )
circle.path.radius = 0 / 0
circle.path.radius = 1 / 0
local rect = display.newRect( 100, 100, 20, 20 )
rect.path.width = -1 / 0
rect.path.x1 = 0 / 0
local rounded = display.newRoundedRect( 100, 100, 20, 20, 4 )
rounded.path.radius = 1e300
local masked = display.newRect( 50, 50, 10, 10 )
masked.maskX = 0 / 0
masked.maskRotation = 1 / 0
print( "kept", circle.path.radius, rect.path.width, rect.path.x1, rounded.path.radius, masked.maskX,
	masked.maskRotation )
print( "content", display.contentWidth, display.contentHeight )

local sheet = graphics.newImageSheet( "walk.png", { width = 16, height = 16, numFrames = 4 } )
pcall( display.newImage, sheet, 9 )
pcall( display.save, circle, "../escape.png" )

print( "profiles", select( "#", display._beginProfile( "x" ) ), display._beginProfile( "x" ),
	display._allocateProfile( {} ) )
print( "vertex extension", graphics.defineVertexExtension( { name = "four",
	{ name = "a", type = "float", componentCount = 4 } } ) )

-- Positional text arguments and methods reached through pcall name themselves too; a method
-- counts its arguments after self.
try( "newText", display.newText, {}, 10, 10 )
try( "newText x", display.newText, "hi", "left", 10 )
try( "newText parent y", display.newText, display.newGroup(), "hi", 10, {} )
local mesh = display.newMesh{ vertices = { 0, 0, 10, 0, 0, 10 } }
try( "setVertex", mesh.path.setVertex, mesh.path, "first", 1, 1 )
try( "setVertex y", mesh.path.setVertex, mesh.path, 1, 1, {} )
try( "setVertex range", mesh.path.setVertex, mesh.path, 4, 1, 1 )
try( "getVertex", mesh.path.getVertex, mesh.path, 0 / 0 )
try( "setUV", mesh.path.setUV, mesh.path, 1, {}, 1 )
local capture = graphics.newTexture{ type = "capture", width = 10, height = 10 }
try( "newCaptureEvent", capture.newCaptureEvent, capture, "x", 1 )
try( "translate", rect.translate, rect, 1, "down" )
try( "rotate", rect.rotate, rect )
try( "localToContent", rect.localToContent, rect, {}, 1 )
try( "newOutline", graphics.newOutline, "coarse", "walk.png" )
