-- A line gets a static open chain of its points; chains are two-sided: a ball rests on it
-- from above and another, pulled upwards, from below.
local physics = require( "physics" )
physics.start()
local line = display.newLine( 20, 300, 140, 300 )
print( "line", physics.addBody( line ), line.bodyType )
local ball = display.newCircle( 80, 200, 10 )
physics.addBody( ball, { radius = 10 } )
local under = display.newCircle( 80, 320, 10 )
physics.addBody( under, { radius = 10 } )
under.gravityScale = -1
local f = 0
Runtime:addEventListener( "enterFrame", function()
	f = f + 1
	if f == 120 then print( "rests on the line", math.floor( ball.y + 0.5 ), "held from below", math.floor( under.y + 0.5 ) ) end
end )
