-- Colour: the blend's hue and saturation with the base's luminosity.

local kernel = {}

kernel.language = "glsl"
kernel.category = "composite"
kernel.name = "color"

kernel.vertexData =
{
	{ name = "alpha", default = 1, min = 0, max = 1, index = 0 },
}

kernel.fragment =
[[
P_COLOR float Lum( P_COLOR vec3 c )
{
	return dot( c, vec3( 0.3, 0.59, 0.11 ) );
}

P_COLOR vec3 ClipColor( P_COLOR vec3 c )
{
	P_COLOR float l = Lum( c );
	P_COLOR float n = min( c.r, min( c.g, c.b ) );
	P_COLOR float x = max( c.r, max( c.g, c.b ) );
	if ( n < 0.0 ) { c = l + ( c - l ) * l / max( l - n, 0.0001 ); }
	if ( x > 1.0 ) { c = l + ( c - l ) * ( 1.0 - l ) / max( x - l, 0.0001 ); }
	return c;
}

P_COLOR vec3 SetLum( P_COLOR vec3 c, P_COLOR float l )
{
	return ClipColor( c + ( l - Lum( c ) ) );
}

P_COLOR float Sat( P_COLOR vec3 c )
{
	return max( c.r, max( c.g, c.b ) ) - min( c.r, min( c.g, c.b ) );
}

// The colour with its smallest channel at 0, its largest at s and the middle one scaled alike.
P_COLOR vec3 SetSat( P_COLOR vec3 c, P_COLOR float s )
{
	P_COLOR float n = min( c.r, min( c.g, c.b ) );
	P_COLOR float range = max( c.r, max( c.g, c.b ) ) - n;
	return range > 0.0 ? ( c - n ) * s / range : vec3( 0.0 );
}

// base = the first texture, blend = the second, both as straight colours.
P_COLOR vec3 Blend( P_COLOR vec3 base, P_COLOR vec3 blend )
{
	return SetLum( blend, Lum( base ) );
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
