-- Sun beams from (posX, posY), their pattern varied by seed, fading with distance (needs high-precision fragment shaders; otherwise transparent).

local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "sunbeams"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{ name = "posX", default = 0.5, min = 0, max = 1, index = 0 },
	{ name = "posY", default = 0.5, min = 0, max = 1, index = 1 },
	{ name = "aspectRatio", default = 1, min = 0, max = 99999, index = 2 },
	{ name = "seed", default = 0, min = 0, max = 99999, index = 3 },
}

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
	P_RANDOM vec2 d = ( texCoord - LumoraVertexUserData.xy ) * vec2( LumoraVertexUserData.z, 1.0 );
	P_RANDOM float turn = atan( d.y, d.x ) / 6.28318531;
	P_RANDOM float seed = Hash( vec2( LumoraVertexUserData.w, 0.61 ) ) * 100.0;
	P_RANDOM float beams = 0.5 + 0.25 * sin( turn * 6.28318531 * 13.0 + seed ) + 0.25 * sin( turn * 6.28318531 * 7.0 + seed * 1.7 );
	P_RANDOM float attenuation = 1.0 / ( 1.0 + 6.0 * length( d ) );
	P_COLOR float intensity = clamp( beams * attenuation, 0.0, 1.0 );
	return LumoraColorScale( vec4( vec3( 1.0, 0.95, 0.8 ) * intensity, intensity ) );
#else
	return vec4( 0.0 );
#endif
}
]]

return kernel
