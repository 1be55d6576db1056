-- Lights the first texture with one point light, the second texture being its normal map, with distance attenuation and ambient light.

local kernel = {}

kernel.language = "glsl"
kernel.category = "composite"
kernel.name = "normalMapWith1PointLight"

kernel.uniformData =
{
	{ name = "pointLightColor", default = { 1, 1, 1, 1 }, index = 0, type = "vec4" },
	{ name = "pointLightPos", default = { 1, 0, 0 }, index = 1, type = "vec3" },
	{ name = "ambientLightIntensity", default = 0, index = 2, type = "scalar" },
	{ name = "attenuationFactors", default = { 0.4, 3, 20 }, index = 3, type = "vec3" },
}

kernel.vertex =
[[
uniform P_COLOR vec4 u_UserData0; // light colour
uniform P_POSITION vec3 u_UserData1; // light position (texture coordinates, z above the surface)
uniform P_COLOR float u_UserData2; // ambient intensity
uniform P_DEFAULT vec3 u_UserData3; // attenuation: constant, linear, quadratic

varying P_POSITION vec3 v_ToLight;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	v_ToLight = u_UserData1 - vec3( LumoraTexCoord, 0.0 );
	return position;
}
]]

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0; // light colour
uniform P_POSITION vec3 u_UserData1; // light position (texture coordinates, z above the surface)
uniform P_COLOR float u_UserData2; // ambient intensity
uniform P_DEFAULT vec3 u_UserData3; // attenuation: constant, linear, quadratic

varying P_POSITION vec3 v_ToLight;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_NORMAL vec3 normal = texture2D( u_FillSampler1, texCoord ).rgb * 2.0 - 1.0;
	normal /= max( length( normal ), 0.0001 );
	P_POSITION float d = length( v_ToLight );
	P_NORMAL vec3 toLight = v_ToLight / max( d, 0.0001 );
	P_DEFAULT float attenuation = 1.0 / max( u_UserData3.x + u_UserData3.y * d + u_UserData3.z * d * d, 0.0001 );
	P_COLOR float diffuse = max( dot( normal, toLight ), 0.0 ) * attenuation;
	P_COLOR vec3 light = u_UserData0.rgb * u_UserData0.a * diffuse + u_UserData2;
	return LumoraColorScale( vec4( clamp( color.rgb * light, 0.0, 1.0 ), color.a ) );
}
]]

return kernel
