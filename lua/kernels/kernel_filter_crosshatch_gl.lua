-- Diagonal hatching that gets denser where the colour is darker; grain widens the spacing.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "crosshatch"

kernel.vertexData =
{
	{ name = "grain", default = 0, min = 0, max = 1, index = 0 },
}

kernel.vertex =
[[
varying P_UV float v_HatchSpacing;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	v_HatchSpacing = 0.03 + 0.07 * clamp( LumoraVertexUserData.x, 0.0, 1.0 );
	return position;
}
]]

kernel.fragment =
[[
varying P_UV float v_HatchSpacing;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR float lum = color.a > 0.0 ? dot( color.rgb / color.a, vec3( 0.2125, 0.7154, 0.0721 ) ) : 0.0;
	P_UV float s = v_HatchSpacing;
	P_UV float width = s * 0.2;
	P_UV float sum = texCoord.x + texCoord.y;
	P_UV float difference = texCoord.x - texCoord.y;
	P_COLOR float ink = 1.0;
	if ( lum < 1.0 && mod( sum, s ) <= width ) { ink = 0.0; }
	if ( lum < 0.75 && mod( difference, s ) <= width ) { ink = 0.0; }
	if ( lum < 0.5 && mod( sum - 0.5 * s, s ) <= width ) { ink = 0.0; }
	if ( lum < 0.3 && mod( difference - 0.5 * s, s ) <= width ) { ink = 0.0; }
	return LumoraColorScale( vec4( vec3( ink ), 1.0 ) * color.a );
}
]]

return kernel
