-- The content properties of the display library on a surface whose aspect differs from the
-- content's (the test writes config.lua with the scale mode). A square placed at
-- (screenOriginX, screenOriginY) covers the top-left corner of the screen, and a touch at
-- the screen's top-left pixel reports that same point.
local names = {
	"contentWidth", "contentHeight", "contentCenterX", "contentCenterY",
	"viewableContentWidth", "viewableContentHeight", "actualContentWidth", "actualContentHeight",
	"screenOriginX", "screenOriginY", "contentScaleX", "contentScaleY", "pixelWidth", "pixelHeight",
}
for _, name in ipairs( names ) do
	print( name, display[name] )
end

display.setDefault( "background", 0, 0, 1 )
local corner = display.newRect( display.screenOriginX, display.screenOriginY, 20, 20 )
corner.anchorX, corner.anchorY = 0, 0
corner:setFillColor( 1, 0, 0 )

Runtime:addEventListener( "touch", function( e )
	print( "touch", e.phase, e.x, e.y )
	print( "at the screen origin", e.x == display.screenOriginX and e.y == display.screenOriginY )
end )
