-- An otherwise static scene with one line whose stroke's filter reads the time: the scene
-- keeps redrawing, so later frames show later times.
display.setDefault( "background", 0, 0, 0 )

graphics.defineEffect( {
	category = "filter",
	name = "clock",
	fragment = [[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	return vec4( fract( LumoraTotalTime ), 0.0, 0.0, 1.0 );
}
]],
} )

local line = display.newLine( 110, 240, 210, 240 )
line.strokeWidth = 20
line.stroke.effect = "filter.custom.clock"
