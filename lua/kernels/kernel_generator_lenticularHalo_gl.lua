-- A lens-flare halo: a rainbow ring around (posX, posY), its streaks varied by seed (needs high-precision fragment shaders; otherwise transparent).

local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "lenticularHalo"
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

P_DEFAULT vec3 RgbToHsv( P_DEFAULT vec3 c )
{
	P_DEFAULT float maxC = max( c.r, max( c.g, c.b ) );
	P_DEFAULT float minC = min( c.r, min( c.g, c.b ) );
	P_DEFAULT float delta = maxC - minC;
	P_DEFAULT float h = 0.0;
	if ( delta > 0.0 )
	{
		if ( maxC == c.r ) { h = mod( ( c.g - c.b ) / delta, 6.0 ); }
		else if ( maxC == c.g ) { h = ( c.b - c.r ) / delta + 2.0; }
		else { h = ( c.r - c.g ) / delta + 4.0; }
	}
	return vec3( h / 6.0, maxC > 0.0 ? delta / maxC : 0.0, maxC );
}

P_DEFAULT vec3 HsvToRgb( P_DEFAULT vec3 c )
{
	P_DEFAULT vec3 p = abs( fract( c.xxx + vec3( 1.0, 2.0 / 3.0, 1.0 / 3.0 ) ) * 6.0 - 3.0 );
	return c.z * mix( vec3( 1.0 ), clamp( p - 1.0, 0.0, 1.0 ), c.y );
}

#endif

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
#if FRAGMENT_SHADER_SUPPORTS_HIGHP
	P_RANDOM vec2 d = ( texCoord - LumoraVertexUserData.xy ) * vec2( LumoraVertexUserData.z, 1.0 );
	P_RANDOM float r = length( d );
	P_RANDOM float turn = atan( d.y, d.x ) / 6.28318531 + 0.5;
	P_RANDOM float seed = Hash( vec2( LumoraVertexUserData.w, 0.37 ) );
	P_RANDOM float ring = exp( -pow( ( r - 0.3 ) * 12.0, 2.0 ) );
	P_RANDOM float streaks = 0.6 + 0.4 * sin( turn * 6.28318531 * 9.0 + seed * 40.0 ) * sin( turn * 6.28318531 * 5.0 + seed * 17.0 );
	P_RANDOM float intensity = clamp( ring * streaks, 0.0, 1.0 );
	P_COLOR vec3 hue = HsvToRgb( vec3( fract( r * 3.0 + seed ), 0.6, 1.0 ) );
	return LumoraColorScale( vec4( hue * intensity, intensity ) );
#else
	return vec4( 0.0 );
#endif
}
]]

return kernel
