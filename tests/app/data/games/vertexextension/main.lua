-- Vertex extensions from Lua: definitions and their refusals, extensions bound to the fill
-- and stroke of shapes and to a line, per-vertex and per-instance writes and their bounds,
-- and what is left once the shape is gone.
display.setDefault( "background", 0, 0, 0 )

local function show( ... )
	local parts = {}
	for i = 1, select( "#", ... ) do parts[#parts + 1] = tostring( ( select( i, ... ) ) ) end
	print( table.concat( parts, " " ) )
end

local function details( data, name )
	local d = data.getAttributeDetails( name )
	if not d then return "nil" end
	return d.type .. " " .. d.components .. " @" .. d.offset .. ( d.normalized and " normalized" or "" )
end

-- Definitions.
show( "define tint", graphics.defineVertexExtension{ name = "tint",
	{ name = "weight", type = "float", componentCount = 2 },
	{ name = "mark", type = "byte", componentCount = 3, normalized = true } } )
show( "define tint again", graphics.defineVertexExtension{ name = "tint", { name = "w", type = "float" } } )
show( "define shifts", graphics.defineVertexExtension{ name = "shifts",
	{ name = "shift", type = "float", componentCount = 2, instancesToReplicate = 1 } } )
show( "define four components", graphics.defineVertexExtension{ name = "four", { name = "q", type = "float", componentCount = 4 } } )
show( "define no attributes", graphics.defineVertexExtension{ name = "empty" } )
show( "define without name", graphics.defineVertexExtension{ { name = "x", type = "float" } } )
show( "define bad type", pcall( graphics.defineVertexExtension, { name = "bad", { name = "x", type = "double" } } ) )
show( "define bad element", pcall( graphics.defineVertexExtension, { name = "bad", 42 } ) )

-- A red square whose fill carries the per-vertex extension.
local square = display.newRect( 40, 40, 40, 40 )
square:setFillColor( 1, 0, 0 )
show( "square data before", square.fillExtendedData )
square.fillExtension = "tint"
local data = square.fillExtendedData
show( "square data", type( data ), data == square.fillExtendedData, square.strokeExtendedData )
show( "weight", details( data, "weight" ) )
show( "mark", details( data, "mark" ), data:getAttributeDetails( "mark" ).components )
show( "instances", data.instances )
data.setAttributeValue( 1, "weight", 0.25, 0.5 )
data:setAttributeValue( square.fillVertexCount, "mark", 255, 128, 0 )
data.setAttributeValue( square.fillVertexCount + 1, "weight", 1, 1 )
data.setAttributeValue( 0, "weight", 1, 1 )
data.setAttributeValue( 1, "nothing", 1 )
data.instances = 3
square.fillExtension = "tint"
square.strokeExtension = "unknown"

-- A green circle (its vertices are made with the first frame) with the same extension.
local circle = display.newCircle( 120, 40, 20 )
circle:setFillColor( 0, 1, 0 )
circle.fillExtension = "tint"
local circleData = circle.fillExtendedData
show( "circle vertices", circle.fillVertexCount > 4 )
circleData.setAttributeValue( circle.fillVertexCount, "weight", 2, 3 )
circleData.setAttributeValue( circle.fillVertexCount + 1, "weight", 2, 3 )

-- A blue square whose fill carries the per-instance extension.
local copies = display.newRect( 200, 40, 40, 40 )
copies:setFillColor( 0, 0, 1 )
copies.fillExtension = "shifts"
local shifts = copies.fillExtendedData
show( "copies instances", shifts.instances )
shifts.setAttributeValue( 1, "shift", 1, 2 )
shifts.instances = 2
show( "copies instances", shifts.instances )
shifts.setAttributeValue( 2, "shift", 3, 4 )
shifts.setAttributeValue( 3, "shift", 5, 6 )
shifts.instances = -1
show( "copies instances", shifts.instances )

-- A white line with the extension on its stroke; appended points make room for more values.
local line = display.newLine( 20, 100, 100, 100 )
line.strokeWidth = 6
show( "line data before", line.extendedData )
line.strokeExtension = "tint"
local lineData = line.extendedData
local before = line.strokeVertexCount
lineData.setAttributeValue( before + 1, "weight", 1, 1 )
line:append( 140, 100 )
lineData.setAttributeValue( before + 1, "weight", 1, 1 )
line.strokeExtension = "tint"

-- The square goes; once the scene has let it go, its data proxy reaches nothing: reads
-- answer nil and writes are ignored.
timer.performWithDelay( 50, function() square:removeSelf() end )
timer.performWithDelay( 200, function()
	show( "removed", data.instances, data.getAttributeDetails, data.setAttributeValue, data._properties )
	data.instances = 5
	show( "line instances", lineData.instances )
end )

-- A circle whose radius grows has more vertices from the next frame on; its data grows
-- with them, so its new last vertex takes a value.
local growing = display.newCircle( 280, 100, 3 )
growing.fillExtension = "tint"
local growingData = growing.fillExtendedData
local smallCount = growing.fillVertexCount
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		growing.path.radius = 40
	elseif frame == 4 then
		show( "grown circle has more vertices", growing.fillVertexCount > smallCount )
		growingData.setAttributeValue( growing.fillVertexCount, "weight", 1, 1 )
		show( "grown circle's last vertex written" )
	end
end )
