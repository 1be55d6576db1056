-- An elliptical opening around center: aperture 0 shows everything, 1 closes it; aspectRatio stretches it, smoothness softens its edge.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "iris"

kernel.uniformData =
{
	{ name = "center", default = { 0.5, 0.5 }, index = 0, type = "vec2" },
	{ name = "aperture", default = 0, index = 1, type = "scalar" },
	{ name = "aspectRatio", default = 1, index = 2, type = "scalar" },
	{ name = "smoothness", default = 0, index = 3, type = "scalar" },
}

kernel.vertex =
[[
uniform P_UV vec2 u_UserData0; // center
uniform P_DEFAULT float u_UserData1; // aperture
uniform P_DEFAULT float u_UserData2; // aspect ratio
uniform P_DEFAULT float u_UserData3; // smoothness

varying P_UV vec2 v_IrisOffset;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	v_IrisOffset = ( LumoraTexCoord - u_UserData0 ) * vec2( u_UserData2, 1.0 );
	return position;
}
]]

kernel.fragment =
[[
uniform P_UV vec2 u_UserData0; // center
uniform P_DEFAULT float u_UserData1; // aperture
uniform P_DEFAULT float u_UserData2; // aspect ratio
uniform P_DEFAULT float u_UserData3; // smoothness

varying P_UV vec2 v_IrisOffset;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	// The radius that reaches the farthest corner when fully open.
	P_UV vec2 farthest = max( u_UserData0, 1.0 - u_UserData0 ) * vec2( u_UserData2, 1.0 );
	P_UV float radius = ( 1.0 - clamp( u_UserData1, 0.0, 1.0 ) ) * length( farthest );
	P_UV float edge = max( u_UserData3, 0.0 ) * length( farthest );
	P_UV float d = length( v_IrisOffset );
	P_COLOR float open = clamp( ( radius - d ) / max( edge, 0.0001 ), 0.0, 1.0 );
	if ( u_UserData1 <= 0.0 ) { open = 1.0; }
	return LumoraColorScale( texture2D( u_FillSampler0, texCoord ) * open );
}
]]

return kernel
