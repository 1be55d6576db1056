-- Full-range YCbCr to RGB: luma in the first texture's red channel, Cb and Cr in the second texture's red and green.

local kernel = {}

kernel.language = "glsl"
kernel.category = "composite"
kernel.name = "yuv420f"

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR float y = texture2D( u_FillSampler0, texCoord ).r;
	P_COLOR vec2 cbcr = texture2D( u_FillSampler1, texCoord ).rg - 0.5;
	P_COLOR vec3 rgb = vec3(
		y + 1.402 * cbcr.y,
		y - 0.344136 * cbcr.x - 0.714136 * cbcr.y,
		y + 1.772 * cbcr.x );
	return LumoraColorScale( vec4( clamp( rgb, 0.0, 1.0 ), 1.0 ) );
}
]]

return kernel
