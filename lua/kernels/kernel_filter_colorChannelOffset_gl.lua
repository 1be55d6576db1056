-- Red and blue read from positions shifted by the given texel offsets, in opposite directions.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "colorChannelOffset"

kernel.vertexData =
{
	{ name = "xTexels", default = 8, min = 0, max = 99999, index = 0 },
	{ name = "yTexels", default = 8, min = 0, max = 99999, index = 1 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 offset = LumoraVertexUserData.xy * u_TexelSize.xy;
	P_COLOR vec4 center = texture2D( u_FillSampler0, texCoord );
	P_COLOR float r = texture2D( u_FillSampler0, texCoord + offset ).r;
	P_COLOR float b = texture2D( u_FillSampler0, texCoord - offset ).b;
	return LumoraColorScale( vec4( min( r, center.a ), center.g, min( b, center.a ), center.a ) );
}
]]

return kernel
