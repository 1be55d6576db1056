-- Square cells of numPixels, rotated by angle; each cell shows the image around its centre magnified by scale.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "opTile"

kernel.vertexData =
{
	{ name = "numPixels", default = 8, min = 0, max = 99999, index = 0 },
	{ name = "angle", default = 0, min = 0, max = 360, index = 1 },
	{ name = "scale", default = 2.8, min = 0, max = 99999, index = 2 },
}

kernel.vertex =
[[
varying P_DEFAULT vec2 v_TileRotation;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	P_DEFAULT float radians = LumoraVertexUserData.y * 0.0174532925;
	v_TileRotation = vec2( cos( radians ), sin( radians ) );
	return position;
}
]]

kernel.fragment =
[[
varying P_DEFAULT vec2 v_TileRotation;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float cellSize = max( LumoraVertexUserData.x, 1.0 );
	P_DEFAULT vec2 size = 1.0 / max( u_TexelSize.xy, vec2( 0.000001 ) );
	P_DEFAULT vec2 c = v_TileRotation;
	P_DEFAULT vec2 p = ( texCoord - 0.5 ) * size;
	P_DEFAULT vec2 rotated = vec2( c.x * p.x + c.y * p.y, -c.y * p.x + c.x * p.y ) / cellSize;
	P_DEFAULT vec2 center = floor( rotated ) + 0.5;
	P_DEFAULT vec2 local = center + ( rotated - center ) * LumoraVertexUserData.z;
	local *= cellSize;
	P_DEFAULT vec2 back = vec2( c.x * local.x - c.y * local.y, c.y * local.x + c.x * local.y );
	return LumoraColorScale( texture2D( u_FillSampler0, fract( back / size + 0.5 ) ) );
}
]]

return kernel
