-- Bodies of every element kind (seen through their mass at density 1: the area in m²),
-- filters, and the body properties and methods on display objects.
local physics = require( "physics" )
physics.start()
physics.setGravity( 0, 0 )

local function r( v ) return type( v ) == "number" and string.format( "%.4f", v ) or tostring( v ) end
local function new( x, y ) return display.newRect( x or 160, y or 240, 30, 30 ) end

print( "-- elements (mass at density 1)" )
local cases =
{
	{ "default box", {} },
	{ "radius 15", { { radius = 15, density = 1 } } },
	{ "circle", { { circle = { radius = 15, x = 30, y = 0 }, density = 1 } } },
	{ "box 15x6", { { box = { halfWidth = 15, halfHeight = 6, x = 0, y = 0, angle = 30 }, density = 1 } } },
	{ "shape triangle", { { shape = { 0, 0, 30, 0, 0, 30 }, density = 1 } } },
	{ "chain (no area: mass 0)", { { chain = { -30, 0, 0, 10, 30, 0 }, density = 1 } } },
	{ "outline L", { { outline = { 0, 0, 30, 0, 30, 12, 12, 12, 12, 30, 0, 30 }, density = 1 } } },
	{ "outline reversed", { { outline = { 0, 30, 12, 30, 12, 12, 30, 12, 30, 0, 0, 0 }, density = 1 } } },
	{ "outline crossing", { { outline = { 0, 0, 30, 30, 30, 0, 0, 30 }, density = 1 } } },
	{ "two elements", { { radius = 15, density = 1 }, { box = { halfWidth = 15, halfHeight = 15, x = 60, y = 0 }, density = 1 } } },
	{ "element without a shape key", { { density = 2 } } },
}
for _, c in ipairs( cases ) do
	local o = new()
	print( c[1], physics.addBody( o, unpack( c[2] ) ), r( o.mass ) )
	physics.removeBody( o )
end

print( "-- body types" )
for _, t in ipairs( { "static", "kinematic", "dynamic", "Static" } ) do
	local o = new()
	physics.addBody( o, t )
	print( t, o.bodyType )
	physics.removeBody( o )
end

print( "-- properties" )
local o = new()
physics.addBody( o, { density = 1 } )
local keys = { "isAwake", "isBodyActive", "isBullet", "isSleepingAllowed", "isFixedRotation", "angularVelocity",
	"linearDamping", "angularDamping", "bodyType", "isSensor", "gravityScale" }
for _, k in ipairs( keys ) do print( "read", k, tostring( o[k] ) ) end
local writes =
{
	{ "isBullet", true }, { "isSleepingAllowed", false }, { "isFixedRotation", true }, { "angularVelocity", 90 },
	{ "linearDamping", 0.25 }, { "angularDamping", 2 }, { "gravityScale", -1 }, { "isSensor", true },
	{ "bodyType", "kinematic" }, { "bodyType", {} }, { "bodyType", "Kinematic" }, { "bodyType", "static" },
	{ "bodyType", 7 },
	{ "isAwake", false }, { "isAwake", true }, { "isBodyActive", false }, { "isBodyActive", true },
}
for _, w in ipairs( writes ) do
	o[w[1]] = w[2]
	local v = o[w[1]]
	print( "write", w[1], type( w[2] ) == "table" and "a table" or tostring( w[2] ), "->",
		type( v ) == "number" and r( v ) or tostring( v ) )
end
o.isFixedRotation = false
o.angularVelocity = 90
print( "angular velocity at 1 m", o:getLinearVelocityFromLocalPoint( 30, 0 ) )
print( "world vector", o:getWorldVector( 30, 0 ) )
print( "mass centre", o:getMassWorldCenter() )
print( "local centre", o:getMassLocalCenter() )
print( "inertia", r( o:getInertia() ) )

print( "-- methods" )
local a, b = new( 60, 100 ), new( 260, 100 )
physics.addBody( a, { density = 1 } )
physics.addBody( b, { density = 1 } )
a:applyTorque( 5 )
b:applyAngularImpulse( 5 )
local c = new( 160, 100 )
physics.addBody( c, { density = 1 } )
c:applyLinearImpulse( 1, 0, c.x, c.y )
print( "after impulse", c:getLinearVelocity() )
c:setLinearVelocity( 0, 30 )
print( "set velocity", c:getLinearVelocity() )
local s = new( 160, 400 )
physics.addBody( s, "static" )
s.angularVelocity = 90
s:setLinearVelocity( 30, 0 )
s:applyForce( 10, 0, s.x, s.y )
print( "static", s.angularVelocity, s:getLinearVelocity() )

print( "-- filters" )
local floor = display.newRect( 160, 300, 300, 10 )
physics.addBody( floor, "static", { filter = { categoryBits = 2, maskBits = 1 } } )
local passes = new( 100, 250 )
physics.addBody( passes, { filter = { categoryBits = 4, maskBits = 0xFFFF } } )
local stops = new( 220, 250 )
physics.addBody( stops, { filter = { categoryBits = 1 } } )
physics.setGravity( 0, 9.8 )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 1 then
		print( "torque equals angular impulse", r( a.angularVelocity ), r( b.angularVelocity ) )
	elseif frame == 60 then
		print( "mask lets through", passes.y > 300, "category stops", stops.y < 300 )
		physics.removeBody( o )
		print( "removed", tostring( o.isAwake ), tostring( o.getLinearVelocity ) )
	end
end )
