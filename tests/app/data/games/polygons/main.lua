-- Polygons from lists of points: their triangles cover the polygon's area, a star fills
-- its outline exactly, and a polygon that crosses itself draws nothing.
display.setDefault( "background", 0, 0, 0 )

local function shoelace( points )
	local sum = 0
	local n = #points / 2
	for i = 1, n do
		local j = i % n + 1
		sum = sum + points[2 * i - 1] * points[2 * j] - points[2 * j - 1] * points[2 * i]
	end
	return math.abs( sum ) / 2
end

-- The fill's triangles come back through its texture coordinates, which map the bounds
-- of the triangulation (w x h) onto 0..1: a triangle's area is its area there times w x h.
local function triangleAreas( polygon, w, h )
	local uv = polygon.path.textureVertices
	local sum = 0
	for t = 0, #uv / 6 - 1 do
		local ax, ay, bx, by, cx, cy = unpack( uv, 6 * t + 1, 6 * t + 6 )
		sum = sum + math.abs( ( bx - ax ) * ( cy - ay ) - ( by - ay ) * ( cx - ax ) ) / 2 * w * h
	end
	return sum
end

local cases =
{
	{ name = "square", x = 60, y = 60, points = { 0, 0, 40, 0, 40, 40, 0, 40 } },
	{ name = "square listed clockwise", x = 300, y = 300, points = { 0, 40, 40, 40, 40, 0, 0, 0 } },
	{ name = "L shape", x = 160, y = 60, points = { 0, 0, 20, 0, 20, 40, 60, 40, 60, 60, 0, 60 } },
}
for _, c in ipairs( cases ) do
	local polygon = display.newPolygon( c.x, c.y, c.points )
	polygon:setFillColor( 1, 0, 0 )
	print( string.format( "%s: %d fill vertices, triangles cover %g of the shoelace area %g", c.name,
			polygon.fillVertexCount, triangleAreas( polygon, polygon.width, polygon.height ), shoelace( c.points ) ) )
end

-- A five-pointed star of outer radius 60 and inner radius 25 centred on (160, 240).
local star = {}
for i = 0, 9 do
	local r = ( i % 2 == 0 ) and 60 or 25
	local a = math.pi * i / 5 - math.pi / 2
	star[#star + 1] = r * math.cos( a )
	star[#star + 1] = r * math.sin( a )
end
local filled = display.newPolygon( 160, 240, star )
filled:setFillColor( 0, 1, 0 )
print( string.format( "star: %d fill vertices, triangles cover %.3f of the shoelace area %.3f", filled.fillVertexCount,
	triangleAreas( filled, filled.width, filled.height ),
	shoelace( star ) ) )

-- A bow tie crosses itself: it cannot be triangulated and draws nothing.
local bowTie = display.newPolygon( 60, 400, { 0, 0, 40, 40, 40, 0, 0, 40 } )
bowTie:setFillColor( 1, 1, 1 )
print( "bow tie: " .. bowTie.fillVertexCount .. " fill vertices" )

-- Points given with a depth each.
local deep = display.newPolygon( 300, 40, { 0, 0, 1, 10, 0, 2, 10, 10, 3 }, true )
print( "triples: " .. deep.fillVertexCount .. " fill vertices, bounds width " .. deep.width )

print( "not an array: " .. select( 2, pcall( display.newPolygon, 0, 0, "points" ) ) )

-- Past the vertex limit, by pairs and by triples: one message, the limit's.
for _, components in ipairs( { 2, 3 } ) do
	local points = {}
	for i = 1, 65536 * components do points[i] = i % 7 end
	print( "65536 vertices by " .. components .. ": "
		.. select( 2, pcall( display.newPolygon, 0, 0, points, components == 3 ) ) )
end
