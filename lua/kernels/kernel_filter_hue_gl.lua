-- Rotates the hue by angle degrees (needs high-precision fragment shaders; otherwise draws the texture).

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "hue"

kernel.vertexData =
{
	{ name = "angle", default = 0, min = 0, max = 360, index = 0 },
}

kernel.fragment =
[[
#if FRAGMENT_SHADER_SUPPORTS_HIGHP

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
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
#if FRAGMENT_SHADER_SUPPORTS_HIGHP
	P_COLOR vec3 hsv = RgbToHsv( color.a > 0.0 ? color.rgb / color.a : vec3( 0.0 ) );
	hsv.x = fract( hsv.x + LumoraVertexUserData.x / 360.0 );
	color.rgb = clamp( HsvToRgb( hsv ), 0.0, 1.0 ) * color.a;
#endif
	return LumoraColorScale( color );
}
]]

return kernel
