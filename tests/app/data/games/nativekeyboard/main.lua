-- Keyboard avoidance: a green bar at y 300..310 shows where the window is; focusing a
-- field low on the screen moves the window up over the keyboard (in a quarter of a second),
-- a high one moves nothing.
display.setDefault( "background", 0, 0, 1 )
local bar = display.newRect( 160, 305, 320, 10 )
bar:setFillColor( 0, 1, 0 )
bar:addEventListener( "tap", function( event ) print( "bar", "tap", event.x, event.y ) return true end )
bar:addEventListener( "touch", function( event ) print( "bar", event.phase, event.x, event.y ) return true end )
local low = native.newTextField( 160, 375, 200, 50 ) -- bottom at 400
local high = native.newTextField( 160, 75, 200, 50 ) -- bottom at 100
local function show( name )
	return function( event ) print( name, event.phase ) end
end
low:addEventListener( "userInput", show( "low" ) )
high:addEventListener( "userInput", show( "high" ) )

local frame = 1
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 4 then
		native.setKeyboardFocus( low )
	elseif frame == 13 then
		native.setKeyboardFocus( low ) -- again: the window moves once
	elseif frame == 16 then
		native.setKeyboardFocus( nil )
	elseif frame == 26 then
		native.setKeyboardFocus( high )
	elseif frame == 36 then
		native.setKeyboardFocus( nil )
	end
end )
