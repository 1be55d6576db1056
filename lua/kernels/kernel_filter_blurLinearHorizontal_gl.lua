-- Five-tap Gaussian blur along x with linear sampling.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "blurLinearHorizontal"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{ name = "offset1", default = 1.384615385, min = 0, max = 100, index = 0 },
	{ name = "offset2", default = 3.230769231, min = 0, max = 100, index = 1 },
}

kernel.fragment =
[[
// Five Gaussian taps read with three texture lookups per side pair: the linear filter mixes
// each pair of neighbouring texels at the offsets.
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 texelStep = vec2( u_TexelSize.x, 0.0 );
	P_UV vec2 d1 = LumoraVertexUserData.x * texelStep;
	P_UV vec2 d2 = LumoraVertexUserData.y * texelStep;
	P_COLOR vec4 sum = texture2D( u_FillSampler0, texCoord ) * 0.2270270270;
	sum += texture2D( u_FillSampler0, texCoord + d1 ) * 0.3162162162;
	sum += texture2D( u_FillSampler0, texCoord - d1 ) * 0.3162162162;
	sum += texture2D( u_FillSampler0, texCoord + d2 ) * 0.0702702703;
	sum += texture2D( u_FillSampler0, texCoord - d2 ) * 0.0702702703;
	return LumoraColorScale( sum );
}
]]

return kernel
