-- Calls made from coroutines answer on the coroutine's own stack: every joint kind and the
-- gear joint's getters, many joints made in one coroutine, and colour sampling's listener
-- given as a coroutine's argument.
local physics = require( "physics" )
physics.start()
physics.setGravity( 0, 0 )

local function body( x, y, kind )
	local o = display.newRect( x, y, 20, 20 )
	physics.addBody( o, kind or "dynamic", { density = 1 } )
	return o
end
local a, b, ground = body( 100, 100 ), body( 160, 100 ), body( 100, 200, "static" )
local jointMeta = getmetatable( physics.newJoint( "weld", a, b, 130, 100 ) )

-- Runs f in a new coroutine with the arguments; answers what f answered.
local function inCoroutine( f, ... )
	local results = { coroutine.resume( coroutine.create( f ), ... ) }
	if not results[1] then print( "error", results[2] ) end
	return unpack( results, 2, table.maxn( results ) )
end

-- A joint: a userdata of the joint kind whose methods and properties answer.
local function describe( j )
	if type( j ) ~= "userdata" then return type( j ) .. " " .. tostring( j ) end
	if getmetatable( j ) ~= jointMeta then return "another userdata" end
	-- A joint gone with its bodies answers nothing.
	if j.getAnchorA == nil then return "joint gone" end
	local x, y = j:getAnchorA()
	return string.format( "joint anchorA %s %s active %s", type( x ), type( y ), tostring( j.isActive ) )
end

print( "-- joints made in a coroutine" )
local pivot, piston
local joints = {
	{ "pivot", function() pivot = physics.newJoint( "pivot", ground, a, 100, 100 ) return pivot end },
	{ "piston", function() piston = physics.newJoint( "piston", ground, b, 160, 100, 0, 1 ) return piston end },
	{ "distance", function() return physics.newJoint( "distance", a, b, 100, 100, 160, 100 ) end },
	{ "pulley", function() return physics.newJoint( "pulley", a, b, 100, 40, 160, 40, 100, 100, 160, 100, 1 ) end },
	{ "touch", function() return physics.newJoint( "touch", a, 110, 100 ) end },
	{ "gear", function() return physics.newJoint( "gear", a, b, pivot, piston, 2 ) end },
	{ "wheel", function() return physics.newJoint( "wheel", a, b, 100, 100, 0, 1 ) end },
	{ "weld", function() return physics.newJoint( "weld", a, b, 130, 100 ) end },
	{ "friction", function() return physics.newJoint( "friction", a, b, 130, 100 ) end },
	{ "rope", function() return physics.newJoint( "rope", a, b, 0, 0, 0, 0 ) end },
}
local made = {}
for _, case in ipairs( joints ) do
	local j = inCoroutine( case[2] )
	made[case[1]] = j
	print( case[1], describe( j ) )
end

print( "-- the getters of a gear joint made by the main thread, read in a coroutine" )
local p1 = physics.newJoint( "pivot", ground, a, 100, 100 )
local p2 = physics.newJoint( "piston", ground, b, 160, 100, 0, 1 )
local gear = physics.newJoint( "gear", a, b, p1, p2, 2 )
for _, key in ipairs( { "joint1", "joint2" } ) do
	local j = inCoroutine( function() return gear[key] end )
	print( key, describe( j ), rawequal( j, key == "joint1" and p1 or p2 ) )
end

print( "-- many joints made in one coroutine" )
local last, count = inCoroutine( function()
	local j, n = nil, 0
	for i = 1, 2000 do
		j = physics.newJoint( "weld", a, b, 130, 100 )
		if getmetatable( j ) == jointMeta then n = n + 1 end
		j:removeSelf()
	end
	return physics.newJoint( "weld", a, b, 130, 100 ), n
end )
print( "joints", count, describe( last ) )

print( "-- calls that take a listener, made in a coroutine" )
local calls = {
	{ "display.colorSample", function()
		local seen = "not called"
		display.colorSample( 10, 10, function( event ) seen = event.name end )
		return seen
	end },
}
for _, case in ipairs( calls ) do
	print( case[1], inCoroutine( case[2] ) )
end

print( "-- a coroutine yields a joint, then is collected suspended while it holds another" )
local co = coroutine.create( function()
	local held = physics.newJoint( "pivot", a, b, 130, 100 )
	coroutine.yield( physics.newJoint( "distance", a, b, 100, 100, 160, 100 ) )
	coroutine.yield( held )
end )
local ok, yielded = coroutine.resume( co )
print( "yielded", ok, describe( yielded ) )
co = nil
collectgarbage( "collect" )
collectgarbage( "collect" )
print( "collected", describe( yielded ) )

-- After a step with every joint, the bodies go, and their joints with them.
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 1 then
		physics.removeBody( a )
		physics.removeBody( b )
		collectgarbage( "collect" )
	elseif frame == 2 then
		print( "bodies removed", describe( yielded ), describe( made.weld ), describe( gear.joint1 ) )
		print( "done" )
	end
end )
