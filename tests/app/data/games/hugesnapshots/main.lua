-- Snapshots larger than the largest texture: the wide one keeps its picture, stretched over
-- its area (red); the empty huge one is transparent, so the rest of the scene (green) shows.
local green = display.newRect( 160, 240, 320, 480 )
green:setFillColor( 0, 1, 0 )

local wide = display.newSnapshot( 20000, 40 )
wide.x, wide.y = 160, 100
local red = display.newRect( wide.group, 0, 0, 20000, 40 )
red:setFillColor( 1, 0, 0 )
wide:invalidate()

local huge = display.newSnapshot( 1e9, 1e9 )
huge.x, huge.y = 160, 240
print( "sizes", wide.width, wide.height, huge.width, huge.height )
