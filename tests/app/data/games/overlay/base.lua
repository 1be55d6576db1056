local composer = require( "composer" )
local scene = composer.newScene()
scene:addEventListener( "create", function()
	-- Lower half of the screen: outside the overlay's own view.
	local r = display.newRect( scene.view, 160, 400, 100, 100 )
	r:addEventListener( "touch", function( e ) print( "frame " .. logFrame() .. ": base touch " .. e.phase ) return true end )
	r:addEventListener( "tap", function() print( "frame " .. logFrame() .. ": base tap" ) return true end )
end )
scene:addEventListener( "show", function( e ) print( "base show " .. e.phase ) end )
return scene
