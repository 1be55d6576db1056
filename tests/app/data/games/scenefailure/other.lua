local composer = require( "composer" )
local scene = composer.newScene()
scene:addEventListener( "create", function() print( "other create" ) end )
scene:addEventListener( "show", function( e ) print( "other show " .. e.phase ) end )
return scene
