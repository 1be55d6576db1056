-- Without config.lua the game runs at 30 frames a second.
Runtime:addEventListener( "enterFrame", function( event )
	print( "enterFrame", string.format( "%.3f", event.time ) )
end )
