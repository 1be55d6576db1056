-- The scene manager on the virtual clock: scene events in order, "slideLeft" moving the old
-- view to -contentWidth and the new one from contentWidth to 0, removeScene destroying a view.
print( string.format( "content %dx%d, centre %d,%d", display.contentWidth, display.contentHeight,
	display.contentCenterX, display.contentCenterY ) )
local composer = require( "composer" )
composer.gotoScene( "scene_a" )
timer.performWithDelay( 100, function()
	composer.gotoScene( "scene_b", { effect = "slideLeft", time = 400 } )
end )
local a
Runtime:addEventListener( "enterFrame", function( e )
	local sa = composer.getScene( "scene_a" )
	local sb = composer.getScene( "scene_b" )
	if sb and sb.view and ( e.frame == 18 or e.frame == 45 ) then
		print( string.format( "frame %d: A.x=%.1f B.x=%.1f", e.frame, sa.view.x, sb.view.x ) )
	end
end )
timer.performWithDelay( 800, function()
	composer.removeScene( "scene_a" )
	print( "history: " .. table.concat( composer.loadedSceneModules, "," ) )
end )

-- "fade" is not concurrent: A's "show" "will" comes only once B has faded out (200 ms), and A
-- fades in over the next 200 ms.
timer.performWithDelay( 900, function()
	local start = system.getTimer()
	composer.gotoScene( "scene_a", { effect = "fade", time = 200 } )
	local sb = composer.getScene( "scene_b" )
	composer.getScene( "scene_a" ):addEventListener( "show", function( e )
		print( string.format( "%s after %.0f ms: B.alpha=%.2f A.alpha=%.2f", e.phase, system.getTimer() - start,
			sb.view.alpha, composer.getScene( "scene_a" ).view.alpha ) )
	end )
end )
