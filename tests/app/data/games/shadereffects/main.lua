-- Custom filters on rectangles. Frame 1 shows them as defined; in frame 2's enterFrame
-- their parameters change from Lua, and frame 2 already draws the new values. A filter whose kernel does not
-- compile leaves its rectangle drawn with the default program.
display.setDefault( "background", 0, 0, 0 )

-- Moves the rectangle 20 to the right; red is the intensity uniform, green the fill's,
-- blue 0 on the left half of the texture and 1 on the right half.
print( "tint defined", graphics.defineEffect( {
	category = "filter",
	name = "tint",
	uniformData = { { name = "intensity", type = "scalar", index = 0, default = 1 } },
	vertex = [[
P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	return position + vec2( 20.0, 0.0 );
}
]],
	fragment = [[
uniform P_DEFAULT float u_UserData0;
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 c = LumoraColorScale( texture2D( u_FillSampler0, texCoord ) );
	return vec4( u_UserData0, c.g, step( 0.5, texCoord.x ), 1.0 );
}
]],
} ) )

-- Blue from a per-vertex parameter.
print( "level defined", graphics.defineEffect( {
	category = "filter",
	group = "test",
	name = "level",
	vertexData = { { name = "level", index = 0, default = 0.4 } },
	fragment = [[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	return vec4( 0.0, 0.0, LumoraVertexUserData.x, 1.0 );
}
]],
} ) )

print( "broken defined", graphics.defineEffect( {
	category = "filter",
	name = "broken",
	fragment = "P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord ) { return undefinedThing; }\n",
} ) )

local tinted = display.newRect( 160, 100, 100, 100 )
tinted:setFillColor( 0, 1, 0 )
tinted.fill.effect = "filter.custom.tint"
print( "intensity", tinted.fill.effect.intensity )

local leveled = display.newRect( 160, 250, 60, 60 )
leveled.fill.effect = "filter.test.level"
print( "level", string.format( "%.2f", leveled.fill.effect.level ) )

local broken = display.newRect( 160, 380, 60, 60 )
broken:setFillColor( 1, 0, 1 )
broken.fill.effect = "filter.custom.broken"
print( "broken effect set", broken.fill.effect ~= nil )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		tinted.fill.effect.intensity = 0.2
		leveled.fill.effect.level = 1
		print( "intensity", string.format( "%.2f", tinted.fill.effect.intensity ) )
		print( "level", string.format( "%.2f", leveled.fill.effect.level ) )
	end
end )
