-- Dots of the cell-centre colour on cells of numPixels; dotRadius is the dot's share of the cell, aspectRatio stretches the dots.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "polkaDots"

kernel.vertexData =
{
	{ name = "numPixels", default = 4, min = 4, max = 99999, index = 0 },
	{ name = "dotRadius", default = 1, min = 0, max = 1, index = 1 },
	{ name = "aspectRatio", default = 1, min = 0, max = 99999, index = 2 },
}

kernel.vertex =
[[
varying P_UV vec2 v_CellSize;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	v_CellSize = max( LumoraVertexUserData.x, 1.0 ) * u_TexelSize.xy;
	return position;
}
]]

kernel.fragment =
[[
varying P_UV vec2 v_CellSize;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 cell = max( v_CellSize, vec2( 0.000001 ) );
	P_UV vec2 center = ( floor( texCoord / cell ) + 0.5 ) * cell;
	P_UV vec2 offset = ( texCoord - center ) / cell * vec2( LumoraVertexUserData.z, 1.0 );
	P_COLOR float inside = step( length( offset ), 0.5 * LumoraVertexUserData.y );
	return LumoraColorScale( texture2D( u_FillSampler0, center ) * inside );
}
]]

return kernel
