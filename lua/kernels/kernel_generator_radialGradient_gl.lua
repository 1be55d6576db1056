-- A radial gradient: color1 within the inner radius of the centre, color2 beyond the outer radius; aspectRatio stretches it across.

local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "radialGradient"

kernel.uniformData =
{
	{ name = "aspectRatio", default = 1, index = 0, type = "scalar" },
	{ name = "center_and_radiuses", default = { 0.5, 0.5, 0.125, 0.25 }, index = 1, type = "vec4" },
	{ name = "color1", default = { 1, 0, 0, 1 }, index = 2, type = "vec4" },
	{ name = "color2", default = { 0, 0, 1, 1 }, index = 3, type = "vec4" },
}

kernel.vertex =
[[
uniform P_UV float u_UserData0; // aspect ratio
uniform P_UV vec4 u_UserData1; // center x, center y, inner radius, outer radius
uniform P_COLOR vec4 u_UserData2; // colour 1
uniform P_COLOR vec4 u_UserData3; // colour 2

varying P_UV vec2 v_GradientOffset;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	v_GradientOffset = ( LumoraTexCoord - u_UserData1.xy ) * vec2( u_UserData0, 1.0 );
	return position;
}
]]

kernel.fragment =
[[
uniform P_UV float u_UserData0; // aspect ratio
uniform P_UV vec4 u_UserData1; // center x, center y, inner radius, outer radius
uniform P_COLOR vec4 u_UserData2; // colour 1
uniform P_COLOR vec4 u_UserData3; // colour 2

varying P_UV vec2 v_GradientOffset;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV float inner = u_UserData1.z;
	P_UV float outer = max( u_UserData1.w, inner + 0.0001 );
	P_COLOR float t = clamp( ( length( v_GradientOffset ) - inner ) / ( outer - inner ), 0.0, 1.0 );
	P_COLOR vec4 color = mix( u_UserData2, u_UserData3, t );
	return LumoraColorScale( vec4( color.rgb * color.a, color.a ) );
}
]]

return kernel
