-- Sepia toning: a dark and a light brown mixed by the luminance, mixed with the colour by intensity.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "sepia"

kernel.vertexData =
{
	{ name = "intensity", default = 1, min = 0, max = 1, index = 0 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR float alpha = color.a;
	P_COLOR vec3 rgb = alpha > 0.0 ? color.rgb / alpha : vec3( 0.0 );
	P_COLOR float lum = dot( rgb, vec3( 0.2125, 0.7154, 0.0721 ) );
	P_COLOR vec3 tone = mix( vec3( 0.2, 0.05, 0.0 ), vec3( 1.0, 0.9, 0.5 ), lum );
	rgb = mix( rgb, tone, LumoraVertexUserData.x );
	return LumoraColorScale( vec4( clamp( rgb, 0.0, 1.0 ) * alpha, alpha ) );
}
]]

return kernel
