-- Double taps without and with a tap delay: without one each tap comes as its touch ends;
-- once the game sets a delay of 0.3 s (when "d" goes down), a tap waits that long and a
-- second tap replaces the first, so a double tap gives one tap of count 2.
local frames = 0
Runtime:addEventListener( "enterFrame", function() frames = frames + 1 end )
Runtime:addEventListener( "touch", function( e )
	print( string.format( "[%d] touch %s at %.0f,%.0f", frames, e.phase, e.x, e.y ) )
end )
Runtime:addEventListener( "tap", function( e )
	print( string.format( "[%d] tap %d at %.0f,%.0f", frames, e.numTaps, e.x, e.y ) )
end )
Runtime:addEventListener( "key", function( e )
	if e.keyName == "d" and e.phase == "down" then
		system.setTapDelay( 0.3 )
		print( string.format( "[%d] tap delay 0.3", frames ) )
	end
end )
