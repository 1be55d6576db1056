-- Black and white diagonal dashes, 6 screen pixels each, marching with time.

local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "marchingAnts"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.timeTransform = { func = "modulo", range = 0.75 }

kernel.vertex =
[[
varying P_DEFAULT float v_AntsPhase;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	// One dash pair (12 pixels) per period of the time transform.
	v_AntsPhase = LumoraTotalTime / 0.75;
	return position;
}
]]

kernel.fragment =
[[
varying P_DEFAULT float v_AntsPhase;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float d = ( gl_FragCoord.x + gl_FragCoord.y ) / 12.0 - v_AntsPhase;
	P_COLOR float white = step( 0.5, fract( d ) );
	return LumoraColorScale( vec4( vec3( white ), 1.0 ) );
}
]]

return kernel
