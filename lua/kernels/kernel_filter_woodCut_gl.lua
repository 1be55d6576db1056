-- Black-and-white cut: white where the image is light, black where it is dark or where the squared neighbour differences, scaled by intensity, show an edge.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "woodCut"

kernel.vertexData =
{
	{ name = "intensity", default = 0.5, min = 0, max = 1, index = 0 },
}

kernel.vertex =
[[
varying P_UV vec2 v_CutStep;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	v_CutStep = u_TexelSize.xy;
	return position;
}
]]

kernel.fragment =
[[
varying P_UV vec2 v_CutStep;

P_COLOR float LumAt( P_UV vec2 p )
{
	return dot( texture2D( u_FillSampler0, p ).rgb, vec3( 0.2125, 0.7154, 0.0721 ) );
}

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 color = texture2D( u_FillSampler0, texCoord );
	P_COLOR float dx = LumAt( texCoord + vec2( v_CutStep.x, 0.0 ) ) - LumAt( texCoord - vec2( v_CutStep.x, 0.0 ) );
	P_COLOR float dy = LumAt( texCoord + vec2( 0.0, v_CutStep.y ) ) - LumAt( texCoord - vec2( 0.0, v_CutStep.y ) );
	P_COLOR float edge = ( dx * dx + dy * dy ) * LumoraVertexUserData.x * 16.0;
	P_COLOR float lum = color.a > 0.0 ? dot( color.rgb / color.a, vec3( 0.2125, 0.7154, 0.0721 ) ) : 0.0;
	P_COLOR float white = step( 0.5, lum ) * step( edge, 0.1 );
	return LumoraColorScale( vec4( vec3( white ), 1.0 ) * color.a );
}
]]

return kernel
