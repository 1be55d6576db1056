-- Capture textures shown as fills (frames 2 and 5 are captured by the test).
--   quadrants: a 100 x 100 region around (80, 80) (top-left yellow, top-right red, bottom
--     green) copied each frame by a capture object that is drawn last, shown at (240, 80).
--     On frame 3 the region's top turns white and the capture object goes: the fill keeps
--     the old pixels.
--   corner: a 40 x 40 capture centred on the screen's top-left corner copies only the
--     on-screen quarter (a magenta square), shown at (160, 300).
--   scaled: a 50 x 50 capture whose object is scaled by 2 still copies 50 x 50 pixels (a
--     cyan square on a white one), shown at (240, 250).
--   released: a capture texture released while its object stays on the stage.
display.setDefault( "background", 0, 0, 1 )

local function square( x, y, w, h, r, g, b )
	local rect = display.newRect( x, y, w, h )
	rect:setFillColor( r, g, b )
	return rect
end

local function show( texture, x, y, w, h )
	local rect = display.newRect( x, y, w, h )
	rect.fill = { type = "image", filename = texture.filename, baseDir = texture.baseDir }
	return rect
end

local top = square( 80, 55, 100, 50, 1, 0, 0 )
local corner = square( 55, 55, 50, 50, 1, 1, 0 )
square( 80, 105, 100, 50, 0, 1, 0 )
square( 10, 10, 20, 20, 1, 0, 1 )
square( 80, 250, 100, 100, 1, 1, 1 )
square( 80, 250, 50, 50, 0, 1, 1 )

local quadrants = graphics.newTexture( { type = "capture", width = 100, height = 100 } )
local cornerTexture = graphics.newTexture( { type = "capture", width = 40, height = 40 } )
local scaled = graphics.newTexture( { type = "capture", width = 50, height = 50 } )
print( "names", quadrants.filename, cornerTexture.filename, scaled.filename, quadrants.type )
print( "size", quadrants.width, quadrants.height, quadrants.pixelWidth, quadrants.pixelHeight )
quadrants.width = 10
quadrants.pixelWidth = 10
print( "read-only", quadrants.width, quadrants.pixelWidth )

show( cornerTexture, 160, 300, 40, 40 )
local cornerCapture = cornerTexture:newCaptureEvent( 0, 0 )
print( "corner object", cornerCapture.x, cornerCapture.y, cornerCapture.width, cornerCapture.height )
show( scaled, 240, 250, 50, 50 )
local group = display.newGroup()
local scaledCapture = scaled:newCaptureEvent( group, 80, 250 )
scaledCapture.xScale, scaledCapture.yScale = 2, 2
print( "in group", scaledCapture.parent == group, group.numChildren )

local released = graphics.newTexture( { type = "capture", width = 30, height = 30 } )
local releasedCapture = released:newCaptureEvent( 160, 420 )
released:releaseSelf()
print( "released", released.width, releasedCapture.x )

print( "no y", pcall( quadrants.newCaptureEvent, quadrants, 10 ) )
print( "bad size", graphics.newTexture( { type = "capture", width = 0, height = 10 } ) )
print( "no height", graphics.newTexture( { type = "capture", width = 10 } ) )

local capture
local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 1 then
		-- Shown from the next frame on; the capture object is drawn after it, so the fill
		-- shows what was copied in the frame before.
		show( quadrants, 240, 80, 100, 100 )
		capture = quadrants:newCaptureEvent( 80, 80 )
	elseif frames == 3 then
		top:setFillColor( 1, 1, 1 )
		corner:setFillColor( 1, 1, 1 )
		capture:removeSelf()
	end
end )
