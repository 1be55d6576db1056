-- Adds intensity (times alpha) to the colour channels.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "brightness"

kernel.vertexData =
{
	{ name = "intensity", default = 0, min = 0, max = 1, index = 0 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	color.rgb += LumoraVertexUserData.x * color.a;
	color.rgb = min( color.rgb, vec3( color.a ) );
	return LumoraColorScale( color );
}
]]

return kernel
