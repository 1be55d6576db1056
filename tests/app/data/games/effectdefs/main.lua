-- graphics.defineEffect, undefineEffect and listEffects, case by case: each line shows a
-- call's answer, after the error line the factory logs when it refuses one.
local function show( what, ... )
	print( what, ... )
end

local kernel = "P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord ) { return vec4( 1.0 ); }\n"

local cyclic = { category = "filter", name = "loop", fragment = kernel }
cyclic.self = cyclic
local deep = { category = "filter", name = "deep", graph = { nodes = { a = {} } } }
deep.graph.nodes.a.back = deep.graph
local nested = { category = "filter", name = "nested" }
local inner = nested
for _ = 1, 40 do inner.next = {}; inner = inner.next end
local nestedOk = { category = "filter", name = "nestedOk" }
inner = nestedOk
for _ = 1, 30 do inner.next = { 1, "two", { three = 3 } }; inner = inner.next end

local defines = {
	{ "not a table", 42 },
	{ "no category", { name = "x", fragment = kernel } },
	{ "unknown category", { category = "bogus", name = "x" } },
	{ "no name", { category = "filter" } },
	{ "waves", { category = "filter", name = "waves", fragment = kernel } },
	{ "waves again, unused", { category = "filter", name = "waves", fragment = kernel } },
	{ "blur as custom.blur", { category = "filter", name = "blur", fragment = kernel } },
	{ "numeric group and name", { category = "generator", group = 7, name = 8, fragment = kernel } },
	{ "cyclic table", cyclic },
	{ "cyclic graph", deep },
	{ "nested too deep", nested },
	{ "nested 30 deep", nestedOk },
	{ "name too long", { category = "filter", name = string.rep( "n", 300 ) } },
	{ "both data kinds", { category = "composite", name = "both", fragment = kernel,
		vertexData = { { name = "hi", index = 7, default = 0.7 }, { name = "lo", index = -2, default = 0.3 }, 5 },
		uniformData = { { name = "u", index = 0, type = "scalar", default = 1 } } } },
}
for _, case in ipairs( defines ) do
	show( "define " .. case[1], graphics.defineEffect( case[2] ) )
end

local function count( category )
	local list = graphics.listEffects( category )
	-- The effects built so far follow the 67 built-in names, in no particular order.
	local built = {}
	for i = 68, #list do built[#built + 1] = list[i] end
	table.sort( built )
	return #list, list[1], list[12], list[52], list[67], "[" .. table.concat( built, " " ) .. "]"

end
show( "list filter", count( "filter" ) )
show( "list composite", count( "composite" ) )
show( "list generator", count( "generator" ) )
show( "list bogus", count( "bogus" ) )
show( "list nothing", count() )

local rect = display.newRect( 50, 50, 20, 20 )
rect.fill.effect = "filter.custom.waves"
show( "waves applied", rect.fill.effect ~= nil )
show( "list filter after use", count( "filter" ) )
show( "define waves after use", graphics.defineEffect( { category = "filter", name = "waves", fragment = kernel } ) )

rect.fill.effect = "composite.custom.both"
local effect = rect.fill.effect
show( "vertex index 7 and -2", string.format( "%.2f %.2f", effect.hi, effect.lo ), effect.u )
rect.fill.effect = "filter.custom.nothing"
show( "unknown effect", rect.fill.effect )
rect.fill.effect = "filter.custom.waves"
rect.fill.effect = 5
show( "non-string effect", rect.fill.effect )
show( "old effect proxy", effect.hi )

-- A vec4 parameter reads as a table of four numbers; a number fills all four; a shorter
-- table leaves the rest 0; a string changes nothing.
graphics.defineEffect( { category = "filter", name = "quad", fragment = kernel,
	uniformData = { { name = "color", index = 1, type = "vec4", default = { 0.5, 0.25, 0.125, 1 } } } } )
rect.fill.effect = "filter.custom.quad"
local function values()
	local v = rect.fill.effect.color
	return table.concat( v, " " ) .. " (" .. #v .. ")"
end
show( "vec4 default", values() )
rect.fill.effect.color = 2
show( "vec4 from a number", values() )
rect.fill.effect.color = { 3, 4 }
show( "vec4 from two numbers", values() )
rect.fill.effect.color = "red"
show( "vec4 from a string", values() )
rect.fill.effect.unknown = 1
show( "unknown parameter", rect.fill.effect.unknown )

local undefines = {
	{ "not a string", 42 },
	{ "no dot", "waves" },
	{ "bad category", "shape.custom.waves" },
	{ "built in", "filter.blur" },
	{ "not found", "filter.custom.none" },
	{ "waves", "filter.custom.waves" },
	{ "waves twice", "filter.custom.waves" },
}
for _, case in ipairs( undefines ) do
	show( "undefine " .. case[1], graphics.undefineEffect( case[2] ) )
end
show( "list filter after undefine", count( "filter" ) )
rect.fill.effect = "filter.custom.waves"
show( "waves rebuilt", rect.fill.effect ~= nil, count( "filter" ) )
