-- Soft light.

local kernel = {}

kernel.language = "glsl"
kernel.category = "composite"
kernel.name = "softLight"

kernel.vertexData =
{
	{ name = "alpha", default = 1, min = 0, max = 1, index = 0 },
}

kernel.fragment =
[[
// base = the first texture, blend = the second, both as straight colours.
P_COLOR vec3 Blend( P_COLOR vec3 base, P_COLOR vec3 blend )
{
	return vec3( blend.r < 0.5 ? 2.0 * base.r * blend.r + base.r * base.r * ( 1.0 - 2.0 * blend.r ) : sqrt( base.r ) * ( 2.0 * blend.r - 1.0 ) + 2.0 * base.r * ( 1.0 - blend.r ), blend.g < 0.5 ? 2.0 * base.g * blend.g + base.g * base.g * ( 1.0 - 2.0 * blend.g ) : sqrt( base.g ) * ( 2.0 * blend.g - 1.0 ) + 2.0 * base.g * ( 1.0 - blend.g ), blend.b < 0.5 ? 2.0 * base.b * blend.b + base.b * base.b * ( 1.0 - 2.0 * blend.b ) : sqrt( base.b ) * ( 2.0 * blend.b - 1.0 ) + 2.0 * base.b * ( 1.0 - blend.b ) );
}

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 base = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec4 blend = texture2D( u_FillSampler1, texCoord );
	P_COLOR vec3 b = base.a > 0.0 ? base.rgb / base.a : vec3( 0.0 );
	P_COLOR vec3 s = blend.a > 0.0 ? blend.rgb / blend.a : vec3( 0.0 );
	// The blend counts as much as it covers.
	P_COLOR vec3 mixed = mix( b, clamp( Blend( b, s ), 0.0, 1.0 ), blend.a );
	P_COLOR vec4 result = vec4( mixed * base.a, base.a );
	return LumoraColorScale( mix( base, result, LumoraVertexUserData.x ) );
}
]]

return kernel
