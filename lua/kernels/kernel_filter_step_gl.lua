-- Two thresholds on the red channel: below lowerThreshold transparent, from it lowerColor, from higherThreshold higherColor.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "step"

kernel.uniformData =
{
	{ name = "lowerThreshold", default = 0.25, index = 0, type = "scalar" },
	{ name = "lowerColor", default = { 0.1, 0.5, 1, 1 }, index = 1, type = "vec4" },
	{ name = "higherThreshold", default = 0.5, index = 2, type = "scalar" },
	{ name = "higherColor", default = { 0, 0, 1, 1 }, index = 3, type = "vec4" },
}

kernel.fragment =
[[
uniform P_DEFAULT float u_UserData0; // lower threshold
uniform P_COLOR vec4 u_UserData1; // lower colour
uniform P_DEFAULT float u_UserData2; // higher threshold
uniform P_COLOR vec4 u_UserData3; // higher colour

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR float red = texture2D( u_FillSampler0, texCoord ).r;
	P_COLOR vec4 result = vec4( 0.0 );
	if ( red >= u_UserData2 ) { result = u_UserData3; }
	else if ( red >= u_UserData0 ) { result = u_UserData1; }
	return LumoraColorScale( vec4( result.rgb * result.a, result.a ) );
}
]]

return kernel
