-- Mixes the colour towards its luminance by intensity.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "desaturate"

kernel.vertexData =
{
	{ name = "intensity", default = 0.5, min = 0, max = 1, index = 0 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR float lum = dot( color.rgb, vec3( 0.2125, 0.7154, 0.0721 ) );
	color.rgb = mix( color.rgb, vec3( lum ), LumoraVertexUserData.x );
	return LumoraColorScale( color );
}
]]

return kernel
