-- Two single-pass blurs (one along x, one along y) and graphs made of them, drawn on a
-- 32 x 32 picture whose white square covers texels 4..11 on both axes (top left, so a
-- pass that turned the picture over would show), drawn one texel to a pixel. Frame 2's enterFrame widens the horizontal pass of one graph through its node.
display.setDefault( "background", 0, 0, 0 )

-- Weights 1/4, 1/2, 1/4 over the texel and its neighbours `spread` texels away.
local function blur( name, axis )
	return {
		category = "filter",
		name = name,
		uniformData = { { name = "spread", type = "scalar", index = 0, default = 1 } },
		fragment = [[
uniform P_DEFAULT float u_UserData0;
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 step = ]] .. axis .. [[ * u_UserData0;
	P_COLOR vec4 c = 0.5 * texture2D( u_FillSampler0, texCoord )
		+ 0.25 * texture2D( u_FillSampler0, texCoord - step )
		+ 0.25 * texture2D( u_FillSampler0, texCoord + step );
	return LumoraColorScale( c );
}
]],
	}
end
print( "h", graphics.defineEffect( blur( "h", "vec2( LumoraTexelSize.x, 0.0 )" ) ) )
print( "v", graphics.defineEffect( blur( "v", "vec2( 0.0, LumoraTexelSize.y )" ) ) )

print( "blur2", graphics.defineEffect( {
	category = "filter",
	name = "blur2",
	graph = {
		nodes = {
			horizontal = { effect = "filter.custom.h", input1 = "paint1" },
			vertical = { effect = "filter.custom.v", input1 = "horizontal" },
		},
		output = "vertical",
	},
} ) )

-- The x pass with its spread in per-vertex data (2 texels), in a graph of its own.
local vertexBlur = blur( "hVertex", "vec2( LumoraTexelSize.x, 0.0 )" )
vertexBlur.uniformData = nil
vertexBlur.vertexData = { { name = "spread", index = 0, default = 2 } }
vertexBlur.fragment = vertexBlur.fragment:gsub( "uniform P_DEFAULT float u_UserData0;\n", "" ):gsub( "u_UserData0", "v_UserData.x" )
print( "hVertex", graphics.defineEffect( vertexBlur ) )
print( "blurVertex", graphics.defineEffect( {
	category = "filter",
	name = "blurVertex",
	graph = {
		nodes = {
			horizontal = { effect = "filter.custom.hVertex", input1 = "paint1" },
			vertical = { effect = "filter.custom.v", input1 = "horizontal" },
		},
		output = "vertical",
	},
} ) )

-- Two inputs: red is the paint's first texture, green its second one after the x pass.
print( "pair", graphics.defineEffect( {
	category = "composite",
	name = "pair",
	fragment = [[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	return vec4( texture2D( u_FillSampler0, texCoord ).r, texture2D( u_FillSampler1, texCoord ).r, 0.0, 1.0 );
}
]],
} ) )
print( "pairGraph", graphics.defineEffect( {
	category = "composite",
	name = "pairGraph",
	graph = {
		nodes = {
			blurred = { effect = "filter.custom.h", input1 = "paint2" },
			both = { effect = "composite.custom.pair", input1 = "paint1", input2 = "blurred" },
		},
		output = "both",
	},
} ) )

-- a and b feed each other.
print( "cycle", graphics.defineEffect( {
	category = "filter",
	name = "cycle",
	graph = {
		nodes = {
			a = { effect = "filter.custom.h", input1 = "b" },
			b = { effect = "filter.custom.v", input1 = "a" },
		},
		output = "a",
	},
} ) )

-- A graph with itself as a node, and one whose node names an effect that does not exist.
print( "itself", graphics.defineEffect( {
	category = "filter",
	name = "itself",
	graph = {
		nodes = {
			inner = { effect = "filter.custom.itself", input1 = "paint1" },
			outer = { effect = "filter.custom.h", input1 = "inner" },
		},
		output = "outer",
	},
} ) )
print( "unknown", graphics.defineEffect( {
	category = "filter",
	name = "unknown",
	graph = { nodes = { only = { effect = "filter.custom.nothing", input1 = "paint1" } }, output = "only" },
} ) )

-- A graph without nodes gives no effect.
print( "noNodes", graphics.defineEffect( { category = "filter", name = "noNodes", graph = { output = "x" } } ) )

-- A graph used as a node of another: its paint input becomes the outer node's input (a y
-- pass here), so the picture goes through y, x, y and x again.
print( "nested", graphics.defineEffect( {
	category = "filter",
	name = "nested",
	graph = {
		nodes = {
			pre = { effect = "filter.custom.v", input1 = "paint1" },
			inner = { effect = "filter.custom.blur2", input1 = "pre" },
			again = { effect = "filter.custom.h", input1 = "inner" },
		},
		output = "again",
	},
} ) )

local function picture( x, y, effect )
	local image = display.newImageRect( "square.png", 32, 32 )
	image.anchorX, image.anchorY = 0, 0
	image.x, image.y = x, y
	image.fill.effect = effect
	return image
end

-- One row (rows further down the screen sample a little off the texel centres).
picture( 0, 0, nil )
picture( 34, 0, "filter.custom.h" )
picture( 68, 0, "filter.custom.v" )
local graph = picture( 102, 0, "filter.custom.blur2" )
local widened = picture( 136, 0, "filter.custom.blur2" )
picture( 170, 0, "filter.custom.cycle" )
picture( 204, 0, "filter.custom.itself" )
picture( 238, 0, "filter.custom.unknown" )
picture( 272, 0, "filter.custom.nested" )
-- Further down the screen: only rows well inside the square are probed.
local vertexMode = picture( 0, 40, "filter.custom.blurVertex" )
local pair = display.newRect( 34, 40, 32, 32 )
pair.anchorX, pair.anchorY = 0, 0
pair.fill = { type = "composite", paint1 = { type = "image", filename = "square.png" },
	paint2 = { type = "image", filename = "square.png" } }
pair.fill.effect = "composite.custom.pairGraph"

local noNodes = display.newRect( 300, 300, 10, 10 )
noNodes.fill.effect = "filter.custom.noNodes"
print( "no nodes, no effect", noNodes.fill.effect )

print( "effect is a userdata", type( graph.fill.effect ) )
print( "horizontal spread", graph.fill.effect.horizontal.spread )
print( "vertical spread", graph.fill.effect.vertical.spread )
-- The effect's own lookup answers no value at all for a name that is not a node of its own:
-- an unknown name, or the paint inputs the graph reads.
local lookup = getmetatable( graph.fill.effect ).__index
print( "no such node", graph.fill.effect.sideways, select( "#", lookup( graph.fill.effect, "sideways" ) ) )
print( "paint node", graph.fill.effect.paint1, select( "#", lookup( graph.fill.effect, "paint1" ) ), select( "#", lookup( graph.fill.effect, "paint2" ) ) )
print( "named node", select( "#", lookup( graph.fill.effect, "horizontal" ) ) )
print( "listed", #graphics.listEffects( "filter" ) - 67 )
print( "vertex spread", vertexMode.fill.effect.horizontal.spread )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		widened.fill.effect.horizontal.spread = 2
		print( "widened", widened.fill.effect.horizontal.spread, graph.fill.effect.horizontal.spread )
	end
end )
