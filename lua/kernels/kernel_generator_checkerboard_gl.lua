-- A checkerboard of color1 and color2, xStep cells across and yStep cells down; color1 in the top-left cell.

local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "checkerboard"

kernel.uniformData =
{
	{ name = "color1", default = { 1, 0, 0, 1 }, index = 0, type = "vec4" },
	{ name = "color2", default = { 0, 0, 1, 1 }, index = 1, type = "vec4" },
	{ name = "xStep", default = 3, index = 2, type = "scalar" },
	{ name = "yStep", default = 3, index = 3, type = "scalar" },
}

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0; // colour 1
uniform P_COLOR vec4 u_UserData1; // colour 2
uniform P_UV float u_UserData2; // cells across
uniform P_UV float u_UserData3; // cells down

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 cell = floor( texCoord * vec2( u_UserData2, u_UserData3 ) );
	P_COLOR vec4 color = mod( cell.x + cell.y, 2.0 ) < 0.5 ? u_UserData0 : u_UserData1;
	return LumoraColorScale( vec4( color.rgb * color.a, color.a ) );
}
]]

return kernel
