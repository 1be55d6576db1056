-- The keys of effect definitions besides the kernels: timeTransform, details, dataType and
-- vertexExtension, with their refusals (logged when an effect is first used).
display.setDefault( "background", 0, 0, 0 )

local function define( name, keys )
	keys.category, keys.name = "filter", name
	print( "define " .. name, graphics.defineEffect( keys ) )
end
local function rect( x, y, effect )
	local object = display.newRect( x, y, 40, 40 )
	object.fill.effect = effect
	print( effect, object.fill.effect ~= nil )
	return object
end

-- Red is four times the total time the kernel sees: above 1/4 s it saturates, unless the
-- effect's time transform takes it modulo 1/4 s.
local clock = "P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord ) { return vec4( clamp( LumoraTotalTime * 4.0, 0.0, 1.0 ), 0.0, 0.0, 1.0 ); }\n"
define( "clock", { fragment = clock } )
define( "moduloClock", { fragment = clock, timeTransform = { func = "modulo", range = 0.25 } } )
define( "oddClock", { fragment = clock, timeTransform = { func = "backwards" } } )
rect( 40, 40, "filter.custom.clock" )
rect( 100, 40, "filter.custom.moduloClock" )
rect( 160, 40, "filter.custom.oddClock" )

-- Bad details, data types and extensions: the effect is built without them.
define( "detailValue", { details = { good = "yes", bad = 1 } } )
define( "detailKey", { details = { "listed" } } )
define( "detailBoth", { details = { [true] = false } } )
define( "detailsNotTable", { details = "none" } )
define( "typeNumber", { dataType = 7 } )
define( "typeMissing", { dataType = "nothing" } )
define( "extensionNumber", { vertexExtension = 7 } )
define( "extensionNone", { vertexExtension = "weights" } )
for _, name in ipairs{ "detailValue", "detailKey", "detailBoth", "detailsNotTable", "typeNumber", "typeMissing",
	"extensionNumber", "extensionNone" } do
	rect( 300, 300, "filter.custom." .. name )
end

-- An effect that reads a per-vertex weight of an extension (declared for the kernel as
-- a_weight, named LumoraWeight): red is the weight.
print( "define extension", graphics.defineVertexExtension{ name = "weights", { name = "weight", type = "float" } } )
define( "extensionUnknown", { vertexExtension = "other" } )
rect( 300, 300, "filter.custom.extensionUnknown" )
define( "weighted", {
	vertexExtension = "weights",
	vertex = [[
varying P_DEFAULT float v_weight;
P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	v_weight = LumoraWeight;
	return position;
}
]],
	fragment = [[
varying P_DEFAULT float v_weight;
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	return vec4( v_weight, 0.0, 1.0, 1.0 );
}
]],
} )
-- Without the extension the effect is refused; with it, it draws.
rect( 40, 120, "filter.custom.weighted" )
local carrier = display.newRect( 100, 120, 40, 40 )
carrier.fillExtension = "weights"
local data = carrier.fillExtendedData
for i = 1, carrier.fillVertexCount do data.setAttributeValue( i, "weight", 0.6 ) end
carrier.fill.effect = "filter.custom.weighted"
print( "carrier", carrier.fill.effect ~= nil )
