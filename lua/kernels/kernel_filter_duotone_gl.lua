-- Maps the luminance onto a gradient from darkColor to lightColor.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "duotone"

kernel.uniformData =
{
	{ name = "darkColor", default = { 0, 0, 0.5, 1 }, index = 0, type = "vec4" },
	{ name = "lightColor", default = { 1, 0, 0, 1 }, index = 1, type = "vec4" },
}

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0; // dark colour
uniform P_COLOR vec4 u_UserData1; // light colour

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR float lum = color.a > 0.0 ? dot( color.rgb / color.a, vec3( 0.2125, 0.7154, 0.0721 ) ) : 0.0;
	P_COLOR vec4 tone = mix( u_UserData0, u_UserData1, lum );
	return LumoraColorScale( vec4( tone.rgb * tone.a, tone.a ) * color.a );
}
]]

return kernel
