-- Radial distortion around the centre: the distance from the centre raised to the power intensity.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "bulge"

kernel.vertexData =
{
	{ name = "intensity", default = 1, min = 0, max = 1, index = 0 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 offset = texCoord - 0.5;
	P_UV float radius = length( offset ) * 2.0;
	if ( radius > 0.0001 )
	{
		offset *= pow( radius, LumoraVertexUserData.x ) / radius;
	}
	return LumoraColorScale( texture2D( u_FillSampler0, offset + 0.5 ) );
}
]]

return kernel
