-- The scene on screen: a full-screen rectangle that reports touches.
local composer = require( "composer" )
local scene = composer.newScene()
scene:addEventListener( "create", function()
	local rect = display.newRect( scene.view, 160, 240, 320, 480 )
	rect:addEventListener( "touch", function( e ) print( "home touched: " .. e.phase ) return true end )
	print( "home create" )
end )
scene:addEventListener( "show", function( e ) print( "home show " .. e.phase ) end )
scene:addEventListener( "hide", function( e ) print( "home hide " .. e.phase ) end )
return scene
