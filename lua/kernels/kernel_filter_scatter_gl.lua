-- Moves each lookup by a random offset of up to intensity x 0.25 (needs high-precision fragment shaders; otherwise draws the texture).

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "scatter"

kernel.vertexData =
{
	{ name = "intensity", default = 0.5, min = 0, max = 1, index = 0 },
}

kernel.vertex =
[[
varying P_UV float v_ScatterAmount;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	v_ScatterAmount = LumoraVertexUserData.x * 0.25;
	return position;
}
]]

kernel.fragment =
[[
varying P_UV float v_ScatterAmount;

#if FRAGMENT_SHADER_SUPPORTS_HIGHP

P_RANDOM float Hash( P_RANDOM vec2 p )
{
	return fract( sin( dot( p, vec2( 12.9898, 78.233 ) ) ) * 43758.5453 );
}

#endif

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
#if FRAGMENT_SHADER_SUPPORTS_HIGHP
	P_RANDOM vec2 jitter = vec2( Hash( texCoord ), Hash( texCoord.yx + 0.31 ) ) - 0.5;
	texCoord += jitter * v_ScatterAmount;
#endif
	return LumoraColorScale( texture2D( u_FillSampler0, texCoord ) );
}
]]

return kernel
