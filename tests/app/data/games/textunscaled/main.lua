-- The 32-pixel text the scaled game's 16-unit text must look like.
local t = display.newText{ text = "Sharp", x = 0, y = 0, fontSize = 32 }
t.anchorX, t.anchorY = 0, 0
t.x, t.y = 10, 10
print( "size", t.size )
print( "width", t.width )
