-- Drops the pixels whose random value is above threshold (needs high-precision fragment shaders; otherwise draws the texture).

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "dissolve"

kernel.vertexData =
{
	{ name = "threshold", default = 1, index = 0 },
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
	if ( Hash( texCoord ) > LumoraVertexUserData.x ) { discard; }
#endif
	return LumoraColorScale( texture2D( u_FillSampler0, texCoord ) );
}
]]

return kernel
