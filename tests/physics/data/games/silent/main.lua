-- What used to do nothing without a word now says so: time scales that are not finite or
-- are negative (the scale stays), a particle group that would be too large, a body none of
-- whose elements was made (refused: its object gets no body and stays), and a body moved inside
-- a collision listener (said once per object, however often it is moved there).
local physics = require( "physics" )
physics.start()

for _, scale in ipairs( { 0 / 0, 1 / 0, -1 / 0, -1 } ) do
	physics.setTimeScale( scale )
end
print( "time scale", physics.getTimeScale() )

local particles = physics.newParticleSystem{ filename = "dot.png", radius = 3 }
particles:createGroup{ x = 100, y = 100, halfWidth = 10000, halfHeight = 10000 }
print( "particles", particles.particleCount )

local empty = display.newRect( 100, 100, 20, 20 )
print( "empty body", physics.addBody( empty, { shape = { 0, 0, 1, 0 } }, { box = { halfWidth = 0, halfHeight = 5 } } ) )
print( "empty body's mass", empty.mass )

local floor = display.newRect( 160, 300, 320, 20 )
physics.addBody( floor, "static" )
local ball = display.newCircle( 160, 200, 10 )
physics.addBody( ball, { radius = 10, bounce = 0.8 } )
local moves = 0
ball:addEventListener( "collision", function( event )
	moves = moves + 1
	ball.x = ball.x + 1
end )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 120 then
		print( "moved in listeners more than once", moves > 1 )
		print( "the body without fixtures stayed", empty.y )
	end
end )
