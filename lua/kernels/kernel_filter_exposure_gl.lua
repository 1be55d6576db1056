-- Multiplies the colour by 2 to the power exposure.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "exposure"

kernel.vertexData =
{
	{ name = "exposure", default = 0, min = -10, max = 10, index = 0 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	color.rgb = min( color.rgb * pow( 2.0, LumoraVertexUserData.x ), vec3( color.a ) );
	return LumoraColorScale( color );
}
]]

return kernel
