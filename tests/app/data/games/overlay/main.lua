-- A modal overlay over the current scene: its events carry sceneName and parent, it swallows
-- touches and taps outside its own view while shown, and hiding it lets them through again.
local composer = require( "composer" )
local frame = 0
Runtime:addEventListener( "enterFrame", function( e ) frame = e.frame end )
Runtime:addEventListener( "touch", function( e ) print( "frame " .. frame .. ": runtime touch " .. e.phase ) end )
Runtime:addEventListener( "tap", function( e ) print( "frame " .. frame .. ": runtime tap" ) end )
_G.logFrame = function() return frame end

composer.gotoScene( "base" )
timer.performWithDelay( 200, function()
	composer.showOverlay( "popup", { isModal = true, effect = "fade", time = 200, params = { n = 7 } } )
	print( "overlay name: " .. tostring( composer.getSceneName( "overlay" ) ) )
	print( "modal rect in stage: " .. tostring( composer._modalRect.parent == composer.stage ) )
end )
timer.performWithDelay( 1000, function()
	composer.hideOverlay( "fade", 200 )
end )
timer.performWithDelay( 1400, function()
	print( "overlay name: " .. tostring( composer.getSceneName( "overlay" ) ) )
	print( "popup loaded: " .. tostring( composer.loadedScenes.popup ~= nil ) )
	print( "current: " .. composer.getSceneName( "current" ) .. ", modal rect: " .. tostring( composer._modalRect ) )
end )
