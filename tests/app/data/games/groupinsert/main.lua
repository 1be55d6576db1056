-- Group positions at and beyond the ends of the 32-bit range, and numbers that are no
-- integers at all: insert clamps (appending after a warning), remove answers nil, and
-- neither wraps around. Then what insert refuses: the stage (quietly), the group itself
-- and its ancestors (with an error).
local g = display.newGroup()
local names = {}
local function add( name )
	local r = display.newRect( g, 0, 0, 10, 10 )
	names[r] = name
	return r
end
local a, b, c = add( "a" ), add( "b" ), add( "c" )

local function order()
	local out = {}
	for i = 1, g.numChildren do out[#out + 1] = names[g[i]] end
	return table.concat( out, "," )
end

local positions = {
	{ "2^31", 2^31 }, { "-2^31", -2^31 }, { "2^31-1", 2^31 - 1 }, { "-2^31-1", -2^31 - 1 },
	{ "2^32+1", 2^32 + 1 }, { "2^53", 2^53 }, { "-2^63", -2^63 }, { "2^64", 2^64 },
	{ "1e308", 1e308 }, { "-1e308", -1e308 }, { "inf", 1 / 0 }, { "-inf", -1 / 0 },
	{ "nan", 0 / 0 }, { "-1", -1 }, { "1.5", 1.5 }, { "-0.5", -0.5 },
}

for _, p in ipairs( positions ) do
	g:insert( 1, a )
	local ok, err = pcall( g.insert, g, p[2], a )
	print( "insert", p[1], ok, err, order() )
end
g:insert( 1, a )
for _, p in ipairs( positions ) do
	local ok, removed = pcall( g.remove, g, p[2] )
	print( "remove", p[1], ok, removed and names[removed] or tostring( removed ), order() )
	if removed then g:insert( 1, removed ) end
end

-- Reading children by such numbers answers nothing.
for _, p in ipairs( positions ) do
	if g[p[2]] ~= nil and p[2] ~= 1.5 and p[2] ~= -1 then print( "read", p[1], "answered a child" ) end
end
print( "read", g[1.5] == a, g[-1] )

-- The sweep of the other positions taken from Lua numbers.
local stage = display.getCurrentStage()
for _, p in ipairs( positions ) do
	local ok, err = pcall( function()
		local r = display.newRect( 0, 0, 4, 4 )
		r:setFillVertexColor( p[2], 1, 0, 0 )
		r:setStrokeVertexColor( p[2], 1, 0, 0 )
		r:removeSelf()
	end )
	if not ok then print( "vertex colour", p[1], err ) end
end
print( "vertex colours: done" )

local inner = display.newGroup()
names[inner] = "inner"
g:insert( inner )
print( "the stage into a group", pcall( g.insert, g, stage ) )
print( "the stage into a group, with a position", pcall( g.insert, g, 1, stage ) )
print( "the stage into a nested group", pcall( inner.insert, inner, stage ) )
print( "the stage stays", stage.parent, g.numChildren, inner.numChildren, g.parent == stage )
print( "the stage into itself", pcall( stage.insert, stage, stage ) )
print( "a group into itself", pcall( g.insert, g, g ) )
print( "a group into its child", pcall( inner.insert, inner, g ) )
print( "afterwards", order(), inner.parent == g, g.parent == stage )

Runtime:addEventListener( "enterFrame", function( event )
	print( "frame", order() )
end )
