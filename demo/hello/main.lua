-- The bundled demo game: a bouncing ball simulated frame by frame, a countdown on the
-- timer library, and a score table saved as JSON. It prints what happens, and the screen's
-- background colour brightens with every bounce.
local json = require( "json" )
local Ball = require( "ball" )

local launchArguments = ...
print( "Lumora demo: a ball bouncing for two seconds" )

Runtime:addEventListener( "system", function( event )
	print( "system event: " .. event.type )
end )

-- The ball falls under gravity and bounces off the floor, losing a fifth of its speed.
local ball = Ball.new( { y = 0, floor = 120, gravity = 980, restitution = 0.8 } )
local bounces = 0
display.setDefault( "background", 0.1, 0.1, 0.3 )
Runtime:addEventListener( "enterFrame", function( event )
	if ball:step( 1 / 60 ) then
		bounces = bounces + 1
		print( string.format( "bounce %d at %.0f ms", bounces, event.time ) )
		local light = math.min( 1, 0.3 + 0.15 * bounces )
		display.setDefault( "background", 0.1, light * 0.6, light )
	end
end )

local remaining = 3
timer.performWithDelay( 500, function()
	remaining = remaining - 1
	print( "countdown: " .. remaining )
	if remaining == 0 then
		local scores = { bounces = bounces, launchArguments = type( launchArguments ) }
		print( "scores: " .. json.encode( scores, { keyorder = { "bounces", "launchArguments" } } ) )
	end
end, 3 )
