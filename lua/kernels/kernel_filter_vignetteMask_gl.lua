-- Fades the image out (alpha) between innerRadius and outerRadius from the centre.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "vignetteMask"

kernel.vertexData =
{
	{ name = "innerRadius", default = 0.25, index = 0 },
	{ name = "outerRadius", default = 0.8, index = 1 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_UV float d = distance( texCoord, vec2( 0.5 ) );
	P_UV float inner = LumoraVertexUserData.x;
	P_UV float outer = max( LumoraVertexUserData.y, inner + 0.0001 );
	color *= 1.0 - clamp( ( d - inner ) / ( outer - inner ), 0.0, 1.0 );
	return LumoraColorScale( color );
}
]]

return kernel
