-- Twists the image around its centre, most at the centre, by intensity.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "swirl"

kernel.vertexData =
{
	{ name = "intensity", default = 0, index = 0 },
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 offset = texCoord - 0.5;
	P_UV float falloff = max( 0.5 - length( offset ), 0.0 ) * 2.0;
	P_UV float angle = LumoraVertexUserData.x * falloff * falloff;
	P_UV float s = sin( angle );
	P_UV float c = cos( angle );
	offset = vec2( c * offset.x - s * offset.y, s * offset.x + c * offset.y );
	return LumoraColorScale( texture2D( u_FillSampler0, offset + 0.5 ) );
}
]]

return kernel
