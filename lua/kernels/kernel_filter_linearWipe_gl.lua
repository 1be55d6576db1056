-- Wipes the image away along direction as progress goes from 0 to 1, with a soft edge of smoothness.

local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "linearWipe"

kernel.uniformData =
{
	{ name = "direction", default = { 1, 0 }, index = 0, type = "vec2" },
	{ name = "smoothness", default = 0, index = 1, type = "scalar" },
	{ name = "progress", default = 0, index = 2, type = "scalar" },
}

kernel.vertex =
[[
uniform P_UV vec2 u_UserData0; // direction
uniform P_DEFAULT float u_UserData1; // smoothness
uniform P_DEFAULT float u_UserData2; // progress

varying P_UV float v_WipePosition;

P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	// Position along the direction, 0 where the wipe starts and 1 where it ends.
	P_UV vec2 direction = u_UserData0;
	P_UV float span = abs( direction.x ) + abs( direction.y );
	if ( span <= 0.0 ) { direction = vec2( 1.0, 0.0 ); span = 1.0; }
	v_WipePosition = dot( LumoraTexCoord - 0.5, direction ) / span + 0.5;
	return position;
}
]]

kernel.fragment =
[[
uniform P_UV vec2 u_UserData0; // direction
uniform P_DEFAULT float u_UserData1; // smoothness
uniform P_DEFAULT float u_UserData2; // progress

varying P_UV float v_WipePosition;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float smoothness = max( u_UserData1, 0.0 );
	P_DEFAULT float edge = u_UserData2 * ( 1.0 + smoothness );
	P_COLOR float shown = clamp( ( v_WipePosition + smoothness - edge ) / max( smoothness, 0.0001 ), 0.0, 1.0 );
	return LumoraColorScale( texture2D( u_FillSampler0, texCoord ) * shown );
}
]]

return kernel
