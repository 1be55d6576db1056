-- A ball with full bounce dropped onto a floor, twice: with the default velocity threshold
-- it bounces back up; with a threshold of 100 m/s every impact is inelastic and it stays.
local physics = require( "physics" )
local floor = display.newRect( 160, 410, 300, 20 )
local ball = display.newCircle( 160, 300, 10 )

local function drop( threshold )
	physics.start()
	if threshold then print( "setMKS", physics.setMKS( "velocityThreshold", threshold ) ) end
	print( "velocityThreshold", physics.getMKS( "velocityThreshold" ) )
	ball.y = 300
	physics.addBody( floor, "static", { bounce = 0 } )
	physics.addBody( ball, { radius = 10, bounce = 1 } )
end

local frame, lowest, risen = 0, 0, 0
drop( nil )
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if ball.y > lowest then lowest = ball.y end
	if lowest - ball.y > risen then risen = lowest - ball.y end
	if frame == 90 or frame == 180 then
		print( "lowest", math.floor( lowest + 0.5 ), "bounced", risen > 20 )
		physics.stop()
		lowest, risen = 0, 0
		if frame == 90 then drop( 100 ) end
	end
end )
