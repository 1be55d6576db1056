-- Grey relief: the difference of the two diagonal neighbours, scaled by intensity x 5, around mid grey.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "emboss"

kernel.vertexData =
{
	{ name = "intensity", default = 1, min = 0, max = 4, index = 0 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec4 before = texture2D( u_FillSampler0, texCoord - u_TexelSize.xy );
	P_COLOR vec4 after = texture2D( u_FillSampler0, texCoord + u_TexelSize.xy );
	P_COLOR float relief = dot( before.rgb - after.rgb, vec3( 0.2125, 0.7154, 0.0721 ) ) * LumoraVertexUserData.x * 5.0;
	P_COLOR float grey = clamp( 0.5 + relief, 0.0, 1.0 );
	return LumoraColorScale( vec4( vec3( grey ), 1.0 ) * color.a );
}
]]

return kernel
