-- While suspended the game gets no frames and its clock stands still; timers wait too.
Runtime:addEventListener( "system", function( event )
	print( "system", event.type, string.format( "%.3f", system.getTimer() ) )
end )
local frames = 0
Runtime:addEventListener( "enterFrame", function( event )
	frames = frames + 1
	print( "enterFrame", frames, event.frame, string.format( "%.3f", event.time ) )
end )
timer.performWithDelay( 200, function()
	print( "timer fired", string.format( "%.3f", system.getTimer() ) )
end )
