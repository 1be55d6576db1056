-- A cubic polynomial per colour channel: row n of the matrix holds the coefficients of 1, x, x^2 and x^3 for red, green and blue (the fourth row is not used).

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "colorPolynomial"

kernel.uniformData =
{
	{ name = "coefficients", default = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }, index = 0, type = "mat4" },
}

kernel.fragment =
[[
uniform P_DEFAULT mat4 u_UserData0; // coefficients

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec3 x = color.a > 0.0 ? color.rgb / color.a : vec3( 0.0 );
	P_COLOR vec3 rgb = vec3(
		dot( u_UserData0[0], vec4( 1.0, x.r, x.r * x.r, x.r * x.r * x.r ) ),
		dot( u_UserData0[1], vec4( 1.0, x.g, x.g * x.g, x.g * x.g * x.g ) ),
		dot( u_UserData0[2], vec4( 1.0, x.b, x.b * x.b, x.b * x.b * x.b ) ) );
	return LumoraColorScale( vec4( clamp( rgb, 0.0, 1.0 ) * color.a, color.a ) );
}
]]

return kernel
