-- A one-shot timer whose listener raised is finished: pausing and resuming every timer later
-- never fires it again.
Runtime:addEventListener( "unhandledError", function( e ) print( "reported: " .. e.errorMessage ) return true end )
local frame = 0
Runtime:addEventListener( "enterFrame", function( e ) frame = e.frame end )

local shot = timer.performWithDelay( 100, function( e )
	print( "frame " .. frame .. ": one-shot fires (count " .. e.count .. ")" )
	error( "one-shot listener failed", 0 )
end )
timer.performWithDelay( 300, function()
	timer.pauseAll()
	print( "frame " .. frame .. ": paused " .. #timer._pausedTimers .. ", pausing the one-shot answers " .. timer.pause( shot ) )
	timer.resumeAll()
end )
timer.performWithDelay( 400, function()
	print( "frame " .. frame .. ": resume answers " .. timer.resume( shot ) .. ", pending " .. #timer._runlist )
end )
timer.performWithDelay( 1000, function() print( "frame " .. frame .. ": done" ) end )
