-- Outlines traced either way round give bodies of the same mass: stars of 10, 16 and 24
-- points, cogs and an L, each on an object of the outline's size.
local physics = require( "physics" )
physics.start()

-- count points round (100, 100), point i at the radius radius( i ).
local function ring( count, radius )
	local p = {}
	for i = 0, count - 1 do
		local a = 2 * math.pi * i / count
		p[#p + 1] = 100 + radius( i ) * math.cos( a )
		p[#p + 1] = 100 + radius( i ) * math.sin( a )
	end
	return p
end

local function star( spikes )
	return ring( 2 * spikes, function( i ) return ( i % 2 == 1 ) and 50 or 100 end )
end

local function cog( teeth )
	return ring( 4 * teeth, function( i ) return ( i % 4 < 2 ) and 100 or 70 end )
end

local function reversed( p )
	local r = {}
	for i = #p - 1, 1, -2 do
		r[#r + 1] = p[i]
		r[#r + 1] = p[i + 1]
	end
	return r
end

local outlines =
{
	{ "10-point star", star( 5 ) },
	{ "16-point star", star( 8 ) },
	{ "24-point star", star( 12 ) },
	{ "6-tooth cog", cog( 6 ) },
	{ "10-tooth cog", cog( 10 ) },
	{ "L", { 0, 0, 200, 0, 200, 80, 80, 80, 80, 200, 0, 200 } },
}

local function mass( outline )
	local object = display.newRect( 160, 240, 200, 200 )
	physics.addBody( object, { outline = outline, density = 1 } )
	local m = object.mass
	display.remove( object )
	return m
end

for _, o in ipairs( outlines ) do
	local forward, backward = mass( o[2] ), mass( reversed( o[2] ) )
	print( o[1], forward > 0, math.abs( forward - backward ) <= 1e-6 * forward )
end
