-- The timer module over a stand-in clock and Runtime, stepped frame by frame.
local failures = {}
local function check( name, ok ) if not ok then failures[#failures + 1] = name end end

local now = 0
system = { getTimer = function() return now end }
local listeners = {}
Runtime = {
	addEventListener = function( self, name, l ) listeners[l] = true end,
	removeEventListener = function( self, name, l ) listeners[l] = nil end,
}
local function frame( ms )
	now = now + ms
	for l in pairs( listeners ) do l:enterFrame( { name = "enterFrame", time = now } ) end
end
local function listening() return next( listeners ) ~= nil end

local printed = {}
print = function( ... ) printed[#printed + 1] = table.concat( { ... }, " " ) end

local timer = require( "timer" )

-- Three iterations, counted, at 1000, 2000, 3000.
local calls = {}
timer.performWithDelay( 1000, function( e ) calls[#calls + 1] = e.count .. "@" .. now end, 3 )
check( "listening while pending", listening() )
for i = 1, 40 do frame( 100 ) end
check( "three firings " .. table.concat( calls, "," ), table.concat( calls, "," ) == "1@1000,2@2000,3@3000" )
check( "not listening when idle", not listening() )

-- Same due time: the later timer fires first; one event table per frame.
local order, events = {}, {}
timer.performWithDelay( 100, function( e ) order[#order + 1] = "a"; events[#events + 1] = e end )
timer.performWithDelay( 100, function( e ) order[#order + 1] = "b"; events[#events + 1] = e end )
frame( 100 )
check( "same time reverse order", table.concat( order ) == "ba" and events[1] == events[2] and events[1].name == "timer" )

-- Pause at 400 of 1000 answers 600 and fires 600 after resume.
local fired
local t = timer.performWithDelay( 1000, function() fired = now end )
local start = now
for i = 1, 4 do frame( 100 ) end
check( "pause answers left", timer.pause( t ) == 600 )
for i = 1, 50 do frame( 100 ) end
check( "paused timer does not fire", fired == nil )
local resumedAt = now
check( "resume answers left", timer.resume( t ) == 600 )
for i = 1, 10 do frame( 100 ) end
check( "fires 600 after resume", fired == resumedAt + 600 )
printed = {}
check( "pause expired warns", timer.pause( t ) == 0 and printed[1] == "WARNING: timer.pause( timerId ) cannot pause a timerId that is already expired." )

-- Cancel prevents every later call; answers time left and firings left.
local n = 0
local r = timer.performWithDelay( 100, function() n = n + 1 end, 5 )
frame( 100 )
frame( 50 )
local left, firings = timer.cancel( r )
check( "cancel answers", left == 50 and firings == 4 )
for i = 1, 10 do frame( 100 ) end
check( "cancelled timer stops", n == 1 )

-- Without in-frame iterations a repeating timer fires once per frame and catches up.
local hits = {}
timer.performWithDelay( 100, function( e ) hits[#hits + 1] = now end, 3 )
frame( 350 )
frame( 10 )
frame( 10 )
check( "once per frame " .. table.concat( hits, "," ), #hits == 3 and hits[1] ~= hits[2] )
timer.allowIterationsWithinFrame = true
local bursts = 0
timer.performWithDelay( 100, function() bursts = bursts + 1 end, 3 )
timer.allowIterationsWithinFrame = false
frame( 350 )
check( "in-frame iterations", bursts == 3 )

-- Cancel by tag inside a listener reaches a timer that fired earlier in the frame, and the
-- timer whose listener is running.
local tagged = {}
timer.performWithDelay( 100, function() tagged[#tagged + 1] = "last"; timer.cancel( "g" ) end, 0, "g" )
timer.performWithDelay( 100, function() tagged[#tagged + 1] = "first" end, 0, "g" )
for i = 1, 5 do frame( 100 ) end
check( "cancel tag from listener " .. table.concat( tagged, "," ), table.concat( tagged, "," ) == "first,last" )

local a = timer.performWithDelay( 500, function() end )
local b = timer.performWithDelay( 500, function() end )
local c = timer.performWithDelay( 500, function() end )
timer.pauseAll()
check( "pauseAll", #timer._pausedTimers == 3 and #timer._runlist == 0 and not listening() )
timer.resumeAll()
check( "resumeAll", #timer._pausedTimers == 0 and #timer._runlist == 3 )
timer.cancelAll()
for i = 1, 10 do frame( 100 ) end
check( "cancelAll drains", #timer._runlist == 0 and not listening() and a._cancelled and b._cancelled and c._cancelled )

-- Argument checks and unusable listeners.
local ok, msg = pcall( timer.cancel, 5 )
check( "cancel bad arg", not ok and string.find( msg, "timer.cancel(): invalid timerId or tag (table or string expected, got number)", 1, true ) )
ok, msg = pcall( timer.resume, nil )
check( "resume bad arg", not ok and string.find( msg, "timer.resume(): invalid timerId or tag (table or string expected, got nil)", 1, true ) )
check( "bad listener", timer.performWithDelay( 10, 5 ) == nil and timer.performWithDelay( 10, {} ) == nil )
local tl = { timer = function( self, e ) self.got = e.count end }
timer.performWithDelay( 10, tl, "tagonly" )
frame( 10 )
check( "table listener and tag as third argument", tl.got == 1 )

-- A listener that raises leaves every timer where it belongs: repeating timers that fired
-- before it in the frame keep repeating, a one-shot whose listener raised is finished (pausing
-- and resuming all timers never fires it again), and timers still due fire in the next frame.
local fired = {}
local function fireStep( ms )
	local ok, err = pcall( frame, ms )
	return ok and "ok" or tostring( err ):gsub( "^.-: ", "" )
end
local raising = timer.performWithDelay( 100, function() fired[#fired + 1] = "raise"; error( "listener failed" ) end )
timer.performWithDelay( 100, function( e ) fired[#fired + 1] = "repeat" .. e.count end, 3 )
timer.performWithDelay( 50, function() fired[#fired + 1] = "early" end )
local steps = { fireStep( 50 ), fireStep( 50 ), fireStep( 100 ) }
check( "raising listener reported " .. table.concat( steps, "," ), table.concat( steps, "," ) == "ok,listener failed,ok" )
check( "repeating timer fired on " .. table.concat( fired, "," ), table.concat( fired, "," ) == "early,repeat1,raise,repeat2" )
check( "one-shot that raised is finished", raising._expired )
timer.pauseAll()
timer.resumeAll()
for i = 1, 5 do steps[#steps + 1] = fireStep( 100 ) end
check( "nothing lost " .. table.concat( fired, "," ), table.concat( fired, "," ) == "early,repeat1,raise,repeat2,repeat3" )
check( "nothing pending", #timer._runlist == 0 and #timer._pausedTimers == 0 and not listening() )

return table.concat( failures, "\n" )
