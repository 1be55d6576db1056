-- Moves the vertices up and down: sin(3 x time + u) x amplitude x v.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "wobble"

kernel.timeTransform = { func = "modulo", range = 2 / 3 * math.pi }

kernel.vertexData =
{
	{ name = "amplitude", default = 10, index = 0 },
}

kernel.vertex =
[[
P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	P_POSITION vec2 uv = LumoraTexCoord;
	position.y += sin( 3.0 * LumoraTotalTime + uv.x ) * LumoraVertexUserData.x * uv.y;
	return position;
}
]]

return kernel
