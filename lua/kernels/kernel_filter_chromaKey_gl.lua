-- Keys out the colours near a key colour (distance in the CrCb plane), with sensitivity and smoothing.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "chromaKey"

kernel.uniformData =
{
	{ name = "sensitivity", default = 0.4, index = 0, type = "scalar" },
	{ name = "smoothing", default = 0.1, index = 1, type = "scalar" },
	{ name = "color", default = { 1, 1, 1, 1 }, index = 2, type = "vec4" },
}

kernel.fragment =
[[
uniform P_DEFAULT float u_UserData0; // sensitivity
uniform P_DEFAULT float u_UserData1; // smoothing
uniform P_COLOR vec4 u_UserData2; // key colour

P_COLOR vec2 ChromaOf( P_COLOR vec3 c )
{
	P_COLOR float y = dot( c, vec3( 0.2989, 0.5866, 0.1145 ) );
	return vec2( 0.7132 * ( c.r - y ), 0.5647 * ( c.b - y ) );
}

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec3 rgb = color.a > 0.0 ? color.rgb / color.a : vec3( 0.0 );
	P_DEFAULT float distance = length( ChromaOf( rgb ) - ChromaOf( u_UserData2.rgb ) );
	P_DEFAULT float keep = smoothstep( u_UserData0, u_UserData0 + max( u_UserData1, 0.0001 ), distance );
	return LumoraColorScale( color * keep );
}
]]

return kernel
