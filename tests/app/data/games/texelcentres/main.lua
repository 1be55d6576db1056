-- One 32x32 image (black with a white square from texel 8 on, in both directions) drawn
-- pixel-aligned near the top left, in the middle and near the bottom right of the surface.
-- Each placement is printed so the frame can be probed at the square's edges.
display.setDefault( "background", 0, 0, 0 )

local w, h = display.contentWidth, display.contentHeight
local placements = { { 10, 10 }, { w / 2, 256 }, { w - 40, h - 80 } }
for _, p in ipairs( placements ) do
	local image = display.newImageRect( "corner.png", 32, 32 )
	image.anchorX, image.anchorY = 0, 0
	image.x, image.y = p[1], p[2]
	print( string.format( "image %d %d", p[1], p[2] ) )
end

-- The same text drawn pixel-aligned at a few places; each copy must cover the same pixels.
local texts = { { 10, 100 }, { w / 2, 300 }, { w - 70, h - 40 } }
for _, p in ipairs( texts ) do
	local text = display.newText{ text = "Sage", x = 0, y = 0, fontSize = 24 }
	text.anchorX, text.anchorY = 0, 0
	text.x, text.y = p[1], p[2]
	print( string.format( "text %d %d %d %d", p[1], p[2], text.width, text.height ) )
end
