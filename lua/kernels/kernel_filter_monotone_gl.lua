-- Overlays the luminance with the colour (r, g, b); a mixes the result with the original.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "monotone"

kernel.vertexData =
{
	{ name = "r", default = 0, min = 0, max = 1, index = 0 },
	{ name = "g", default = 0, min = 0, max = 1, index = 1 },
	{ name = "b", default = 0, min = 0, max = 1, index = 2 },
	{ name = "a", default = 1, min = 0, max = 1, index = 3 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR float alpha = color.a;
	P_COLOR vec3 rgb = alpha > 0.0 ? color.rgb / alpha : vec3( 0.0 );
	P_COLOR float lum = dot( rgb, vec3( 0.2125, 0.7154, 0.0721 ) );
	P_COLOR vec3 tint = LumoraVertexUserData.rgb;
	P_COLOR vec3 overlay = lum < 0.5 ? 2.0 * lum * tint : 1.0 - 2.0 * ( 1.0 - lum ) * ( 1.0 - tint );
	rgb = mix( rgb, overlay, LumoraVertexUserData.a );
	return LumoraColorScale( vec4( clamp( rgb, 0.0, 1.0 ) * alpha, alpha ) );
}
]]

return kernel
