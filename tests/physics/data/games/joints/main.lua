-- Every joint kind from Lua: its keys read back in content units and degrees, writes,
-- refused arguments, a rope that holds its length, and joints that go with removeSelf
-- and with their bodies.
local physics = require( "physics" )
physics.start()
physics.setGravity( 0, 0 )

local function fmt( v )
	if type( v ) == "number" then return string.format( "%.3f", v ) end
	return tostring( v )
end
local function show( label, ... )
	local n = select( "#", ... )
	local parts = {}
	for i = 1, n do parts[#parts + 1] = fmt( select( i, ... ) ) end
	print( label, n, table.concat( parts, " " ) )
end
local function body( x, y, kind )
	local o = display.newRect( x, y, 20, 20 )
	physics.addBody( o, kind or "dynamic", { density = 1 } )
	return o
end

local a, b = body( 100, 100 ), body( 160, 100 )

print( "-- pivot" )
local pivot = physics.newJoint( "pivot", a, b, 130, 100 )
show( "type", type( pivot ), getmetatable( pivot ) == getmetatable( physics.newJoint( "pivot", a, b, 130, 100 ) ) )
show( "anchors", pivot:getAnchorA() ) show( "", pivot:getAnchorB() )
show( "local", pivot:getLocalAnchorA() ) show( "", pivot:getLocalAnchorB() )
show( "flags", pivot.isActive, pivot.isCollideConnected, pivot.isMotorEnabled, pivot.isLimitEnabled )
pivot.isMotorEnabled = true
pivot.motorSpeed = 90
pivot.maxMotorTorque = 12
pivot.isMotorEnabled = 1 -- a number is not a boolean: ignored
pivot:setRotationLimits( 45, -30 )
pivot.isLimitEnabled = true
show( "motor", pivot.isMotorEnabled, pivot.motorSpeed, pivot.maxMotorTorque, type( pivot.motorTorque ) )
show( "limits", pivot:getRotationLimits() )
show( "angles", pivot.referenceAngle, pivot.jointAngle, pivot.jointSpeed )
pivot.motorSpeed = "45"
pivot.motorSpeed = "fast"
show( "speed", pivot.motorSpeed )
show( "others", pivot.length, pivot.maxForce, pivot.getLimits, pivot.getTarget, pivot.limitState )
show( "reaction", type( pivot.reactionTorque ), select( "#", pivot:getReactionForce() ) )

print( "-- piston" )
local piston = physics.newJoint( "piston", a, b, 100, 100, 2, 0 )
show( "axis", piston:getLocalAxisA() )
piston.isMotorEnabled = true
piston.motorSpeed = 30
piston.maxMotorForce = 7
piston:setLimits( 60, -15 )
show( "motor", piston.motorSpeed, piston.maxMotorForce, type( piston.motorForce ) )
show( "limits", piston:getLimits() )
show( "moves", piston.jointTranslation, piston.jointSpeed, piston.referenceAngle )
show( "not pivot", piston.getRotationLimits, piston.jointAngle )

print( "-- distance" )
local distance = physics.newJoint( "distance", a, b, 100, 100, 160, 130 )
show( "length", distance.length, distance.frequency, distance.dampingRatio )
distance.length = 90
distance.frequency = 4
distance.dampingRatio = 0.5
show( "written", distance.length, distance.frequency, distance.dampingRatio )
show( "local", distance:getLocalAnchorB() )

print( "-- pulley" )
local pulley = physics.newJoint( "pulley", a, b, 100, 40, 160, 40, 100, 100, 160, 100 )
show( "ground", pulley:getGroundAnchorA() ) show( "", pulley:getGroundAnchorB() )
show( "lengths", pulley.length1, pulley.length2, pulley.ratio, pulley.isCollideConnected )
show( "no local", pulley.getLocalAnchorA )
show( "ratio 2", physics.newJoint( "pulley", a, b, 100, 40, 160, 40, 100, 100, 160, 100, 2 ).ratio )

print( "-- touch" )
local sleeper = body( 250, 300 )
sleeper.isAwake = false
local touch = physics.newJoint( "touch", sleeper, 260, 310 )
show( "awake", sleeper.isAwake )
show( "target", touch:getTarget() )
touch:setTarget( 200, 200 )
show( "moved", touch:getTarget() )
show( "force", touch.maxForce > 0, touch.frequency, touch.dampingRatio )
touch.maxForce, touch.frequency, touch.dampingRatio = 50, 2, 0.3
show( "written", touch.maxForce, touch.frequency, touch.dampingRatio )

print( "-- gear" )
local c = body( 100, 200, "static" )
local p1 = physics.newJoint( "pivot", c, a, 100, 100 )
local p2 = physics.newJoint( "piston", c, b, 160, 100, 0, 1 )
local gear = physics.newJoint( "gear", a, b, p1, p2, 2 )
show( "ratio", gear.ratio, gear.joint1 == p1, gear.joint2 == p2 )
gear.ratio = 3
show( "written", gear.ratio )

print( "-- wheel" )
local wheel = physics.newJoint( "wheel", a, b, 100, 100, 2, 0 )
show( "axis", wheel:getLocalAxisA() )
show( "normalised", physics.newJoint( "wheel", a, b, 100, 100, 2, 0, true ):getLocalAxisA() )
show( "spring", wheel.springFrequency, wheel.springDampingRatio, wheel.frequency )
wheel.springFrequency, wheel.springDampingRatio = 3, 0.2
wheel.maxMotorTorque, wheel.motorSpeed = 9, 60
show( "written", wheel.springFrequency, wheel.springDampingRatio, wheel.maxMotorTorque, wheel.motorTorque, wheel.motorSpeed )
show( "moves", wheel.jointTranslation, wheel.jointSpeed )

print( "-- weld" )
local weld = physics.newJoint( "weld", a, b, 130, 100 )
show( "weld", weld.referenceAngle, weld.frequency, weld.dampingRatio )
weld.frequency, weld.dampingRatio, weld.referenceAngle = 5, 0.4, 30
show( "written", weld.referenceAngle, weld.frequency, weld.dampingRatio )

print( "-- friction" )
local friction = physics.newJoint( "friction", a, b, 130, 100 )
show( "friction", friction.maxForce, friction.maxTorque )
friction.maxForce, friction.maxTorque = 4, 6
friction.maxForce = -1 -- refused
show( "written", friction.maxForce, friction.maxTorque )

print( "-- rope" )
local rope = physics.newJoint( "rope", a, b, 0, 0, 0, 0 )
show( "rope", rope.maxLength, rope.limitState, rope:getLocalAnchorA() )
rope.maxLength = 80
show( "written", rope.maxLength )

print( "-- refused" )
show( "same", physics.newJoint( "pivot", a, a, 0, 0 ) )
show( "no body 3", physics.newJoint( "pivot", a, display.newRect( 0, 0, 5, 5 ), 0, 0 ) )
show( "no body 2", physics.newJoint( "weld", "a", b, 0, 0 ) )
show( "touch", physics.newJoint( "touch", {}, 0, 0 ) )
show( "unknown", physics.newJoint( "spring", a, b ) )
show( "zero axis", physics.newJoint( "piston", a, b, 0, 0, 0, 0 ) )
show( "zero axis", physics.newJoint( "wheel", a, b, 0, 0, 0, 0 ) )
show( "ratio 0", physics.newJoint( "pulley", a, b, 100, 40, 160, 40, 100, 100, 160, 100, 0 ) )
show( "nan", physics.newJoint( "pivot", a, b, 0 / 0, 0 ) )
show( "gear on weld", physics.newJoint( "gear", a, b, p1, weld, 1 ) )
show( "gear arg", pcall( physics.newJoint, "gear", a, b, p1, {}, 1 ) )
show( "type arg", pcall( physics.newJoint, 5, a, b ) )
-- Every number a joint type takes: a missing one, or one of another kind, is the standard
-- argument error (never a joint anchored at 0, 0).
for _, c in ipairs( {
	{ "pivot no anchor", "pivot", a, b },
	{ "pivot anchor a string", "pivot", a, b, "x", 100 },
	{ "pivot no anchor y", "pivot", a, b, 130 },
	{ "weld anchor a table", "weld", a, b, {}, 100 },
	{ "friction no anchor y", "friction", a, b, 130 },
	{ "distance no anchor B y", "distance", a, b, 100, 100, 160 },
	{ "rope no anchor B y", "rope", a, b, 0, 0, 0 },
	{ "piston no axis y", "piston", a, b, 100, 100, 1 },
	{ "wheel axis a boolean", "wheel", a, b, 100, 100, true, 0 },
	{ "pulley no anchor B y", "pulley", a, b, 100, 40, 160, 40, 100, 100, 160 },
	{ "pulley ratio a string", "pulley", a, b, 100, 40, 160, 40, 100, 100, 160, 100, "two" },
	{ "touch no target y", "touch", b, 100 },
	{ "gear no ratio", "gear", a, b, p1, p2 },
} ) do
	show( c[1], pcall( physics.newJoint, unpack( c, 2 ) ) )
end
local released = physics.newJoint( "pivot", a, b, 130, 100 )
released:removeSelf()
show( "gear on released", physics.newJoint( "gear", a, b, p1, released, 1 ) )
show( "released", released.isActive, released.getAnchorA )
released.motorSpeed = 10
show( "newindex key", pcall( function() pivot[1] = 2 end ) )

-- removeSelf frees the joint; removing a body takes its joints (and a gear on them).
local anchor = body( 40, 400, "static" )
local swing = body( 40, 440 )
local held = physics.newJoint( "rope", anchor, swing, 0, 0, 0, 0 )
-- A rope goes slack: thrown towards its anchor, a body comes closer than its length.
local slackAnchor, thrown = body( 280, 420, "static" ), body( 280, 460 )
local slack = physics.newJoint( "rope", slackAnchor, thrown, 0, 0, 0, 0 )
thrown:setLinearVelocity( 0, -90 )
local closest = 40
local dropped = body( 80, 400 )
local dropJoint = physics.newJoint( "pivot", anchor, dropped, 60, 400 )
local onBody = physics.newJoint( "weld", a, b, 130, 100 )
-- A gear whose pivot goes with a third body goes with it.
local hub, d1, d2 = body( 200, 300, "static" ), body( 200, 340 ), body( 240, 340 )
local hubPivot = physics.newJoint( "pivot", hub, d1, 200, 300 )
local hubGear = physics.newJoint( "gear", d1, d2, hubPivot, physics.newJoint( "pivot", hub, d2, 240, 300 ), 1 )
physics.removeBody( hub )
-- A rigid distance joint made longer holds the new length.
local rod = physics.newJoint( "distance", d1, d2, 200, 340, 240, 340 )
rod.length = 60
physics.removeBody( a )
physics.setGravity( 0, 9.8 )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	closest = math.min( closest, thrown.y - slackAnchor.y )
	if frame == 2 then
		show( "after removeBody", onBody.isActive, gear.ratio, p1.isActive, hubPivot.isActive, hubGear.ratio )
		dropJoint:removeSelf()
		show( "after removeSelf", dropJoint.isActive )
	end
	if frame == 59 then
		local dx, dy = d2.x - d1.x, d2.y - d1.y
		-- Held, it could swing no lower than 420.
		show( "released body falls", dropped.y > 440 )
		show( "rope slack", closest < 35, slack.maxLength, thrown.y - slackAnchor.y <= 40.5 )
		show( "rod", rod.length, math.abs( math.sqrt( dx * dx + dy * dy ) - 60 ) < 1 )
	end
	if frame == 60 then
		local dx, dy = swing.x - anchor.x, swing.y - anchor.y
		show( "rope holds", math.sqrt( dx * dx + dy * dy ) <= held.maxLength + 0.5, held.limitState )
		physics.stop()
		show( "after stop", held.isActive, pivot.isActive )
	end
end )
