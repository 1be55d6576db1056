local composer = require( "composer" )
local scene = composer.newScene()
local function log( e ) print( "A " .. e.name .. ( e.phase and ( " " .. e.phase ) or "" ) ) end
scene:addEventListener( "create", function( e ) log( e ); display.newRect( scene.view, 160, 240, 50, 50 ) end )
scene:addEventListener( "show", log )
scene:addEventListener( "hide", log )
scene:addEventListener( "destroy", log )
return scene
