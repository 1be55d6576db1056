-- Stripes across the given angle: the four periods are on, off, on, off lengths in screen pixels; translation moves them along.

local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "stripes"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.uniformData =
{
	{ name = "periods", default = { 1, 1, 1, 1 }, index = 0, type = "vec4" },
	{ name = "angle", default = 0, index = 1, type = "scalar" },
	{ name = "translation", default = 0, index = 2, type = "scalar" },
}

kernel.vertex =
[[
uniform P_DEFAULT vec4 u_UserData0; // on, off, on, off lengths in screen pixels
uniform P_DEFAULT float u_UserData1; // angle in degrees
uniform P_DEFAULT float u_UserData2; // translation in screen pixels

varying P_DEFAULT vec2 v_StripeAxis;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	P_DEFAULT float radians = u_UserData1 * 0.0174532925;
	v_StripeAxis = vec2( cos( radians ), sin( radians ) );
	return position;
}
]]

kernel.fragment =
[[
uniform P_DEFAULT vec4 u_UserData0; // on, off, on, off lengths in screen pixels
uniform P_DEFAULT float u_UserData1; // angle in degrees
uniform P_DEFAULT float u_UserData2; // translation in screen pixels

varying P_DEFAULT vec2 v_StripeAxis;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT vec4 periods = max( u_UserData0, vec4( 0.0 ) );
	P_DEFAULT float total = periods.x + periods.y + periods.z + periods.w;
	if ( total <= 0.0 ) { return vec4( 0.0 ); }
	P_DEFAULT float d = mod( dot( gl_FragCoord.xy, v_StripeAxis ) + u_UserData2, total );
	P_COLOR float on = 1.0 - step( periods.x, d );
	P_DEFAULT float second = periods.x + periods.y;
	on += step( second, d ) * ( 1.0 - step( second + periods.z, d ) );
	return LumoraColorScale( vec4( on ) );
}
]]

return kernel
