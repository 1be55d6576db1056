-- Each square cell of numPixels takes the colour at its centre.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "pixelate"

kernel.vertexData =
{
	{ name = "numPixels", default = 4, min = 4, max = 99999, index = 0 },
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
	return LumoraColorScale( texture2D( u_FillSampler0, ( floor( texCoord / cell ) + 0.5 ) * cell ) );
}
]]

return kernel
