-- A 4 x 4 colour matrix (one row of four numbers per output channel) plus a bias, on the straight colour.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "colorMatrix"

kernel.uniformData =
{
	{ name = "coefficients", default = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }, index = 0, type = "mat4" },
	{ name = "bias", default = { 0, 0, 0, 0 }, index = 1, type = "vec4" },
}

kernel.fragment =
[[
uniform P_DEFAULT mat4 u_UserData0; // coefficients
uniform P_DEFAULT vec4 u_UserData1; // bias

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec4 straight = vec4( color.a > 0.0 ? color.rgb / color.a : vec3( 0.0 ), color.a );
	// The matrix's columns are the rows as written in Lua: a vector times the matrix dots
	// the colour with each of them.
	P_COLOR vec4 result = clamp( straight * u_UserData0 + u_UserData1, 0.0, 1.0 );
	return LumoraColorScale( vec4( result.rgb * result.a, result.a ) );
}
]]

return kernel
