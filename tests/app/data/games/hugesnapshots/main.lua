-- Snapshots larger than the largest texture: the wide one keeps its picture, stretched over
-- its area (red); the empty huge ones are transparent, so the rest of the scene (green) shows.
local green = display.newRect( 160, 240, 320, 480 )
green:setFillColor( 0, 1, 0 )

local wide = display.newSnapshot( 20000, 40 )
wide.x, wide.y = 160, 100
local red = display.newRect( wide.group, 0, 0, 20000, 40 )
red:setFillColor( 1, 0, 0 )
wide:invalidate()

-- A band 1e9 units long across the screen each way (clamped before any GL call).
local across = display.newSnapshot( 1e9, 100 )
across.x, across.y = 160, 300
local down = display.newSnapshot( 100, 1e9 )
down.x, down.y = 160, 300
print( "sizes", wide.width, wide.height, across.width, across.height, down.width, down.height )
