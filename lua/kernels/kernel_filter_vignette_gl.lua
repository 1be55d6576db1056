-- Darkens the image from radius (distance from the centre) out to 0.8.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "vignette"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{ name = "radius", default = 0.15, index = 0 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_UV float d = distance( texCoord, vec2( 0.5 ) );
	color.rgb *= 1.0 - smoothstep( min( LumoraVertexUserData.x, 0.79 ), 0.8, d );
	return LumoraColorScale( color );
}
]]

return kernel
