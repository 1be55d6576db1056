-- The bundled demo game: a ball simulated frame by frame that bounces for about two seconds
-- and then rests on a shaded floor, an image moved by a transition, a countdown on the timer library, and a score table
-- saved as JSON. Crates and a splash of water fall onto the floor through the physics
-- engine, a label counts the bounces and each bounce plays a short tone. It prints what
-- happens, and the background colour brightens with every bounce.
-- Input: a tap drops another crate where it lands, so does the space key or a game
-- controller's A button (in the middle); tilting the device (its accelerometer) or a
-- controller's left stick leans the physics gravity sideways.
local json = require( "json" )
local Ball = require( "ball" )

local launchArguments = ...
print( "Lumora demo: a ball bouncing for two seconds, then resting on the floor" )

Runtime:addEventListener( "system", function( event )
	print( "system event: " .. event.type )
end )

-- The ball falls under gravity and bounces off the floor, losing two fifths of its speed at
-- each bounce, until it rests (after about two seconds).
local ball = Ball.new( { y = 0, floor = 120, gravity = 980, restitution = 0.6 } )
local bounces = 0
display.setDefault( "background", 0.1, 0.1, 0.3 )

-- The floor shades from light to dark grey; the ball squashes a little as it lands, and is
-- round again once it rests.
local floor = display.newRect( 160, 412, 280, 16 )
floor.fill = graphics.newGradient( { 0.95, 0.95, 1 }, { 0.5, 0.5, 0.6 }, "down" )
local ballShape = display.newCircle( 160, 100, 24 )
ballShape:setFillColor( 1, 0.55, 0.1 )
local sun = display.newImageRect( "sun.png", 64, 64 )
sun.x, sun.y = 60, 60
transition.to( sun, { x = 260, rotation = 180, time = 1500 } )

local label = display.newText( "bounces: 0", 160, 24, native.systemFont, 20 )
local tone = audio.loadSound( "bounce.wav" )

-- Two crates and a block of water fall onto the floor; each crate reports its first landing.
local physics = require( "physics" )
physics.start()
physics.addBody( floor, "static", { bounce = 0 } )
local crates = 0
local function dropCrate( x, y )
	crates = crates + 1
	local crate = display.newRect( x, y, 30, 30 )
	crate:setFillColor( 0.6, 0.4, 0.2 )
	crate.name = "crate " .. crates
	physics.addBody( crate, "dynamic", { bounce = 0.1 } )
	crate:addEventListener( "collision", function( event )
		if event.phase == "began" and event.other == floor and not crate.landed then
			crate.landed = true
			print( crate.name .. " landed" )
		end
	end )
end
for i, x in ipairs( { 240, 275 } ) do
	dropCrate( x, 180 - 60 * i )
end
-- The water stays left of a low wall on the floor.
local wall = display.newRect( 130, 384, 6, 40 )
physics.addBody( wall, "static", { bounce = 0 } )
local water = physics.newParticleSystem( { filename = "drop.png", radius = 3, imageRadius = 3 } )
water:createGroup( { flags = "water", x = 75, y = 220, halfWidth = 15, halfHeight = 15, color = { 0.3, 0.6, 1 } } )

-- More crates: where a tap lands, or in the middle for the space key and a controller's A
-- button (a key event from a controller carries its device).
Runtime:addEventListener( "tap", function( event )
	print( string.format( "tap at %.0f, %.0f drops a crate", event.x, event.y ) )
	dropCrate( event.x, math.min( event.y, 300 ) )
end )
Runtime:addEventListener( "key", function( event )
	if event.phase == "down" and ( event.keyName == "space" or event.keyName == "buttonA" ) then
		print( event.descriptor .. " drops a crate" )
		dropCrate( 160, 60 )
		return true
	end
	return false
end )

-- Gravity leans with the device's tilt or the left stick (-1 left to 1 right).
local function lean( amount )
	amount = math.max( -1, math.min( 1, amount ) )
	physics.setGravity( 9.8 * amount, 9.8 )
end
Runtime:addEventListener( "accelerometer", function( event )
	if event.device then return end
	lean( event.xGravity )
	if event.isShake then print( "shake!" ) end
end )
Runtime:addEventListener( "axis", function( event )
	if event.axis.type == "leftX" then
		lean( event.normalizedValue )
		print( string.format( "%s leans gravity by %.2f", event.device.displayName, event.normalizedValue ) )
	end
end )

local scored = false
Runtime:addEventListener( "enterFrame", function( event )
	local stepped = ball:step( 1 / 60 )
	-- 120 simulated units of fall map onto the 280 pixels above the floor.
	ballShape.y = 100 + ball.y * 2.4
	ballShape.path.radius = ( ballShape.y > 370 and not ball.resting ) and 22 or 24
	if stepped then
		bounces = bounces + 1
		print( string.format( "bounce %d at %.0f ms", bounces, event.time ) )
		label.text = "bounces: " .. bounces
		if tone then audio.play( tone ) end
		local light = math.min( 1, 0.3 + 0.15 * bounces )
		display.setDefault( "background", 0.1, light * 0.6, light )
	end
	if ball.resting and not scored then
		-- The score table once the ball has come to rest, so it counts every bounce shown.
		scored = true
		local scores = { bounces = bounces, launchArguments = type( launchArguments ) }
		print( "scores: " .. json.encode( scores, { keyorder = { "bounces", "launchArguments" } } ) )
	end
end )

local remaining = 3
timer.performWithDelay( 500, function()
	remaining = remaining - 1
	print( "countdown: " .. remaining )
end, 3 )
