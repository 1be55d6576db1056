-- Wipes the image away clockwise around center as progress goes from 0 to 1, starting at axisOrientation (in turns), with a soft edge of smoothness.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "radialWipe"

kernel.uniformData =
{
	{ name = "center", default = { 0.5, 0.5 }, index = 0, type = "vec2" },
	{ name = "progress", default = 0, index = 1, type = "scalar" },
	{ name = "axisOrientation", default = 0, index = 2, type = "scalar" },
	{ name = "smoothness", default = 0, index = 3, type = "scalar" },
}

kernel.vertex =
[[
uniform P_UV vec2 u_UserData0; // center
uniform P_DEFAULT float u_UserData1; // progress
uniform P_DEFAULT float u_UserData2; // axis orientation (turns)
uniform P_DEFAULT float u_UserData3; // smoothness

varying P_UV vec2 v_WipeOffset;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	v_WipeOffset = LumoraTexCoord - u_UserData0;
	return position;
}
]]

kernel.fragment =
[[
uniform P_UV vec2 u_UserData0; // center
uniform P_DEFAULT float u_UserData1; // progress
uniform P_DEFAULT float u_UserData2; // axis orientation (turns)
uniform P_DEFAULT float u_UserData3; // smoothness

varying P_UV vec2 v_WipeOffset;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float turn = atan( v_WipeOffset.y, v_WipeOffset.x ) / 6.28318531;
	P_DEFAULT float position = fract( turn - u_UserData2 );
	P_DEFAULT float smoothness = max( u_UserData3, 0.0 );
	P_DEFAULT float edge = u_UserData1 * ( 1.0 + smoothness );
	P_COLOR float shown = clamp( ( position + smoothness - edge ) / max( smoothness, 0.0001 ), 0.0, 1.0 );
	return LumoraColorScale( texture2D( u_FillSampler0, texCoord ) * shown );
}
]]

return kernel
