-- Every display-object method called with '.' instead of ':' raises the same error, and the
-- object is left as it was; called with ':' the methods work.
local group = display.newGroup()
local rect = display.newRect( group, 10, 20, 30, 40 )
local line = display.newLine( 0, 0, 10, 10 )
local stage = display.getCurrentStage()

local objects = { rect = rect, line = line, group = group, stage = stage }
local cases = {
	{ "rect", "translate", 1, 2 },
	{ "rect", "scale", 2, 2 },
	{ "rect", "rotate", 45 },
	{ "rect", "getParent" },
	{ "rect", "setReferencePoint", display.TopLeftReferencePoint },
	{ "rect", "removeSelf" },
	{ "rect", "localToContent", 1, 2 },
	{ "rect", "contentToLocal", 1, 2 },
	{ "rect", "toFront" },
	{ "rect", "toBack" },
	{ "rect", "setMask", nil },
	{ "rect", "_setHasListener", "touch", true },
	{ "rect", "setFillColor", 1 },
	{ "rect", "setStrokeColor", 1, 0, 0 },
	{ "rect", "setFillVertexColor", 1, 1, 0, 0 },
	{ "rect", "setStrokeVertexColor", 1, 1, 0, 0 },
	{ "line", "setStrokeColor", 1 },
	{ "line", "setStroke", nil },
	{ "line", "append", 20, 20 },
	{ "line", "setStrokeVertexColor", 1, 1, 0, 0 },
	{ "group", "insert", 1 },
	{ "group", "remove", 1 },
	{ "stage", "setFocus", nil },
}

for _, c in ipairs( cases ) do
	local kind, name = c[1], c[2]
	local method = objects[kind][name]
	-- object.name( arguments ): the first argument stands where the object should be.
	local ok, message = pcall( method, unpack( c, 3, table.maxn( c ) ) )
	print( kind, name, ok, message )
end

print( "rect", rect.x, rect.y, rect.xScale, rect.rotation, rect.parent == group, group.numChildren )

-- The same methods called properly.
rect:translate( 1, 2 )
rect:rotate( 45 )
line:append( 20, 20 )
print( "rect", rect.x, rect.y, rect.rotation )
print( "removed", rect:removeSelf() == rect, group.numChildren )
