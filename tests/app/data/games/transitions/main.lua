-- A tween on the virtual clock: about half way at 500 ms, exactly at the end, then onComplete.
local obj = { x = 0 }
local start = system.getTimer()
transition.to( obj, { x = 100, time = 1000, onComplete = function( o )
	print( string.format( "onComplete at %.0f with x = %s", system.getTimer() - start, tostring( o.x ) ) )
end } )

-- A table listener registered after the tween's: it sees the value of this frame (function
-- listeners run before table listeners).
local probe = {}
function probe:enterFrame( event )
	local t = event.time - start
	if math.abs( t - 500 ) < 1 then
		print( string.format( "at %.0f ms x = %.1f", t, obj.x ) )
	end
end
Runtime:addEventListener( "enterFrame", probe )

-- Pause by tag, resume by tag: the end moves by the paused time.
local tagged = { y = 0 }
transition.to( tagged, { y = 10, time = 300, tag = "t", onComplete = function()
	print( string.format( "tagged done at %.0f", system.getTimer() - start ) )
end } )
timer.performWithDelay( 100, function() transition.pause( "t" ) end )
timer.performWithDelay( 600, function() transition.resume( "t" ) end )
