-- A scene change started while another one runs: the later call wins. The earlier change's
-- incoming scene is neither shown nor pushed to the history, its outgoing scene finishes
-- hiding, and only the winner's view stays visible (frames 45 and 90 are captured).
local composer = require( "composer" )
local frame = 0
Runtime:addEventListener( "enterFrame", function( e ) frame = e.frame end )

local function go( name, effect, time )
	print( "frame " .. frame .. ": to " .. name .. " with " .. effect .. " " .. time )
	composer.gotoScene( name, { effect = effect, time = time } )
end

local function report()
	print( "frame " .. frame .. ": current " .. composer.getSceneName( "current" ) ..
		", history " .. table.concat( composer.loadedSceneModules, "," ) ..
		", blocking " .. tostring( composer._touchOverlay.isHitTestable ) )
	for _, name in ipairs( { "scene_a", "scene_b", "scene_c" } ) do
		local view = composer.getScene( name ).view
		print( string.format( "  %s visible %s alpha %.2f", name, tostring( view.isVisible ), view.alpha ) )
	end
end

composer.gotoScene( "scene_b" )
-- C would fade in only after B has faded out (400 ms); 100 ms into that, A cross-fades in and
-- is done before C's turn would have come.
timer.performWithDelay( 200, function() go( "scene_c", "fade", 400 ) end )
timer.performWithDelay( 300, function() go( "scene_a", "crossFade", 200 ) end )
timer.performWithDelay( 1400, report )
-- A cross-fade shows its scene at once; a slide to B takes over from it 100 ms later.
timer.performWithDelay( 1600, function() go( "scene_c", "crossFade", 400 ) end )
timer.performWithDelay( 1700, function() go( "scene_b", "slideLeft", 400 ) end )
timer.performWithDelay( 2900, report )
