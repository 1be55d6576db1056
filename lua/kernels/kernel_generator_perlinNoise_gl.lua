-- Gradient noise between color1 and color2; scale is the number of noise cells across.

local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "perlinNoise"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.uniformData =
{
	{ name = "color1", default = { 1, 0, 0, 1 }, index = 0, type = "vec4" },
	{ name = "color2", default = { 0, 0, 1, 1 }, index = 1, type = "vec4" },
	{ name = "scale", default = 8, index = 2, type = "scalar" },
}

kernel.vertex =
[[
uniform P_COLOR vec4 u_UserData0; // colour 1
uniform P_COLOR vec4 u_UserData1; // colour 2
uniform P_RANDOM float u_UserData2; // scale

varying P_RANDOM vec2 v_NoisePosition;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	v_NoisePosition = LumoraTexCoord * u_UserData2;
	return position;
}
]]

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0; // colour 1
uniform P_COLOR vec4 u_UserData1; // colour 2
uniform P_RANDOM float u_UserData2; // scale

varying P_RANDOM vec2 v_NoisePosition;

P_RANDOM vec2 Gradient( P_RANDOM vec2 cell )
{
	P_RANDOM float angle = fract( sin( dot( cell, vec2( 127.1, 311.7 ) ) ) * 43758.5453 ) * 6.28318531;
	return vec2( cos( angle ), sin( angle ) );
}

P_RANDOM float Perlin( P_RANDOM vec2 p )
{
	P_RANDOM vec2 i = floor( p );
	P_RANDOM vec2 f = p - i;
	P_RANDOM vec2 u = f * f * f * ( f * ( f * 6.0 - 15.0 ) + 10.0 );
	P_RANDOM float a = dot( Gradient( i ), f );
	P_RANDOM float b = dot( Gradient( i + vec2( 1.0, 0.0 ) ), f - vec2( 1.0, 0.0 ) );
	P_RANDOM float c = dot( Gradient( i + vec2( 0.0, 1.0 ) ), f - vec2( 0.0, 1.0 ) );
	P_RANDOM float d = dot( Gradient( i + vec2( 1.0, 1.0 ) ), f - vec2( 1.0, 1.0 ) );
	return mix( mix( a, b, u.x ), mix( c, d, u.x ), u.y );
}

P_COLOR vec4 FragmentKernel( P_RANDOM vec2 texCoord )
{
	P_COLOR float t = clamp( Perlin( v_NoisePosition ) * 0.7071 + 0.5, 0.0, 1.0 );
	P_COLOR vec4 color = mix( u_UserData0, u_UserData1, t );
	return LumoraColorScale( vec4( color.rgb * color.a, color.a ) );
}
]]

return kernel
