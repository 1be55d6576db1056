-- Voronoi cells around jittered points of a numTiles grid; each pixel takes the colour at its cell's point.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "crystallize"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{ name = "numTiles", default = 16, min = 2, max = 99999, index = 0 },
}

kernel.fragment =
[[
P_RANDOM vec2 Jitter( P_RANDOM vec2 cell )
{
	return fract( sin( vec2( dot( cell, vec2( 127.1, 311.7 ) ), dot( cell, vec2( 269.5, 183.3 ) ) ) ) * 43758.5453 );
}

P_COLOR vec4 FragmentKernel( P_RANDOM vec2 texCoord )
{
	P_RANDOM float tiles = max( LumoraVertexUserData.x, 1.0 );
	P_RANDOM vec2 p = texCoord * tiles;
	P_RANDOM vec2 cell = floor( p );
	P_RANDOM vec2 best = cell + 0.5;
	P_RANDOM float bestDistance = 100.0;
	for ( int j = -1; j <= 1; j++ )
	{
		for ( int i = -1; i <= 1; i++ )
		{
			P_RANDOM vec2 neighbour = cell + vec2( float( i ), float( j ) );
			P_RANDOM vec2 point = neighbour + 0.15 + 0.7 * Jitter( neighbour );
			P_RANDOM float d = distance( p, point );
			if ( d < bestDistance )
			{
				bestDistance = d;
				best = point;
			}
		}
	}
	return LumoraColorScale( texture2D( u_FillSampler0, clamp( best / tiles, 0.0, 1.0 ) ) );
}
]]

return kernel
