-- Radial blur towards the point (u, v); intensity sets the length of the streaks.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "zoomBlur"

kernel.vertexData =
{
	{ name = "u", default = 0.5, min = 0, max = 1, index = 0 },
	{ name = "v", default = 0.5, min = 0, max = 1, index = 1 },
	{ name = "intensity", default = 0.5, min = 0, max = 1, index = 2 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 toward = ( LumoraVertexUserData.xy - texCoord ) * LumoraVertexUserData.z * 0.25;
	P_COLOR vec4 sum = vec4( 0.0 );
	for ( int i = 0; i < 16; i++ )
	{
		sum += texture2D( u_FillSampler0, texCoord + toward * ( float( i ) / 15.0 ) );
	}
	return LumoraColorScale( sum / 16.0 );
}
]]

return kernel
