-- Half a content unit per pixel on a 320x480 screen: a 16-unit text is drawn from a mask
-- made at 32 pixels, so it looks exactly as a 32-pixel text on an unscaled screen.
local t = display.newText{ text = "Sharp", x = 0, y = 0, fontSize = 16 }
t.anchorX, t.anchorY = 0, 0
t.x, t.y = 5, 5
print( "size", t.size )
print( "width", t.width )
local m = graphics.getFontMetrics( native.systemFont, 20 )
print( "metrics", m.ascent, m.descent, m.leading, m.height )
