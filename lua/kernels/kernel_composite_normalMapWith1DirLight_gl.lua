-- Lights the first texture with one directional light, the second texture being its normal map, plus ambient light.

local kernel = {}

kernel.language = "glsl"
kernel.category = "composite"
kernel.name = "normalMapWith1DirLight"

kernel.uniformData =
{
	{ name = "dirLightColor", default = { 1, 1, 1, 1 }, index = 0, type = "vec4" },
	{ name = "dirLightDirection", default = { 1, 0, 0 }, index = 1, type = "vec3" },
	{ name = "ambientLightIntensity", default = 0, index = 2, type = "scalar" },
}

kernel.vertex =
[[
uniform P_COLOR vec4 u_UserData0; // light colour
uniform P_NORMAL vec3 u_UserData1; // light direction
uniform P_COLOR float u_UserData2; // ambient intensity

varying P_NORMAL vec3 v_LightDirection;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	P_NORMAL float size = max( length( u_UserData1 ), 0.0001 );
	v_LightDirection = u_UserData1 / size;
	return position;
}
]]

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0; // light colour
uniform P_NORMAL vec3 u_UserData1; // light direction
uniform P_COLOR float u_UserData2; // ambient intensity

varying P_NORMAL vec3 v_LightDirection;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_NORMAL vec3 normal = texture2D( u_FillSampler1, texCoord ).rgb * 2.0 - 1.0;
	normal /= max( length( normal ), 0.0001 );
	P_COLOR float diffuse = max( dot( normal, v_LightDirection ), 0.0 );
	P_COLOR vec3 light = u_UserData0.rgb * u_UserData0.a * diffuse + u_UserData2;
	return LumoraColorScale( vec4( clamp( color.rgb * light, 0.0, 1.0 ), color.a ) );
}
]]

return kernel
