-- Shell transforms rewrite the sources of the effects that name them. Rectangle 1's kernel
-- needs a macro that only its transform puts into the shell, and the transform's replace rule
-- swaps red and blue of the shell's result. Rectangle 2's transform replaces a text with one
-- that contains it again: the loop limit ends it with an error directive, so that effect
-- does not compile and its rectangle draws with the default program (its fill colour).
display.setDefault( "background", 0, 0, 0 )

local function filter( name, transform, fragment )
	return graphics.defineEffect( { category = "filter", name = name, shellTransform = transform, fragment = fragment } )
end

local plain = [[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	return vec4( 1.0, 1.0, 0.0, 1.0 );
}
]]

-- Refused definitions answer false.
print( "no table", graphics.defineShellTransform() )
print( "no name", graphics.defineShellTransform( { fragmentSource = {} } ) )
print( "name not a string", graphics.defineShellTransform( { name = 3 } ) )

-- Effects naming a transform when none is registered, or with a key of the wrong type, are
-- built without one (after the error).
filter( "early", "tweak", plain )
local early = display.newRect( 40, 440, 20, 20 )
early.fill.effect = "filter.custom.early"
filter( "badkey", 5, plain )
local badkey = display.newRect( 80, 440, 20, 20 )
badkey.fill.effect = "filter.custom.badkey"

print( "tweak", graphics.defineShellTransform( {
	name = "tweak",
	fragmentSource = {
		findAndInsertAfter = {
			-- Priority 1 runs first and makes the text that the priority 2 rule looks for.
			[ "#define SHELL_GREEN 0.4\n" ] = { value = "#undef SHELL_GREEN\n#define SHELL_GREEN 0.8\n", priority = 2 },
			[ "#define LumoraTotalTime u_TotalTime\n" ] = { value = "#define SHELL_GREEN 0.4\n", priority = 1 },
			-- Rules whose value is not text are dropped.
			[ "void main()" ] = { value = {} },
		},
		findAndReplace = { [ "gl_FragColor = result;" ] = "gl_FragColor = result.bgra;" },
	},
	-- Not a source name: never applies.
	vertexShader = { findAndReplace = { [ "gl_Position" ] = "broken" } },
} ) )
print( "loops", graphics.defineShellTransform( {
	name = "loops",
	fragmentSource = { findAndReplace = { [ "gl_FragColor = result;" ] = "gl_FragColor = result; gl_FragColor = result;" } },
} ) )

print( "shelled", filter( "shelled", "tweak", [[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	return vec4( 1.0, SHELL_GREEN, 0.0, 1.0 );
}
]] ) )
print( "looping", filter( "looping", "loops", [[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	return vec4( 0.0, 0.0, 1.0, 1.0 );
}
]] ) )
filter( "unknown", "nosuch", plain )

local shelled = display.newRect( 160, 100, 100, 100 )
shelled:setFillColor( 0, 1, 0 )
shelled.fill.effect = "filter.custom.shelled"

local looping = display.newRect( 160, 300, 100, 100 )
looping:setFillColor( 1, 0, 1 )
looping.fill.effect = "filter.custom.looping"

local unknown = display.newRect( 120, 440, 20, 20 )
unknown.fill.effect = "filter.custom.unknown"
