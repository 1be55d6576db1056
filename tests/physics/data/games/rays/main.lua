-- Ray casts with each behaviour, a category mask, reflections and region queries over
-- three static boxes in a row (the third in category 2) and a floor.
local physics = require( "physics" )
print( "not started", physics.rayCast( 0, 0, 10, 10 ) )
physics.start()
physics.setGravity( 0, 0 )

local function box( name, x, y, w, h, category )
	local o = display.newRect( x, y, w, h )
	o.name = name
	physics.addBody( o, "static", { filter = { categoryBits = category or 1 } } )
	return o
end
box( "first", 100, 240, 20, 20 )
box( "second", 200, 240, 20, 20 )
box( "third", 300, 240, 20, 20, 2 )
box( "floor", 160, 400, 320, 20 )
local twice = display.newRect( 60, 100, 20, 20 )
twice.name = "twice"
physics.addBody( twice, "static", { box = { halfWidth = 10, halfHeight = 10 } }, { box = { halfWidth = 5, halfHeight = 5 } } )

local function show( label, hits )
	if not hits then print( label, "nil" ) return end
	local parts = {}
	for i, h in ipairs( hits ) do
		parts[#parts + 1] = string.format( "%s@(%.2f,%.2f) n(%.2f,%.2f) f%.3f", h.object.name,
			h.position.x, h.position.y, h.normal.x, h.normal.y, h.fraction )
	end
	print( label, #hits, table.concat( parts, " " ) )
end

-- From the right, so that the kit meets the far boxes first.
show( "closest", physics.rayCast( 400, 240, 0, 240 ) )
show( "closest named", physics.rayCast( 400, 240, 0, 240, "closest" ) )
show( "sorted", physics.rayCast( 0, 240, 400, 240, "sorted" ) )
show( "sorted back", physics.rayCast( 400, 240, 0, 240, "sorted" ) )
local unsorted = physics.rayCast( 0, 240, 400, 240, "unsorted" )
local names = {}
for _, h in ipairs( unsorted ) do names[#names + 1] = h.object.name end
table.sort( names )
print( "unsorted", #unsorted, table.concat( names, " " ) )
local any = physics.rayCast( 0, 240, 400, 240, "any" )
print( "any", #any, any[1].object.name == "first" or any[1].object.name == "second" or any[1].object.name == "third" )
show( "mask 2", physics.rayCast( 0, 240, 400, 240, "sorted", 2 ) )
show( "mask 1", physics.rayCast( 0, 240, 400, 240, "sorted", 1 ) )
show( "mask 0x10002", physics.rayCast( 0, 240, 400, 240, "sorted", 65538 ) )
show( "miss", physics.rayCast( 0, 10, 400, 10, "sorted" ) )
show( "zero length", physics.rayCast( 50, 50, 50, 50 ) )
show( "inside", physics.rayCast( 100, 240, 150, 240, "sorted" ) )
show( "two fixtures", physics.rayCast( 60, 0, 60, 200, "sorted" ) )

local down = physics.rayCast( 160, 300, 160, 500 )
show( "down", down )
print( "reflect down", string.format( "%.4f %.4f", physics.reflectRay( 160, 300, down[1] ) ) )
local slant = physics.rayCast( 100, 350, 160, 500 )
print( "reflect slant", string.format( "%.4f %.4f", physics.reflectRay( 100, 350, slant[1] ) ) )
print( "reflect bad", physics.reflectRay( 1, "x", {} ) )
print( "reflect empty", physics.reflectRay( 0, 0, {} ) )

local function region( label, ... )
	local found = physics.queryRegion( ... )
	if not found then print( label, "nil" ) return end
	local parts = {}
	for _, o in ipairs( found ) do parts[#parts + 1] = o.name end
	table.sort( parts )
	print( label, #found, table.concat( parts, " " ) )
end
region( "region", 80, 220, 210, 260 )
region( "empty", 0, 0, 20, 20 )
region( "twice", 55, 95, 65, 105 )
region( "bad", 0, 0, "x", 10 )
