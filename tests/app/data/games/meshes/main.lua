-- Meshes in each primitive mode, placed so that they draw where their vertices say (the
-- mesh is moved by its vertex offset), then edited through their paths: at frame 2 a
-- vertex and two texture coordinates change, and frame 4 shows the change. Buffers of
-- binary data (strings here) can stand for the arrays, and misuse is reported.
display.setDefault( "background", 0, 0, 0 )

local function placed( options, r, g, b )
	local mesh = display.newMesh( options )
	if mesh then
		mesh:translate( mesh.path:getVertexOffset() )
		if r then mesh:setFillColor( r, g, b ) end
	end
	return mesh
end

-- Two separate triangles.
local triangles = placed( { mode = "triangles", vertices = { 20, 20, 60, 20, 20, 60, 100, 100, 100, 60, 60, 100 } }, 0, 0, 1 )
-- A strip: a rectangle and a triangle on its right.
placed( { mode = "strip", vertices = { 120, 20, 120, 100, 160, 20, 160, 100, 200, 60 } }, 1, 0, 0 )
-- A fan: a hexagon around its centre.
placed( { mode = "fan", vertices = { 260, 60, 300, 60, 280, 95, 240, 95, 220, 60, 240, 25, 280, 25, 300, 60 } }, 0, 1, 0 )
-- Indexed: a square without its left quarter.
placed( { mode = "indexed", vertices = { 20, 120, 100, 120, 100, 200, 20, 200, 60, 160 },
	indices = { 1, 2, 5, 2, 3, 5, 3, 4, 5 } }, 1, 1, 0 )
-- A triangle whose second vertex moves at frame 2.
local moving = placed( { vertices = { 120, 120, 200, 120, 120, 200 } }, 1, 0, 1 )
-- An image square (left half red, right half blue) whose left texture coordinates move
-- into the blue half at frame 2.
local textured = placed( { mode = "indexed", vertices = { 220, 120, 300, 120, 300, 200, 220, 200 },
	uvs = { 0, 0, 1, 0, 1, 1, 0, 1 }, indices = { 1, 2, 3, 1, 3, 4 } } )
textured.fill = { type = "image", filename = "stripes.png" }

print( "path type: " .. triangles.path.type )
print( "vertex offset: " .. table.concat( { triangles.path:getVertexOffset() }, ", " ) )
print( "vertex 4: " .. table.concat( { triangles.path:getVertex( 4 ) }, ", " ) )
print( "texture coordinate 3: " .. table.concat( { textured.path:getUV( 3 ) }, ", " ) )
print( "computed texture coordinate 2: " .. table.concat( { moving.path:getUV( 2 ) }, ", " ) )

-- Meshes that are only read back are kept in a hidden group.
local hidden = display.newGroup()
hidden.isVisible = false

-- One-based indices are stored from 0; narrowed ranges read only the vertices they name.
local narrowed = display.newMesh( { parent = hidden, mode = "indexed", narrowIndexedRanges = true, indices = { 5, 6, 7 },
	vertices = { 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 30, 10, 10, 50 } } )
print( "narrowed: lowest index " .. narrowed.path:getLowestIndex() .. ", " .. narrowed.fillVertexCount
	.. " vertices, offset " .. table.concat( { narrowed.path:getVertexOffset() }, ", " ) )
local depths = display.newMesh( { parent = hidden, hasZ = true, vertices = { 0, 0, 1, 10, 0, 2, 0, 10, 3 } } )
print( "depth of vertex 2: " .. select( 3, depths.path:getVertex( 2 ) ) .. ", meshes in the hidden group: " .. hidden.numChildren )

-- Binary buffers: little-endian floats and 16-bit indices packed into strings.
local function float( x ) -- exact for whole numbers below 2^24
	if x == 0 then return string.char( 0, 0, 0, 0 ) end
	local sign = 0
	if x < 0 then sign, x = 0x80, -x end
	local e = 0
	while 2 ^ ( e + 1 ) <= x do e = e + 1 end
	local mantissa = ( x / 2 ^ e - 1 ) * 2 ^ 23
	local exponent = e + 127
	return string.char( mantissa % 256, math.floor( mantissa / 256 ) % 256,
		( exponent % 2 ) * 128 + math.floor( mantissa / 65536 ), sign + math.floor( exponent / 2 ) )
end
local function floats( list )
	local bytes = {}
	for i, v in ipairs( list ) do bytes[i] = float( v ) end
	return table.concat( bytes )
end
local function shorts( list )
	local bytes = {}
	for i, v in ipairs( list ) do bytes[i] = string.char( v % 256, math.floor( v / 256 ) ) end
	return table.concat( bytes )
end
local packed = floats( { 0, 0, 40, 0, 40, 40, 0, 40 } )
local fromBuffer = display.newMesh( hidden, { mode = "indexed", vertices = packed, indices = shorts( { 0, 1, 2, 0, 2, 3 } ) } )
print( "buffer mesh: " .. fromBuffer.fillVertexCount .. " vertices, vertex 3 " .. table.concat( { fromBuffer.path:getVertex( 3 ) }, ", " ) )
local strided = display.newMesh( hidden, 0, 0, { vertices = { buffer = floats( { 0, 0, 9, 9, 8, 0, 9, 9, 0, 8, 9, 9 } ), stride = 16, count = 3 } } )
print( "strided: vertex 2 " .. table.concat( { strided.path:getVertex( 2 ) }, ", " ) )
local repeated = display.newMesh( { parent = hidden, vertices = { 0, 0, 10, 0, 0, 10 }, uvs = { buffer = floats( { 0.5, 0.5 } ), stride = 0, count = 3 } } )
print( "repeated: texture coordinate 3 " .. table.concat( { repeated.path:getUV( 3 ) }, ", " ) )

-- Refused data: each mesh below is not made.
local refused =
{
	{ "negative stride", { vertices = { buffer = packed, stride = -8 } } },
	{ "negative offset", { vertices = { buffer = packed, offset = -8 } } },
	{ "negative count", { vertices = { buffer = packed, count = -1 } } },
	{ "stride below the element", { vertices = { buffer = packed, stride = 4 } } },
	{ "zero stride without count", { vertices = { buffer = packed, stride = 0 } } },
	{ "count beyond the buffer", { vertices = { buffer = packed, count = 5 } } },
	{ "offset beyond the buffer", { vertices = { buffer = packed, offset = 64 } } },
	{ "two vertices", { vertices = { 0, 0, 1, 1 } } },
	{ "index past the vertices", { mode = "indexed", vertices = { 0, 0, 1, 0, 0, 1 }, indices = { 1, 2, 4 } } },
	{ "index 0 of one-based indices", { mode = "indexed", vertices = { 0, 0, 1, 0, 0, 1 }, indices = { 0, 1, 2 } } },
	{ "index past the vertices in a buffer", { mode = "indexed", vertices = packed, indices = shorts( { 0, 1, 4 } ) } },
	{ "more than 65535 vertices", { vertices = { buffer = floats( { 1, 2 } ), stride = 0, count = 65536 } } },
	{ "not a table", "vertices" },
}
for _, case in ipairs( refused ) do
	print( case[1] .. ": " .. tostring( ( display.newMesh( case[2] ) ) ) )
end

-- Misuse of the path methods.
print( "setVertex 0: " .. select( 2, pcall( function() moving.path:setVertex( 0, 1, 1 ) end ) ) )
print( "setUV 4: " .. select( 2, pcall( function() moving.path:setUV( 4, 1, 1 ) end ) ) )
print( "getUV 0: " .. select( "#", moving.path:getUV( 0 ) ) .. " values" )

-- update: a table of vertices replaces them all (and moves the offset); a wrong count is refused.
local updated = display.newMesh( { parent = hidden, vertices = { 0, 0, 10, 0, 0, 10 } } )
updated.path:update( { vertices = { 100, 100, 140, 100, 100, 140 } } )
print( "updated: vertex 2 " .. table.concat( { updated.path:getVertex( 2 ) }, ", " ) .. ", offset "
	.. table.concat( { updated.path:getVertexOffset() }, ", " ) )
updated.path:update( { vertices = { 1, 1 } } )
updated.path:update( { uvs = { 0, 0, 1, 1, 2, 2, 3, 3 } } )
updated.path:update( { indices = { 1, 2 } } )

-- update with indices, a buffer of vertices and texture coordinates, each replacing values
-- in place.
local edited = display.newMesh( { parent = hidden, mode = "indexed", vertices = { 0, 0, 10, 0, 10, 10, 0, 10 },
	indices = { 1, 2, 3 } } )
edited.path:update( { indices = { 2, 3, 4 } } )
print( "updated indices: lowest index " .. edited.path:getLowestIndex() )
edited.path:update( { indices = { 2, 3, 5 } } )
print( "refused indices: lowest index " .. edited.path:getLowestIndex() )
edited.path:update( { vertices = floats( { 10, 10, 30, 10 } ) } )
print( "buffer update: vertex 1 " .. table.concat( { edited.path:getVertex( 1 ) }, ", " ) .. ", vertex 4 "
	.. table.concat( { edited.path:getVertex( 4 ) }, ", " ) .. ", offset " .. table.concat( { edited.path:getVertexOffset() }, ", " ) )
edited.path:update( { uvs = { 0.5, 0.25 } } )
print( "texture coordinate update: " .. table.concat( { edited.path:getUV( 1 ) }, ", " ) )
print( "lines: " .. display.newMesh( { parent = hidden, mode = "lines", vertices = { 0, 0, 10, 0, 0, 10, 10, 10 } } ).fillVertexCount .. " vertices" )

local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 2 then
		moving.path:setVertex( 2, 200, 200 )
		textured.path:setUV( 1, 0.75, 0 )
		textured.path:setUV( 4, 0.75, 1 )
		print( "moved vertex 2: " .. table.concat( { moving.path:getVertex( 2 ) }, ", " ) )
	end
end )
