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
