-- A scene whose create listener raises.
local composer = require( "composer" )
local scene = composer.newScene()
scene:addEventListener( "create", function()
	display.newRect( scene.view, 10, 10, 20, 20 )
	error( "create failed", 0 )
end )
scene:addEventListener( "show", function( e ) print( "badcreate show " .. e.phase ) end )
return scene
