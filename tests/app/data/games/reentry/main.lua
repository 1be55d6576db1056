-- Going to the current scene again: hide and show one timer tick apart, without an effect;
-- with recreate the view is destroyed first and made again with "create".
local composer = require( "composer" )
local frame = 0
Runtime:addEventListener( "enterFrame", function( e ) frame = e.frame end )
_G.logFrame = function() return frame end

composer.gotoScene( "level" )
timer.performWithDelay( 300, function()
	print( "-- again" )
	composer.gotoScene( "level", { params = { try = 2 } } )
end )
timer.performWithDelay( 600, function()
	print( "-- again, recreate" )
	composer.gotoScene( "level", { recreate = true, params = { try = 3 } } )
end )
timer.performWithDelay( 900, function()
	local scene = composer.getScene( "level" )
	print( string.format( "views made: %d, children: %d, in stage: %s, visible: %s", viewsMade,
		scene.view.numChildren, tostring( scene.view.parent == composer.stage ), tostring( scene.view.isVisible ) ) )
	print( "history: " .. table.concat( composer.loadedSceneModules, "," ) )
end )
