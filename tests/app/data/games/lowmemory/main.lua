-- A low-memory warning with the history A, B, C and C current destroys the view of A (the
-- oldest hidden scene) and keeps its module loaded; B and C keep their views.
local composer = require( "composer" )
composer.isDebug = true
for _, name in ipairs( { "a", "b", "c" } ) do
	local scene = composer.newScene( name )
	scene:addEventListener( "create", function() display.newRect( scene.view, 160, 240, 50, 50 ) end )
	scene:addEventListener( "destroy", function() print( name .. " destroy" ) end )
end
composer.gotoScene( "a" )
timer.performWithDelay( 100, function() composer.gotoScene( "b" ) end )
timer.performWithDelay( 200, function() composer.gotoScene( "c" ) end )

local function report( when )
	local views = {}
	for _, name in ipairs( { "a", "b", "c" } ) do
		local scene = composer.loadedScenes[name]
		views[#views + 1] = name .. "=" .. ( scene == nil and "unloaded" or ( scene.view and "view" or "no view" ) )
	end
	print( when .. ": history " .. table.concat( composer.loadedSceneModules, "," ) .. "; " .. table.concat( views, " " ) )
end
timer.performWithDelay( 400, function() report( "before" ) end )
Runtime:addEventListener( "memoryWarning", function( e ) print( "game got " .. e.name ) end )
timer.performWithDelay( 700, function() report( "after" ) end )
