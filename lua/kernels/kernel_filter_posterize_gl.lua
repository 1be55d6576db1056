-- Quantises each colour channel to colorsPerChannel levels.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "posterize"

kernel.vertexData =
{
	{ name = "colorsPerChannel", default = 4, min = 2, max = 99999, index = 0 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR float alpha = color.a;
	P_COLOR vec3 rgb = alpha > 0.0 ? color.rgb / alpha : vec3( 0.0 );
	P_DEFAULT float levels = max( LumoraVertexUserData.x, 2.0 );
	P_DEFAULT vec3 steps = floor( rgb * levels );
	rgb = min( steps / ( levels - 1.0 ), 1.0 );
	return LumoraColorScale( vec4( clamp( rgb, 0.0, 1.0 ) * alpha, alpha ) );
}
]]

return kernel
