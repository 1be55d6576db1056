-- Frosted glass: lookups moved along a surface normal made of value noise (scale sets the size of the grains).

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "frostedGlass"
kernel.isTimeDependent = true
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{ name = "scale", default = 64, min = 1, max = 99999, index = 0 },
}

kernel.fragment =
[[
P_RANDOM float Noise( P_RANDOM vec2 p )
{
	P_RANDOM vec2 i = floor( p );
	P_RANDOM vec2 f = fract( p );
	f = f * f * ( 3.0 - 2.0 * f );
	P_RANDOM float a = fract( sin( dot( i, vec2( 12.9898, 78.233 ) ) ) * 43758.5453 );
	P_RANDOM float b = fract( sin( dot( i + vec2( 1.0, 0.0 ), vec2( 12.9898, 78.233 ) ) ) * 43758.5453 );
	P_RANDOM float c = fract( sin( dot( i + vec2( 0.0, 1.0 ), vec2( 12.9898, 78.233 ) ) ) * 43758.5453 );
	P_RANDOM float d = fract( sin( dot( i + vec2( 1.0, 1.0 ), vec2( 12.9898, 78.233 ) ) ) * 43758.5453 );
	return mix( mix( a, b, f.x ), mix( c, d, f.x ), f.y );
}

P_COLOR vec4 FragmentKernel( P_RANDOM vec2 texCoord )
{
	P_RANDOM vec2 p = texCoord * LumoraVertexUserData.x;
	P_RANDOM vec2 normal = vec2( Noise( p ), Noise( p + vec2( 37.0, 17.0 ) ) ) * 2.0 - 1.0;
	P_RANDOM vec2 offset = normal * 0.02;
	return LumoraColorScale( texture2D( u_FillSampler0, texCoord + offset ) );
}
]]

return kernel
