-- Start-up order: main runs first, then "applicationStart"; frames follow the virtual clock.
local args = ...
local count = 0
for _ in pairs( args ) do count = count + 1 end
print( "main: launch arguments", type( args ), count )
print( "main: application", tostring( application ) )

Runtime:addEventListener( "system", function( event )
	print( "system", event.type )
end )

local frames = 0
Runtime:addEventListener( "enterFrame", function( event )
	frames = frames + 1
	print( "enterFrame", frames, string.format( "%.3f", event.time ) )
end )

timer.performWithDelay( 20, function()
	print( "timer fired", string.format( "%.3f", system.getTimer() ) )
end )
print( "main: done" )
