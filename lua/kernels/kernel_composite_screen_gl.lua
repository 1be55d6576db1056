-- Screen.

local kernel = {}

kernel.language = "glsl"
kernel.category = "composite"
kernel.name = "screen"

kernel.vertexData =
{
	{ name = "alpha", default = 1, min = 0, max = 1, index = 0 },
}

kernel.fragment =
[[
// base = the first texture, blend = the second, both as straight colours.
P_COLOR vec3 Blend( P_COLOR vec3 base, P_COLOR vec3 blend )
{
	return 1.0 - ( 1.0 - base ) * ( 1.0 - blend );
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
