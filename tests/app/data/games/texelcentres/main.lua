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
