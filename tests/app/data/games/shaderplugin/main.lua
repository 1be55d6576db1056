-- A plug-in's shell transform and effect data types (the test copies the test plug-in into
-- this game's plugins directory). The transform defines TINT from the effect's "tint"
-- detail; "boost" adds a parameter "gain" and counts the draws it is called around;
-- "skipper" counts too but skips the effect's own draw.
display.setDefault( "background", 0, 0, 0 )
local plugin = require( "plugin.sotest" )
print( "register", plugin.registerShaderTypes() )

local function define( name, keys )
	keys.category, keys.name = "filter", name
	print( "define " .. name, graphics.defineEffect( keys ) )
end
define( "tinted", {
	shellTransform = "tintdefine",
	details = { tint = "vec4( 0.0, 1.0, 0.0, 1.0 )" },
	fragment = "P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord ) { return TINT; }\n",
} )
define( "boosted", {
	dataType = "boost",
	details = { note = "boosted" },
	uniformData = { { name = "level", type = "scalar", index = 0, default = 0.5 } },
	fragment = "uniform P_DEFAULT float u_UserData0;\nP_COLOR vec4 FragmentKernel( P_UV vec2 texCoord ) { return vec4( 0.0, 0.0, u_UserData0, 1.0 ); }\n",
} )
define( "skipped", { dataType = "skipper" } )
define( "unknownType", { dataType = "none" } )

local function rect( y, effect, r, g, b )
	local object = display.newRect( 160, y, 60, 60 )
	object:setFillColor( r, g, b )
	object.fill.effect = effect
	return object
end
local tinted = rect( 60, "filter.custom.tinted", 1, 0, 0 )
local boosted = rect( 160, "filter.custom.boosted", 1, 0, 0 )
local skipped = rect( 260, "filter.custom.skipped", 1, 1, 1 )
local unknown = rect( 360, "filter.custom.unknownType", 1, 1, 0 )

print( "tinted", tinted.fill.effect ~= nil )
print( "level", boosted.fill.effect.level )
print( "gain", boosted.fill.effect.gain )
boosted.fill.effect.gain = 2.5
print( "gain set", boosted.fill.effect.gain )
boosted.fill.effect.gain = "loud"
print( "gain kept", boosted.fill.effect.gain )
print( "unknown parameter", boosted.fill.effect.volume )
print( "unknown type drawn plainly", unknown.fill.effect ~= nil )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 3 then
		local prepared, before, after, detached, detail = plugin.shaderCounts()
		print( "prepared", prepared > 0, "before", before > 0, "after", after == before, "detached", detached, detail )
		skipped:removeSelf()
		boosted.fill.effect = nil
		print( "unregister", plugin.unregisterShaderTypes() )
		define( "lateTinted", { shellTransform = "tintdefine" } )
		rect( 440, "filter.custom.lateTinted", 1, 1, 1 )
	elseif frame == 6 then
		local _, _, _, detached = plugin.shaderCounts()
		print( "detached", detached )
	end
end )
