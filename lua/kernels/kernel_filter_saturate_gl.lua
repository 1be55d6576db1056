-- Mixes from the luminance to the colour by intensity (above 1 saturates).

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "saturate"

kernel.vertexData =
{
	{ name = "intensity", default = 1, min = 0, max = 8, index = 0 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR float alpha = color.a;
	P_COLOR vec3 rgb = alpha > 0.0 ? color.rgb / alpha : vec3( 0.0 );
	rgb = mix( vec3( dot( rgb, vec3( 0.2125, 0.7154, 0.0721 ) ) ), rgb, LumoraVertexUserData.x );
	return LumoraColorScale( vec4( clamp( rgb, 0.0, 1.0 ) * alpha, alpha ) );
}
]]

return kernel
