-- A tween callback or a timer listener that raises is reported as usual and stops nothing
-- else: the other live tweens run to their end, and a repeating timer that fired earlier in the
-- same frame keeps repeating.
local frame = 0
Runtime:addEventListener( "enterFrame", function( e ) frame = e.frame end )
Runtime:addEventListener( "unhandledError", function( e )
	print( "frame " .. frame .. ": unhandledError: " .. e.errorMessage )
	return true
end )

local a, b, c, d = { x = 0 }, { x = 0 }, { x = 0 }, { x = 0 }
transition.to( a, { x = 10, time = 100, onComplete = function()
	print( "frame " .. frame .. ": a complete" )
	error( "a's onComplete failed", 0 )
end } )
transition.to( b, { x = 10, time = 100, onComplete = function() print( "frame " .. frame .. ": b complete" ) end } )
transition.to( c, { x = 30, time = 300, onComplete = function() print( "frame " .. frame .. ": c complete" ) end } )
transition.to( d, { x = 10, time = 100, delay = 100, onStart = function()
	print( "frame " .. frame .. ": d start" )
	error( "d's onStart failed", 0 )
end, onComplete = function() print( "frame " .. frame .. ": d complete at x " .. d.x ) end } )

-- Due at the same time, the later timer fires first: the repeating one, then the failing one.
timer.performWithDelay( 500, function() error( "timer listener failed", 0 ) end )
timer.performWithDelay( 500, function( e ) print( "frame " .. frame .. ": repeat " .. e.count ) end, 3 )

timer.performWithDelay( 1800, function()
	print( string.format( "frame %d: a %g, b %g, c %g, d %g", frame, a.x, b.x, c.x, d.x ) )
end )
