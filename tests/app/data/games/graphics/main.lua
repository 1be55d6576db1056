-- Paints, paths, image sheets, masks and textures reached from Lua. Frame 1 shows every
-- object as made; at frame 2 the paths and fills are changed through their userdata, and
-- frame 4 shows the changes. Touches on the masked rectangle test its hit-test mask.
display.setDefault( "background", 0, 0, 0 )

-- A rectangle whose top-left corner moves 20 to the left.
local corner = display.newRect( 40, 40, 40, 40 )
corner:setFillColor( 1, 0, 0 )

-- A circle whose radius grows from 10 to 20.
local circle = display.newCircle( 120, 40, 10 )
circle:setFillColor( 0, 1, 0 )

-- Fills of a half red, half blue image: one scrolled by half its width, one rotated.
local scrolled = display.newRect( 200, 40, 40, 40 )
scrolled.fill = { type = "image", filename = "stripes.png" }
local rotated = display.newRect( 280, 40, 40, 40 )
rotated.fill = { type = "image", filename = "stripes.png" }

-- Frames 1..4 of a sheet of four 16 x 16 cells (red, green, blue, yellow).
local sheet = graphics.newImageSheet( "sheet.png", { width = 16, height = 16, numFrames = 4 } )
for n = 1, 4 do
	local frame = display.newImage( sheet, n )
	frame.x, frame.y = 20 + 40 * ( n - 1 ), 120
end
local stretched = display.newImageRect( sheet, 3, 30, 30 )
stretched.x, stretched.y = 200, 120
local sheetFill = display.newRect( 280, 120, 20, 20 )
sheetFill.fill = { type = "image", sheet = sheet, frame = 4 }
print( "sheet fill frame " .. sheetFill.fill.frame )

-- A white rectangle under a mask whose left half is black.
local masked = display.newRect( 160, 240, 40, 40 )
masked:setMask( graphics.newMask( "mask.png" ) )
-- The stripes are in use as a fill: the same file cannot be a mask meanwhile, and says so.
print( "mask of a file in use as an image", graphics.newMask( "stripes.png" ) )
masked.isHitTestMasked = true
masked:addEventListener( "touch", function( e )
	print( "masked " .. e.phase .. " at " .. e.x )
	return true
end )
Runtime:addEventListener( "touch", function( e )
	print( "missed " .. e.phase .. " at " .. e.x )
end )

-- Gradients are paint descriptions.
local g = graphics.newGradient( { 1, 0, 0 }, { 0, 0, 1 }, "down" )
print( "gradient " .. g.type .. " " .. g.direction .. " " .. tostring( g.color1[1] ) )
print( "gradient error " .. tostring( select( 2, pcall( graphics.newGradient, { 1 }, "blue", "down" ) ) ):match( "bad argument #2" ) )

-- Textures kept by name until released; released twice is released once.
local texture = graphics.newTexture( { type = "image", filename = "stripes.png" } )
print( "texture " .. texture.type .. " " .. texture.filename:match( "[^/]*$" ) .. " " .. texture.wrapX .. " "
	.. type( texture.preload ) .. " " .. type( texture.baseDir ) .. " " .. tostring( texture.bogus ) )
texture:preload()
local fromTexture = display.newImageRect( texture.filename, texture.baseDir, 16, 16 )
fromTexture.x, fromTexture.y = 40, 320
-- The method kept aside: the second call finds the texture object detached.
local releaseSelf = texture.releaseSelf
releaseSelf( texture )
releaseSelf( texture )
print( "released texture reads " .. tostring( texture.filename ) )
-- Misuse is logged and answers nothing; a filename that is no string is an argument error.
print( "newTexture without table " .. select( "#", graphics.newTexture( "x" ) ) )
print( "newTexture without type " .. select( "#", graphics.newTexture( {} ) ) )
print( "newTexture of an unknown type " .. select( "#", graphics.newTexture( { type = "film" } ) ) )
print( "newTexture of a missing file " .. select( "#", graphics.newTexture( { type = "image", filename = "none.png" } ) ) )
print( "newTexture without filename " .. tostring( pcall( graphics.newTexture, { type = "image" } ) ) )
graphics.releaseTextures()
graphics.releaseTextures( "capture" )
graphics.releaseTextures( { type = "image" } )

-- Outlines and font metrics have their engine side.
print( "present " .. type( graphics.newOutline ) .. " " .. type( graphics.getFontMetrics ) )

-- Kept userdata of an object that goes away read nil.
local gone = display.newRect( 300, 460, 10, 10 )
local goneFill, gonePath = gone.fill, gone.path
gone:removeSelf()

local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 2 then
		corner.path.x1 = -20
		circle.path.radius = 20
		scrolled.fill.x = 0.5
		rotated.fill.rotation = 90
		sheetFill.fill.frame = 2
		print( "changed: x1 " .. corner.path.x1 .. " radius " .. circle.path.radius .. " frame " .. sheetFill.fill.frame )
	elseif frames == 40 then
		collectgarbage()
		goneFill.r = 1
		gonePath.width = 5
		print( "gone " .. tostring( goneFill.r ) .. " " .. tostring( gonePath.width ) )
	end
end )
