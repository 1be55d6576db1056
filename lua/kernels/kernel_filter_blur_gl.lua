-- A fixed 3 x 3 weighted blur whose samples lie 2.5 texels apart.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "blur"

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 d = 2.5 * u_TexelSize.xy;
	P_COLOR vec4 sum = texture2D( u_FillSampler0, texCoord ) * 0.25;
	sum += texture2D( u_FillSampler0, texCoord + vec2( -d.x, 0.0 ) ) * 0.125;
	sum += texture2D( u_FillSampler0, texCoord + vec2( d.x, 0.0 ) ) * 0.125;
	sum += texture2D( u_FillSampler0, texCoord + vec2( 0.0, -d.y ) ) * 0.125;
	sum += texture2D( u_FillSampler0, texCoord + vec2( 0.0, d.y ) ) * 0.125;
	sum += texture2D( u_FillSampler0, texCoord + vec2( -d.x, -d.y ) ) * 0.0625;
	sum += texture2D( u_FillSampler0, texCoord + vec2( d.x, -d.y ) ) * 0.0625;
	sum += texture2D( u_FillSampler0, texCoord + vec2( -d.x, d.y ) ) * 0.0625;
	sum += texture2D( u_FillSampler0, texCoord + vec2( d.x, d.y ) ) * 0.0625;
	return LumoraColorScale( sum );
}
]]

return kernel
