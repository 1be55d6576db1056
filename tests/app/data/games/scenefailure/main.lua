-- A scene change whose scene module fails to load, or whose create raises, leaves the scene
-- manager as it was: the error reaches the caller, the current scene, its view and the history
-- stay, and the touch blocker is gone (a touch at frame 10 reaches the current scene).
local composer = require( "composer" )
local frame = 0
Runtime:addEventListener( "enterFrame", function( e ) frame = e.frame end )

local function state()
	local home = composer.getScene( "home" )
	print( "  current " .. tostring( composer.getSceneName( "current" ) ) ..
		", history " .. table.concat( composer.loadedSceneModules, "," ) ..
		", home view current " .. tostring( composer._currentScene == home.view ) ..
		", visible " .. tostring( home.view.isVisible ) ..
		", blocking " .. tostring( composer._touchOverlay.isHitTestable ) )
end

composer.gotoScene( "home" )
timer.performWithDelay( 100, function()
	for _, name in ipairs( { "broken", "badcreate", "missing" } ) do
		local ok, message = pcall( composer.gotoScene, name, { effect = "fade", time = 200 } )
		message = tostring( message ):gsub( "\n.*", "" )
		print( "frame " .. frame .. ": to " .. name .. ": " .. tostring( ok ) .. ", " .. message )
		state()
	end
	print( "badcreate view: " .. tostring( composer.getScene( "badcreate" ).view ) )
	-- A name that is not a string or a number raises at the line of the call, in each form,
	-- and changes nothing either.
	local badNames = {
		{ "gotoScene nil", function() composer.gotoScene( nil ) end },
		{ "gotoScene table, colon call", function() composer:gotoScene( {}, { effect = "fade" } ) end },
		{ "gotoScene boolean first", function() composer.gotoScene( true, false ) end },
		{ "showOverlay nil", function() composer.showOverlay( nil, { effect = "fade", isModal = true } ) end },
		{ "loadScene table", function() composer.loadScene( {} ) end },
	}
	for _, case in ipairs( badNames ) do
		local ok, message = pcall( case[2] )
		print( case[1] .. ": " .. tostring( ok ) .. ", " .. tostring( message ) )
	end
	state()
end )
timer.performWithDelay( 500, function()
	print( "frame " .. frame .. ": to other" )
	composer.gotoScene( "other" )
end )
timer.performWithDelay( 700, function()
	print( "frame " .. frame .. ": current " .. composer.getSceneName( "current" ) .. ", history " ..
		table.concat( composer.loadedSceneModules, "," ) .. ", blocking " .. tostring( composer._touchOverlay.isHitTestable ) )
end )
