-- A scene filled with one colour that prints its events.
local composer = require( "composer" )
return function( label, r, g, b )
	local scene = composer.newScene()
	scene:addEventListener( "create", function()
		local rect = display.newRect( scene.view, 160, 240, 320, 480 )
		rect:setFillColor( r, g, b )
		print( label .. " create" )
	end )
	for _, name in ipairs( { "show", "hide" } ) do
		scene:addEventListener( name, function( e ) print( label .. " " .. name .. " " .. e.phase ) end )
	end
	scene:addEventListener( "destroy", function() print( label .. " destroy" ) end )
	return scene
end
