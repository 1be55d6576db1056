-- Textures whose pixels a plug-in supplies (the test copies the test plug-in into this
-- game's plugins directory). Each is four pixels wide: two of a first colour, two of a
-- second; the images stretch them so that each colour covers a quarter at either end.
display.setDefault( "background", 0, 0, 0 )
local plugin = require( "plugin.sotest" )

local rgba, answer = plugin.newExternal( 4, { 255, 0, 0, 255 }, { 0, 0, 255, 255 } )
print( "rgba", answer, rgba.filename, rgba.type, rgba.width, rgba.height )
local rgb = plugin.newExternal( 2, { 0, 255, 0 }, { 255, 255, 0 } )
print( "rgb", rgb.filename, rgb.width )
local mask = plugin.newExternal( 1, { 255 }, { 0 } )
print( "mask", mask.filename )
local plain = plugin.newExternal( 7, { 255, 255, 255, 255 }, { 255, 0, 255, 255 }, "plain" )
print( "plain", plain.filename )
for _, variant in ipairs{ "size56", "size72", "nowidth", "nobitmap" } do
	print( "refused " .. variant, plugin.newExternal( 4, {}, {}, variant ) )
end

print( "key from the plug-in", type( rgba.requests ), "without its callback", plain.requests )
print( "unknown key", rgba.unknown )
print( "records", plugin.externalRecord( rgba ), plugin.externalRecord( plain ),
	plugin.externalRecord( display.newGroup() ), plugin.externalRecord( 5 ), plugin.externalRecord() )

local images = {}
for i, texture in ipairs{ rgba, rgb, plain } do
	local image = display.newImageRect( texture.filename, texture.baseDir, 120, 40 )
	image.x, image.y = 80, i * 80 - 20
	images[i] = image
end
-- A one-byte texture is a mask, never a picture or a fill: each attempt says so.
print( "mask as a picture", ( display.newImageRect( mask.filename, mask.baseDir, 120, 40 ) ),
	( display.newImage( mask.filename, mask.baseDir ) ) )
local maskFilled = display.newRect( 240, 300, 20, 20 )
maskFilled.fill = { type = "image", filename = mask.filename, baseDir = mask.baseDir }
maskFilled:removeSelf()
local filled = display.newRect( 240, 60, 120, 40 )
filled.fill = { type = "image", filename = rgba.filename, baseDir = rgba.baseDir }

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		local requests, releases = plugin.externalCounts( 1 )
		print( "drawn once: requested, released", requests, releases )
		plugin.setExternalColours( 1, { 0, 255, 255, 255 }, { 255, 255, 255, 255 } )
		rgba:invalidate()
		mask:releaseSelf()
		print( "released texture reads", mask.filename )
		mask = nil
		collectgarbage( "collect" )
	elseif frame == 6 then
		print( "after invalidate: requested, released", plugin.externalCounts( 1 ) )
		print( "unchanged texture: requested, released", plugin.externalCounts( 2 ) )
		print( "released texture at once: finalized", select( 3, plugin.externalCounts( 3 ) ) )
	elseif frame == 14 then
		-- The renderer lets go of a texture some frames after its last use.
		print( "released texture gone: finalized", select( 3, plugin.externalCounts( 3 ) ) )
	end
end )
