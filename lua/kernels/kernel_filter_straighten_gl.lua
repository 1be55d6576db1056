-- Rotates the image by angle degrees about its centre, for an image of width by height (so that it is not sheared).

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "straighten"

kernel.vertexData =
{
	{ name = "width", default = 1, min = 1, max = 99999, index = 0 },
	{ name = "height", default = 1, min = 1, max = 99999, index = 1 },
	{ name = "angle", default = 0, min = 0, max = 360, index = 2 },
}

kernel.vertex =
[[
varying P_DEFAULT vec2 v_StraightenRotation;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	P_DEFAULT float radians = LumoraVertexUserData.z * 0.0174532925;
	v_StraightenRotation = vec2( cos( radians ), sin( radians ) );
	return position;
}
]]

kernel.fragment =
[[
varying P_DEFAULT vec2 v_StraightenRotation;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT vec2 size = max( LumoraVertexUserData.xy, vec2( 1.0 ) );
	P_DEFAULT vec2 p = ( texCoord - 0.5 ) * size;
	P_DEFAULT vec2 c = v_StraightenRotation;
	P_DEFAULT vec2 q = vec2( c.x * p.x + c.y * p.y, -c.y * p.x + c.x * p.y ) / size + 0.5;
	P_COLOR float inside = step( 0.0, q.x ) * step( q.x, 1.0 ) * step( 0.0, q.y ) * step( q.y, 1.0 );
	return LumoraColorScale( texture2D( u_FillSampler0, q ) * inside );
}
]]

return kernel
