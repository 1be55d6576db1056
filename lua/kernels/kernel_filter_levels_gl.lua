-- Levels: the black and white points stretched to 0 and 1, then the gamma.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "levels"

kernel.vertexData =
{
	{ name = "white", default = 0.8431372549, min = 0, max = 255, index = 0 },
	{ name = "black", default = 0.5647058824, min = 0, max = 255, index = 1 },
	{ name = "gamma", default = 1.06, min = 0, max = 1, index = 2 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR float alpha = color.a;
	P_COLOR vec3 rgb = alpha > 0.0 ? color.rgb / alpha : vec3( 0.0 );
	P_COLOR float range = max( LumoraVertexUserData.x - LumoraVertexUserData.y, 0.0001 );
	rgb = clamp( ( rgb - LumoraVertexUserData.y ) / range, 0.0, 1.0 );
	rgb = pow( rgb, vec3( 1.0 / max( LumoraVertexUserData.z, 0.0001 ) ) );
	return LumoraColorScale( vec4( clamp( rgb, 0.0, 1.0 ) * alpha, alpha ) );
}
]]

return kernel
