-- Motors driven at 90: a pivot and a wheel turn 90 degrees a second (a quarter turn in the
-- second, plus the frames until the timer fires), which jointSpeed reads; a piston's motor
-- slides 90 content units a second.
local physics = require( "physics" )
physics.start()
physics.setGravity( 0, 0 )

local function box( x, y, kind )
	local o = display.newRect( x, y, 20, 20 )
	physics.addBody( o, kind, { density = 1 } )
	return o
end

local function motor( joint )
	joint.isMotorEnabled = true
	joint.motorSpeed = 90
	return joint
end

local joints = {}
local ground = box( 160, 240, "static" )
local pivotWheel = box( 100, 100, "dynamic" )
joints.pivot = { motor( physics.newJoint( "pivot", ground, pivotWheel, 100, 100 ) ), pivotWheel }
joints.pivot[1].maxMotorTorque = 1e6
local wheelWheel = box( 220, 100, "dynamic" )
joints.wheel = { motor( physics.newJoint( "wheel", ground, wheelWheel, 220, 100, 0, 1 ) ), wheelWheel }
joints.wheel[1].maxMotorTorque = 1e6
local slider = box( 160, 400, "dynamic" )
joints.piston = { motor( physics.newJoint( "piston", ground, slider, 160, 400, 1, 0 ) ), slider }
joints.piston[1].maxMotorForce = 1e6

timer.performWithDelay( 1000, function()
	for _, name in ipairs( { "pivot", "wheel", "piston" } ) do
		local joint, object = joints[name][1], joints[name][2]
		print( name, string.format( "motor %.1f", joint.motorSpeed ), string.format( "speed %.0f", joint.jointSpeed ),
			string.format( "turned %.0f", object.rotation ), string.format( "moved %.0f", object.x - ( name == "piston" and 160 or object.x ) ) )
	end
end )
