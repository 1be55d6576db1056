-- An otherwise static scene with one rectangle whose filter reads the time: the scene keeps
-- redrawing, so later frames show later times.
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

local rect = display.newRect( 160, 240, 100, 100 )
rect.fill.effect = "filter.custom.clock"
