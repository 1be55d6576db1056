local composer = require( "composer" )
local scene = composer.newScene()
local function log( e )
	local parent = e.parent == composer.getScene( "base" ) and "base" or tostring( e.parent )
	local n = e.params and e.params.n or "-"
	print( string.format( "frame %d: popup %s%s sceneName=%s parent=%s n=%s alpha=%.2f", logFrame(), e.name,
		e.phase and ( " " .. e.phase ) or "", tostring( e.sceneName ), parent, tostring( n ),
		scene.view and scene.view.alpha or -1 ) )
end
scene:addEventListener( "create", function( e )
	log( e )
	local r = display.newRect( scene.view, 160, 100, 100, 100 )
	r:addEventListener( "touch", function( t ) print( "frame " .. logFrame() .. ": popup touch " .. t.phase ) return true end )
end )
scene:addEventListener( "show", log )
scene:addEventListener( "hide", log )
scene:addEventListener( "destroy", log )
return scene
