-- Renderer hooks of a plug-in (the test copies the test plug-in into this game's plugins
-- directory): a state block carried to a shader uniform by a custom command, vertex
-- component writers, and a vertex extension that an effect reads. What the plug-in's
-- callbacks saw is printed; the frame shows their effect.
display.setDefault( "background", 0, 0, 0 )
local plugin = require( "plugin.sotest" )

print( "register", plugin.registerRenderHooks() )
print( "extension", plugin.registerExtension( "plugged" ) )

local function define( name, keys )
	keys.category, keys.name = "filter", name
	print( "define " .. name, graphics.defineEffect( keys ) )
end
define( "glowing", {
	vertexExtension = "plugged",
	vertex = [[
varying P_DEFAULT vec2 v_glow;
P_POSITION vec2 VertexKernel( P_POSITION vec2 position )
{
	v_glow = LumoraGlow;
	return position;
}
]],
	fragment = [[
varying P_DEFAULT vec2 v_glow;
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	return vec4( v_glow.x, v_glow.y, 0.0, 1.0 );
}
]],
} )
-- Red and green from the vertex colour, blue from the vertex's last user value.
define( "written", {
	dataType = "renderhooks",
	details = { hook = "writer" },
	fragment = [[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	return vec4( v_ColorScale.r, v_ColorScale.g, LumoraVertexUserData.w, 1.0 );
}
]],
} )
define( "tinted", {
	dataType = "renderhooks",
	details = { hook = "tint" },
	fragment = [[
uniform P_COLOR vec4 u_PluginTint;
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	return u_PluginTint;
}
]],
} )

local glowing = display.newRect( 60, 60, 60, 60 )
glowing.fillExtension = "plugged"
for i = 1, glowing.fillVertexCount do glowing.fillExtendedData.setAttributeValue( i, "glow", 1, 1 ) end
glowing.fill.effect = "filter.custom.glowing"

local written = display.newRect( 160, 60, 60, 60 )
written:setFillColor( 0, 0, 1 )
written.fill.effect = "filter.custom.written"

-- Drawn without the hooks: the writers are gone once the callback returns.
local plain = display.newRect( 260, 60, 60, 60 )
plain:setFillColor( 0, 0, 1 )

local tinted = display.newRect( 160, 160, 60, 60 )
tinted.fill.effect = "filter.custom.tinted"
print( "effects", glowing.fill.effect ~= nil, written.fill.effect ~= nil, tinted.fill.effect ~= nil )

local frame, draws = 0, 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		for entry in ( plugin.renderLog() .. ", " ):gmatch( "(.-), " ) do print( entry ) end
	elseif frame == 4 then
		draws = plugin.renderDraws()
	elseif frame == 6 then
		print( "drawn while nothing changed", plugin.renderDraws() - draws )
		print( "invalidate", plugin.invalidate() )
		draws = plugin.renderDraws()
	elseif frame == 8 then
		print( "drawn after invalidate", plugin.renderDraws() - draws )
		print( "kept handles refused", plugin.staleHandles() )
		plugin.renderLog()
		-- A plain rectangle drawn last: the end-of-frame restore of the tint meets its
		-- program, which has no tint uniform; the command says so and nothing is logged.
		local last = display.newRect( 260, 300, 20, 20 )
		last:setFillColor( 1, 1, 1 )
	elseif frame == 10 then
		for entry in ( plugin.renderLog() .. ", " ):gmatch( "(.-), " ) do print( entry ) end
	end
end )
