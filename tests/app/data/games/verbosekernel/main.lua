-- With the compiler verbose, a kernel that does not compile prints the compiler's own
-- messages instead of the hint; its rectangle still draws with the default program.
print( "verbose before", display.getDefault( "isShaderCompilerVerbose" ) )
display.setDefault( "isShaderCompilerVerbose", true )
print( "verbose after", display.getDefault( "isShaderCompilerVerbose" ) )

graphics.defineEffect( {
	category = "filter",
	name = "broken",
	fragment = "P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord ) { return undefinedThing; }\n",
} )
local broken = display.newRect( 160, 240, 60, 60 )
broken:setFillColor( 1, 0, 1 )
broken.fill.effect = "filter.custom.broken"
