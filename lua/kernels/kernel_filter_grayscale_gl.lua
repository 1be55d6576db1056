-- The luminance of the colour.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "grayscale"

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	color.rgb = vec3( dot( color.rgb, vec3( 0.2125, 0.7154, 0.0721 ) ) );
	return LumoraColorScale( color );
}
]]

return kernel
