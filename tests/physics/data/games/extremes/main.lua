-- Huge but finite values given to every shape kind, to the scale, the time step and scale,
-- joints, forces and velocities. Each is refused with a message or taken within what the
-- rigid-body library handles; the world goes on stepping (a ball keeps falling onto the
-- floor) and the run ends normally.
local physics = require( "physics" )
physics.start()

local floor = display.newRect( 160, 460, 320, 20 )
physics.addBody( floor, "static" )
local ball = display.newCircle( 160, 100, 10 )
physics.addBody( ball, { radius = 10, bounce = 0 } )

local function body( what, ... )
	local object = display.newRect( 100, 100, 20, 20 )
	print( what, physics.addBody( object, ... ) )
	return object
end

-- Shapes
local values = { 1e8, 1e30, -1e30, 3e38 }
for _, v in ipairs( values ) do
	body( "shape " .. v, { shape = { 0, 0, v, 0, 0, 10 } } )
	body( "chain " .. v, "static", { chain = { 0, 0, v, 0, v, v } } )
	body( "edge " .. v, { chain = { -v, 0, v, 0 } } )
	body( "box " .. v, { box = { halfWidth = v, halfHeight = 5 } } )
	body( "box at " .. v, { box = { halfWidth = 5, halfHeight = 5, x = v, y = 0 } } )
	body( "circle " .. v, { radius = v } )
	body( "outline " .. v, { outline = { 0, 0, v, 0, v, 20, 0, 20 } } )
	local far = display.newRect( v, 100, 20, 20 )
	print( "object at " .. v, physics.addBody( far ) )
end

-- Values that stay
physics.setScale( 1e-30 )
physics.setScale( 1e30 )
print( "scale", physics.toMKS( "length", 30 ) )
physics.setTimeScale( 1e6 )
physics.setTimeScale( 1 )
physics.setTimeStep( 205 )
physics.setTimeStep( 1 / 60 )
physics.setGravity( 0, 1e30 )
print( "gravity", physics.getGravity() )

-- Joints between two bodies with their limits, motors, targets and lengths pushed out
local a = display.newRect( 60, 200, 20, 20 )
local b = display.newRect( 100, 200, 20, 20 )
physics.addBody( a )
physics.addBody( b )
local pivot = physics.newJoint( "pivot", a, b, 80, 200 )
pivot.isLimitEnabled = true
pivot:setRotationLimits( -1e30, 1e30 )
pivot.isMotorEnabled = true
pivot.motorSpeed = 1e30
pivot.maxMotorTorque = 3e38
local piston = physics.newJoint( "piston", a, b, 80, 200, 1e30, 1e30 )
print( "piston with a huge axis", piston ~= nil )
local distance = physics.newJoint( "distance", a, b, 60, 200, 100, 200 )
distance.length = 1e30
distance.frequency = 1e30
local touch = physics.newJoint( "touch", b, 100, 200 )
touch:setTarget( 1e30, -1e30 )
touch.maxForce = 1e30
print( "far anchor", physics.newJoint( "weld", a, b, 1e30, 1e30 ) ~= nil )

-- Forces and velocities
b:applyForce( 1e30, 1e30, b.x, b.y )
b:applyLinearImpulse( 3e38, 3e38, 1e30, 1e30 )
b:applyTorque( 1e30 )
b:setLinearVelocity( 1e30, -1e30 )
b.angularVelocity = 1e30
b.linearDamping = -1e30
b.angularDamping = 1e30
b.gravityScale = 1e30

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 60 then
		print( "after a second the ball has fallen", ball.y > 150, "and is above the floor", ball.y < 450 )
	end
end )
