-- The median of the 3 x 3 neighbourhood, per channel.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "median"

kernel.fragment =
[[
#define SORT2( a, b ) t = a; a = min( a, b ); b = max( t, b );
#define MIN3( a, b, c ) SORT2( a, b ) SORT2( a, c )
#define MAX3( a, b, c ) SORT2( b, c ) SORT2( a, c )
#define MINMAX3( a, b, c ) MAX3( a, b, c ) SORT2( a, b )
#define MINMAX4( a, b, c, d ) SORT2( a, b ) SORT2( c, d ) SORT2( a, c ) SORT2( b, d )
#define MINMAX5( a, b, c, d, e ) SORT2( a, b ) SORT2( c, d ) MIN3( a, c, e ) MAX3( b, d, e )
#define MINMAX6( a, b, c, d, e, f ) SORT2( a, d ) SORT2( b, e ) SORT2( c, f ) MIN3( a, b, c ) MAX3( d, e, f )

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 d = u_TexelSize.xy;
	P_COLOR vec4 v0 = texture2D( u_FillSampler0, texCoord + vec2( -d.x, -d.y ) );
	P_COLOR vec4 v1 = texture2D( u_FillSampler0, texCoord + vec2( 0.0, -d.y ) );
	P_COLOR vec4 v2 = texture2D( u_FillSampler0, texCoord + vec2( d.x, -d.y ) );
	P_COLOR vec4 v3 = texture2D( u_FillSampler0, texCoord + vec2( -d.x, 0.0 ) );
	P_COLOR vec4 v4 = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec4 v5 = texture2D( u_FillSampler0, texCoord + vec2( d.x, 0.0 ) );
	P_COLOR vec4 v6 = texture2D( u_FillSampler0, texCoord + vec2( -d.x, d.y ) );
	P_COLOR vec4 v7 = texture2D( u_FillSampler0, texCoord + vec2( 0.0, d.y ) );
	P_COLOR vec4 v8 = texture2D( u_FillSampler0, texCoord + vec2( d.x, d.y ) );
	P_COLOR vec4 t;
	// Each step drops the smallest and the largest of the values still in play.
	MINMAX6( v0, v1, v2, v3, v4, v5 )
	MINMAX5( v1, v2, v3, v4, v6 )
	MINMAX4( v2, v3, v4, v7 )
	MINMAX3( v3, v4, v8 )
	return LumoraColorScale( v4 );
}
]]

return kernel
