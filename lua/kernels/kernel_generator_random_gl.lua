-- A random colour per pixel, changing with time (needs high-precision fragment shaders; otherwise transparent).

local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "random"

kernel.timeTransform = { func = "modulo", range = 1 }

kernel.fragment =
[[
#if FRAGMENT_SHADER_SUPPORTS_HIGHP

P_RANDOM float Hash( P_RANDOM vec2 p )
{
	return fract( sin( dot( p, vec2( 12.9898, 78.233 ) ) ) * 43758.5453 );
}

#endif

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
#if FRAGMENT_SHADER_SUPPORTS_HIGHP
	P_RANDOM vec2 p = texCoord + vec2( LumoraTotalTime );
	P_COLOR vec3 rgb = vec3( Hash( p ), Hash( p + vec2( 0.17, 0.71 ) ), Hash( p + vec2( 0.53, 0.29 ) ) );
	return LumoraColorScale( vec4( rgb, 1.0 ) );
#else
	return vec4( 0.0 );
#endif
}
]]

return kernel
