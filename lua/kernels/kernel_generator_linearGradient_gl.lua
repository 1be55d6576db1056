-- A linear gradient from color1 at position1 to color2 at position2 (texture coordinates); constant beyond them.

local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "linearGradient"

kernel.uniformData =
{
	{ name = "color1", default = { 1, 0, 0, 1 }, index = 0, type = "vec4" },
	{ name = "position1", default = { 0, 0 }, index = 1, type = "vec2" },
	{ name = "color2", default = { 0, 0, 1, 1 }, index = 2, type = "vec4" },
	{ name = "position2", default = { 1, 1 }, index = 3, type = "vec2" },
}

kernel.vertex =
[[
uniform P_COLOR vec4 u_UserData0; // colour 1
uniform P_UV vec2 u_UserData1; // position 1
uniform P_COLOR vec4 u_UserData2; // colour 2
uniform P_UV vec2 u_UserData3; // position 2

varying P_UV float v_GradientPosition;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	// The projection onto the line from position 1 to position 2 varies linearly.
	P_UV vec2 axis = u_UserData3 - u_UserData1;
	P_UV float span = dot( axis, axis );
	v_GradientPosition = span > 0.0 ? dot( LumoraTexCoord - u_UserData1, axis ) / span : 0.0;
	return position;
}
]]

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0; // colour 1
uniform P_UV vec2 u_UserData1; // position 1
uniform P_COLOR vec4 u_UserData2; // colour 2
uniform P_UV vec2 u_UserData3; // position 2

varying P_UV float v_GradientPosition;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = mix( u_UserData0, u_UserData2, clamp( v_GradientPosition, 0.0, 1.0 ) );
	return LumoraColorScale( vec4( color.rgb * color.a, color.a ) );
}
]]

return kernel
