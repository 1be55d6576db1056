-- A randomised misuse of the physics library: for each seed a world of bodies, joints,
-- sensors and a particle system, driven for a number of frames by random calls with
-- extreme values, from the frame loop and from inside every collision listener (removals,
-- property writes, sensor flips, new bodies and joints, world settings). Every call is
-- protected: errors are fine, the process must not end. The runner sets FIRST_SEED,
-- LAST_SEED and FRAMES_PER_SEED before this chunk.
local physics = require( "physics" )

local first, last = FIRST_SEED or 1, LAST_SEED or 1
local framesPerSeed = FRAMES_PER_SEED or 300
local rnd = math.random

local extremes = { 0, 1, -1, 0.5, 1e-30, -1e-30, 1e8, -1e8, 1e30, -1e30, 3e38, 1 / 0, -1 / 0, 0 / 0, 2 ^ 31, -2 ^ 31, 2 ^ 63 }
local function number()
	if rnd() < 0.6 then return rnd( -100, 500 ) end
	return extremes[rnd( #extremes )]
end
local function any()
	local r = rnd( 8 )
	if r == 1 then return nil elseif r == 2 then return rnd() < 0.5 elseif r == 3 then return "static" end
	if r == 4 then return {} end
	return number()
end

local objects, joints, systems = {}, {}, {}
local function pick( t ) if #t > 0 then return t[rnd( #t )] end end

local raising = setmetatable( {}, { __index = function() error( "raised by a field read" ) end } )

local function element()
	local r = rnd( 9 )
	local e = { density = number(), friction = number(), bounce = number(), isSensor = rnd() < 0.2 }
	if r == 1 then e.radius = number()
	elseif r == 2 then e.box = { halfWidth = number(), halfHeight = number(), x = number(), y = number(), angle = number() }
	elseif r == 3 then e.shape = { number(), number(), number(), number(), number(), number() }
	elseif r == 4 then e.chain = { number(), number(), number(), number(), number(), number() }; e.connectFirstAndLastChainVertex = rnd() < 0.5
	elseif r == 5 then e.outline = { 0, 0, number(), 0, number(), number(), 0, number() }
	elseif r == 6 then e.filter = raising
	elseif r == 7 then e.filter = { categoryBits = number(), maskBits = number(), groupIndex = number() }
	elseif r == 8 then e.circle = { radius = number(), x = number(), y = number() }
	end
	return e
end

local newJoint, listen

local function newBody()
	local o
	local r = rnd( 4 )
	if r == 1 then o = display.newCircle( rnd( 0, 320 ), rnd( -50, 400 ), rnd( 2, 20 ) )
	elseif r == 2 then o = display.newLine( rnd( 0, 320 ), rnd( 0, 480 ), rnd( 0, 320 ), rnd( 0, 480 ) )
	elseif r == 3 then o = display.newPolygon( rnd( 0, 320 ), rnd( 0, 400 ), { 0, 0, 20, 0, 10, 20 } )
	else o = display.newRect( rnd( 0, 320 ), rnd( -50, 400 ), rnd( 1, 40 ), rnd( 1, 40 ) ) end
	if rnd() < 0.1 then o.x = number() end
	local types = { "dynamic", "dynamic", "static", "kinematic" }
	local args = { o, types[rnd( #types )] }
	for _ = 1, rnd( 0, 3 ) do args[#args + 1] = element() end
	pcall( physics.addBody, unpack( args ) )
	objects[#objects + 1] = o
	if rnd() < 0.3 then listen( o ) end
end

local jointKinds = { "pivot", "piston", "distance", "pulley", "touch", "gear", "wheel", "weld", "friction", "rope" }
newJoint = function()
	local kind = jointKinds[rnd( #jointKinds )]
	local a, b = pick( objects ), pick( objects )
	local j
	if kind == "touch" then j = physics.newJoint( kind, a, number(), number() )
	elseif kind == "gear" then j = physics.newJoint( kind, a, b, pick( joints ), pick( joints ), number() )
	elseif kind == "pulley" then j = physics.newJoint( kind, a, b, number(), number(), number(), number(), number(), number(), number(), number(), number() )
	else j = physics.newJoint( kind, a, b, number(), number(), number(), number(), number(), number() ) end
	if j then joints[#joints + 1] = j end
end

local jointKeys = { "isMotorEnabled", "motorSpeed", "maxMotorTorque", "maxMotorForce", "isLimitEnabled", "length",
	"frequency", "dampingRatio", "ratio", "maxForce", "maxTorque", "isActive", "maxLength" }
local jointMethods = { "setRotationLimits", "setLimits", "getReactionForce", "getReactionTorque", "getLocalAnchorA",
	"getAnchorA", "getRotationLimits", "getLimits", "setTarget", "getTarget", "removeSelf", "getLocalAxisA" }
local function jointMisuse()
	local j = pick( joints )
	if not j then return end
	if rnd() < 0.5 then
		j[jointKeys[rnd( #jointKeys )]] = any()
	else
		local m = j[jointMethods[rnd( #jointMethods )]]
		if type( m ) == "function" then m( j, number(), number() ) end
	end
	local _ = j.reactionTorque, j.jointAngle, j.jointSpeed, j.motorTorque
end

local bodyKeys = { "x", "y", "rotation", "isSensor", "isAwake", "isBodyActive", "bodyType", "isBullet", "isFixedRotation",
	"angularVelocity", "linearDamping", "angularDamping", "gravityScale", "isSleepingAllowed", "isVisible" }
local bodyMethods = { "applyForce", "applyLinearImpulse", "applyTorque", "applyAngularImpulse", "setLinearVelocity",
	"resetMassData", "getLinearVelocity", "getMassWorldCenter", "getWorldVector", "getLinearVelocityFromLocalPoint" }
local function bodyMisuse( o )
	o = o or pick( objects )
	if not o then return end
	if rnd() < 0.6 then
		o[bodyKeys[rnd( #bodyKeys )]] = any()
	else
		local m = o[bodyMethods[rnd( #bodyMethods )]]
		if type( m ) == "function" then m( o, number(), number(), number(), number() ) end
	end
	local _ = o.mass, o.isAwake, o.bodyType
end

local function remove( o )
	o = o or pick( objects )
	if not o then return end
	local r = rnd( 3 )
	if r == 1 then display.remove( o ) elseif r == 2 then physics.removeBody( o ) else o:removeSelf() end
end

local function worldMisuse()
	local r = rnd( 12 )
	if r == 1 then physics.setScale( number() )
	elseif r == 2 then physics.setTimeStep( number() )
	elseif r == 3 then physics.setTimeScale( number() )
	elseif r == 4 then physics.setGravity( number(), number() )
	elseif r == 5 then physics.setVelocityIterations( number() )
	elseif r == 6 then physics.setPositionIterations( number() )
	elseif r == 7 then
		local keys = { "velocityThreshold", "timeToSleep", "linearSleepTolerance", "angularSleepTolerance", "maxSubSteps" }
		physics.setMKS( keys[rnd( #keys )], number() )
	elseif r == 8 then physics.setContinuous( rnd() < 0.5 )
	elseif r == 9 then physics.rayCast( number(), number(), number(), number(), rnd() < 0.5 and "sorted" or "any" )
	elseif r == 10 then physics.queryRegion( number(), number(), number(), number() )
	elseif r == 11 then physics.reflectRay( number(), number(), { x = number(), y = number(), normalX = number(), normalY = number() } )
	else
		local stop = rnd( 3 )
		if stop == 1 then physics.pause() physics.start() elseif stop == 2 then physics.stop() physics.start() end
	end
end

local function particleMisuse()
	local s = pick( systems )
	local r = rnd( 6 )
	if r == 1 or not s then
		s = physics.newParticleSystem{ filename = "dot.png", radius = number(), density = number(), gravityScale = number() }
		if s then systems[#systems + 1] = s end
	elseif r == 2 then s:createParticle{ x = number(), y = number(), velocityX = number(), velocityY = number(), flags = { "water", "fixtureContactListener" }, lifetime = number() }
	elseif r == 3 then s:createGroup{ x = number(), y = number(), halfWidth = rnd( 1, 30 ), halfHeight = rnd( 1, 30 ), flags = { "water", "fixtureContactListener" } }
	elseif r == 4 then s:applyForce( number(), number() )
	elseif r == 5 then s:destroyParticles{ x = number(), y = number(), halfWidth = number(), halfHeight = number() }
	else display.remove( s ) end
end

local actions = { newBody, newJoint, jointMisuse, bodyMisuse, bodyMisuse, remove, worldMisuse, particleMisuse }
local function misuse( event )
	for _ = 1, rnd( 1, 3 ) do
		local r = rnd( #actions + 4 )
		if r <= #actions then
			pcall( actions[r] )
		elseif event and r == #actions + 1 then
			pcall( bodyMisuse, rnd() < 0.5 and event.object1 or event.other )
			local other = event.other or event.object2
			if other then pcall( function() other.isSensor = rnd() < 0.5 end ) end
		elseif event and r == #actions + 2 then
			pcall( remove, event.other or event.object2 or event.object )
		elseif event and event.contact and r == #actions + 3 then
			pcall( function()
				local c = event.contact
				c.isEnabled = rnd() < 0.5
				c.bounce, c.friction, c.tangentSpeed = number(), number(), number()
			end )
		end
	end
end

listen = function( o )
	local phases = { "collision", "preCollision", "postCollision" }
	pcall( o.addEventListener, o, phases[rnd( #phases )], misuse )
end

for _, name in ipairs( { "collision", "preCollision", "postCollision", "particleCollision" } ) do
	Runtime:addEventListener( name, function( event ) if rnd() < 0.3 then misuse( event ) end end )
end

local function startSeed( seed )
	math.randomseed( seed )
	physics.start()
	local floor = display.newRect( 160, 470, 320, 20 )
	physics.addBody( floor, "static" )
	objects[#objects + 1] = floor
	for _ = 1, rnd( 10, 25 ) do pcall( newBody ) end
	for _ = 1, rnd( 0, 6 ) do pcall( newJoint ) end
	if rnd() < 0.5 then pcall( particleMisuse ) end
end

local function endSeed()
	for _, o in ipairs( objects ) do display.remove( o ) end
	for _, s in ipairs( systems ) do display.remove( s ) end
	objects, joints, systems = {}, {}, {}
	-- The settings outlive the world: back to their initial values for the next seed.
	physics.start()
	physics.setMKS( "velocityThreshold", 1 )
	physics.setMKS( "timeToSleep", 0.5 )
	physics.setMKS( "linearSleepTolerance", 0.01 )
	physics.setMKS( "angularSleepTolerance", 2 / 180 * math.pi )
	physics.setMKS( "maxSubSteps", 8 )
	physics.stop()
	physics.setScale( 30 )
	physics.setTimeScale( 1 )
	physics.setTimeStep( -1 )
	physics.setVelocityIterations( 8 )
	physics.setPositionIterations( 3 )
end

local seed, frame = first, 0
startSeed( seed )
Runtime:addEventListener( "enterFrame", function()
	if seed > last then return end
	frame = frame + 1
	if rnd() < 0.3 then misuse() end
	if frame >= framesPerSeed then
		endSeed()
		print( "seed " .. seed )
		seed, frame = seed + 1, 0
		if seed <= last then startSeed( seed ) else print( "misuse done" ) end
	end
end )
