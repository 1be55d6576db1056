-- Inverts the colour against its alpha.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "invert"

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	color.rgb = color.a - color.rgb;
	return LumoraColorScale( color );
}
]]

return kernel
