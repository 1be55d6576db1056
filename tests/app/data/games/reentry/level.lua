local composer = require( "composer" )
local scene = composer.newScene()
_G.viewsMade = 0
local function log( e )
	local try = e.params and e.params.try or "-"
	print( string.format( "frame %d: %s%s try=%s", logFrame(), e.name, e.phase and ( " " .. e.phase ) or "", tostring( try ) ) )
end
scene:addEventListener( "create", function( e )
	log( e )
	viewsMade = viewsMade + 1
	display.newRect( scene.view, 160, 240, 50, 50 )
end )
scene:addEventListener( "show", log )
scene:addEventListener( "hide", log )
scene:addEventListener( "destroy", log )
return scene
