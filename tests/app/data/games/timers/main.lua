-- Timers on the virtual clock: every time printed is exact.
local function now() return string.format( "%.0f", system.getTimer() ) end

timer.performWithDelay( 1000, function( e ) print( "repeating count " .. e.count .. " at " .. now() ) end, 3 )

-- Due at the same time: the later timer fires first.
timer.performWithDelay( 500, function() print( "created first, fired at " .. now() ) end )
timer.performWithDelay( 500, function() print( "created second, fired at " .. now() ) end )

-- Paused after 400 ms of 1000: 600 left, fired 600 ms after the resume.
local paused = timer.performWithDelay( 1000, function() print( "paused timer fired at " .. now() ) end )
timer.performWithDelay( 400, function() print( "pause answers " .. timer.pause( paused ) .. " at " .. now() ) end )
timer.performWithDelay( 2000, function() print( "resume answers " .. timer.resume( paused ) .. " at " .. now() ) end )

-- A cancelled repeating timer never fires again.
local ticks = 0
local endless = timer.performWithDelay( 100, function() ticks = ticks + 1 end, 0 )
timer.performWithDelay( 350, function()
	timer.cancel( endless )
	print( "cancelled after " .. ticks .. " ticks at " .. now() )
end )
timer.performWithDelay( 3500, function() print( "ticks at the end: " .. ticks ) end )
