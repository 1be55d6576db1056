-- Unsharp mask on the luminance: the difference from the four neighbours' average, times (10 + 40 x sharpness) / 10, added to the colour.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "sharpenLuminance"

kernel.vertexData =
{
	{ name = "sharpness", default = 0, min = 0, max = 1, index = 0 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 d = u_TexelSize.xy;
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR float center = dot( color.rgb, vec3( 0.2125, 0.7154, 0.0721 ) );
	P_COLOR float around = dot( texture2D( u_FillSampler0, texCoord + vec2( d.x, 0.0 ) ).rgb
		+ texture2D( u_FillSampler0, texCoord - vec2( d.x, 0.0 ) ).rgb
		+ texture2D( u_FillSampler0, texCoord + vec2( 0.0, d.y ) ).rgb
		+ texture2D( u_FillSampler0, texCoord - vec2( 0.0, d.y ) ).rgb, vec3( 0.2125, 0.7154, 0.0721 ) ) * 0.25;
	P_DEFAULT float factor = ( 10.0 + 40.0 * LumoraVertexUserData.x ) * 0.1;
	color.rgb = clamp( color.rgb + ( center - around ) * factor, 0.0, color.a );
	return LumoraColorScale( color );
}
]]

return kernel
