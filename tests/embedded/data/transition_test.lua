-- The transition module over a stand-in clock and Runtime.
local failures = {}
local function check( name, ok ) if not ok then failures[#failures + 1] = name end end
local function near( a, b ) return type( a ) == "number" and math.abs( a - b ) < 1e-6 end

local now = 0
system = { getTimer = function() return now end }
local frameListeners, systemListeners = {}, {}
Runtime = {
	addEventListener = function( self, name, l )
		if name == "enterFrame" then frameListeners[l] = true else systemListeners[#systemListeners + 1] = l end
	end,
	removeEventListener = function( self, name, l ) frameListeners[l] = nil end,
	callListener = function( l, name, ... )
		if type( l ) == "function" then return l( ... ) end
		return l[name]( l, ... )
	end,
}
local function frame( ms )
	now = now + ms
	for l in pairs( frameListeners ) do l:enterFrame( { name = "enterFrame", time = now } ) end
end
easing = require( "easing" )
local transition = require( "transition" )

-- x about 50 at half time, exactly 100 at the end, then onComplete with the object.
local obj = { x = 0, y = 5 }
local completed
transition.to( obj, { x = 100, time = 1000, onComplete = function( o ) completed = o end } )
for i = 1, 5 do frame( 100 ) end
check( "half way " .. obj.x, near( obj.x, 50 ) and obj.y == 5 )
for i = 1, 5 do frame( 100 ) end
check( "end exact", obj.x == 100 and completed == obj )
check( "idle unregisters", next( frameListeners ) == nil and not transition._hasEventListener )

-- Iterations: repeat twice, complete once.
local reps, done = 0, 0
local o2 = { x = 0 }
transition.to( o2, { x = 10, time = 100, iterations = 3, onRepeat = function() reps = reps + 1 end, onComplete = function() done = done + 1 end } )
for i = 1, 40 do frame( 10 ) end
check( "iterations " .. reps .. "/" .. done, reps == 2 and done == 1 and o2.x == 10 )

-- A loop goes to the finish at half time and back, ending exactly at the start.
local o3 = { x = 0 }
transition.loop( o3, { x = 100, time = 1000 } )
for i = 1, 5 do frame( 100 ) end
check( "loop at half " .. o3.x, near( o3.x, 100 ) )
for i = 1, 5 do frame( 100 ) end
check( "loop back to start", o3.x == 0 )

-- from: sets the given value at once and animates back.
local o4 = { alpha = 0.8 }
transition.from( o4, { alpha = 0, time = 100 } )
check( "from sets at once", o4.alpha == 0 )
for i = 1, 2 do frame( 60 ) end
check( "from animates back", o4.alpha == 0.8 )

-- from with delta: the property moves by the given value at once and comes back to where it
-- was; keys the target lacks are copied unchanged.
local o4d = { x = 40 }
transition.from( o4d, { x = 10, delta = true, time = 100, onComplete = function( o ) o.done = true end } )
check( "from delta moves at once " .. o4d.x, o4d.x == 50 )
frame( 50 )
check( "from delta half way " .. o4d.x, near( o4d.x, 45 ) )
frame( 50 )
check( "from delta back " .. o4d.x, o4d.x == 40 and o4d.done )

-- onStart: at once without delay; with a delay in the frame that ends it, reading values then.
local order = {}
transition.to( { x = 0 }, { x = 1, onStart = function() order[#order + 1] = "start" end } )
order[#order + 1] = "returned"
check( "onStart before return", table.concat( order, "," ) == "start,returned" )
local o5 = { x = 0 }
local startedAt
transition.to( o5, { x = 10, delay = 200, time = 100, onStart = function( o ) startedAt = now; o.x = 5 end } )
frame( 100 )
check( "delayed not started", startedAt == nil and o5.x == 0 )
frame( 100 )
check( "delayed start reads values then", startedAt == now and o5.x == 5 )
frame( 100 )
check( "delayed end", o5.x == 10 )

-- Pause shifts the end; callbacks once per pause and resume.
local o6 = { x = 0 }
local pauses, resumes = 0, 0
local tw = transition.to( o6, { x = 100, time = 1000, onPause = function() pauses = pauses + 1 end, onResume = function() resumes = resumes + 1 end } )
frame( 500 )
transition.pause( tw )
transition.pause( tw )
for i = 1, 20 do frame( 100 ) end
check( "paused holds " .. o6.x, near( o6.x, 50 ) )
transition.resume( tw )
transition.resume( tw )
frame( 100 )
frame( 300 )
check( "resume shifts end", o6.x < 100 )
frame( 200 )
check( "ends after shift", o6.x == 100 and pauses == 1 and resumes == 1 )

-- Cancel by tag calls onCancel once; composer tweens are left alone by tags and cancelAll.
local cancels = 0
local a, b = { x = 0 }, { x = 0 }
transition.to( a, { x = 10, time = 1000, tag = "t", onCancel = function() cancels = cancels + 1 end } )
local ct = transition.to( b, { x = 10, time = 1000, tag = "t", generatedBy = "composer" } )
transition.cancel( "t" )
transition.cancel( "t" )
transition.cancelAll()
for i = 1, 11 do frame( 100 ) end
check( "cancel by tag", cancels == 1 and a.x == 0 and b.x == 10 )

-- Sequence offsets: A at 0, B at 1000, C with B.
transition.newSequence( { x = 0 }, { name = "s", transitions = { { x = 1, time = 1000 }, { x = 2, time = 500 }, { x = 3, time = 300, mode = "withPrevious" } } } )
local s = transition._sequenceTable.s.transitions
check( "sequence offsets", s[1].delay == 0 and s[2].delay == 1000 and s[3].delay == 1000 )
check( "unknown sequence fails", not pcall( transition.runSequence, "nope" ) )
-- An unknown or missing name raises at the caller's line, naming the function and the name.
for _, name in ipairs( { "nope", false } ) do
	local ok, msg = pcall( function() transition.runSequence( name or nil ) end )
	local expected = "transition_test.lua:%d+: transition.runSequence: no sequence named " .. tostring( name or nil ) .. "$"
	check( "unknown sequence message " .. tostring( msg ), not ok and string.find( msg, expected ) ~= nil )
end
transition.debugEnabled = true
local okDebug, msgDebug = pcall( function() transition.runSequence( "nope" ) end )
check( "unknown sequence debug message " .. tostring( msgDebug ), not okDebug and string.find( msgDebug,
	"transition_test.lua:%d+: Transition 2.0:  the sequence name passed to the transition.runSequence call does not exist.$" ) ~= nil )
transition.debugEnabled = false

-- blink: down to alpha 0 at 250 ms, back up over the next 250 ms, repeating until cancelled.
local o7 = { alpha = 1 }
local bl = transition.blink( o7, { time = 1000 } )
frame( 250 )
check( "blink down " .. o7.alpha, near( o7.alpha, 0 ) )
frame( 150 )
check( "blink coming up " .. o7.alpha, near( o7.alpha, 0.6 ) )
frame( 100 )
frame( 250 )
check( "blink repeats " .. o7.alpha, near( o7.alpha, 0 ) )
transition.cancel( bl )
frame( 100 )

-- Convenience forms and debug errors.
local o8 = { x = 10, y = 20, xScale = 1, yScale = 1 }
transition.moveBy( o8, { x = 5, y = -5, time = 100 } )
transition.scaleBy( o8, { xScale = 1, time = 100 } )
frame( 100 )
check( "moveBy/scaleBy", o8.x == 15 and o8.y == 15 and o8.xScale == 2 )
check( "nil target answers nil", transition.to( nil, {} ) == nil and transition.moveTo( nil ) == nil )
transition.debugEnabled = true
local ok, msg = pcall( transition.to, nil, {} )
check( "debug error", not ok and string.find( msg, "Transition 2.0:  you have to pass a display object to a transition.to call.", 1, true ) )
ok, msg = pcall( transition.fadeOut, nil )
check( "debug error fadeOut", not ok and string.find( msg, "transition.fadeOut call.", 1, true ) )
transition.debugEnabled = false

-- Suspension does not count.
local o9 = { x = 0 }
transition.to( o9, { x = 100, time = 1000 } )
frame( 500 )
for _, l in ipairs( systemListeners ) do l( { name = "system", type = "applicationSuspend" } ) end
now = now + 5000
for _, l in ipairs( systemListeners ) do l( { name = "system", type = "applicationResume" } ) end
frame( 100 )
check( "suspension excluded " .. o9.x, near( o9.x, 60 ) )

-- The earlier module.
local v1 = require( "transition_v1" )
local o10 = { x = 0 }
local v1done
v1.to( o10, { x = 10, time = 100, onComplete = function() v1done = true end } )
local o11 = { x = 0 }
local c1 = v1.to( o11, { x = 10, time = 100 } )
v1.cancel( c1 )
frame( 50 )
check( "v1 half", near( o10.x, 5 ) )
frame( 60 )
check( "v1 end", o10.x == 10 and v1done and o11.x == 0 )

-- The earlier module loses no tween to a raising onComplete either.
local o12, o13 = { x = 0 }, { x = 0 }
v1.to( o12, { x = 10, time = 100, onComplete = function() error( "v1 onComplete failed" ) end } )
v1.to( o13, { x = 10, time = 200 } )
frame( 50 )
check( "v1 onComplete raising is not swallowed", not pcall( frame, 50 ) )
frame( 100 )
check( "v1 other tween runs on " .. o13.x, o13.x == 10 and #v1._activeTweens == 0 )

-- A callback that raises in a frame step loses nothing: the error leaves the step, the tweens
-- after it are updated in the next one, a raising onStart still starts its tween, and a tween
-- that completed stays completed.
local function step( ms )
	local ok, err = pcall( frame, ms )
	return ok and "ok" or tostring( err ):gsub( "^.-: ", "" )
end
local r1, r2, r3 = { x = 0 }, { x = 0 }, { x = 0 }
local completions = {}
transition.to( r1, { x = 10, time = 100, onComplete = function() completions[#completions + 1] = "r1"; error( "r1 failed" ) end } )
transition.to( r2, { x = 10, time = 100, onComplete = function() completions[#completions + 1] = "r2" end } )
transition.to( r3, { x = 10, time = 100, delay = 100, onStart = function() error( "r3 start failed" ) end,
	onComplete = function() completions[#completions + 1] = "r3" end } )
local results = { step( 100 ), step( 10 ), step( 100 ), step( 100 ) }
check( "raising callbacks " .. table.concat( results, "," ) .. " / " .. table.concat( completions, "," ),
	table.concat( results, "," ) == "r1 failed,r3 start failed,ok,ok" and table.concat( completions, "," ) == "r1,r2,r3"
	and r2.x == 10 and r3.x == 10 and #transition._transitionTable == 0 and not transition._hasEventListener )

-- onPause, onResume and onCancel callbacks that raise do not keep the others from running; the
-- first error reaches the caller.
local called = {}
local p1 = transition.to( { x = 0 }, { x = 1, time = 1000, tag = "p", onCancel = function() called[#called + 1] = 1; error( "first" ) end } )
transition.to( { x = 0 }, { x = 1, time = 1000, tag = "p", onCancel = function() called[#called + 1] = 2; error( "second" ) end } )
transition.to( { x = 0 }, { x = 1, time = 1000, tag = "p", onCancel = function() called[#called + 1] = 3 end } )
local ok, err = pcall( transition.cancel, "p" )
check( "raising onCancel " .. tostring( err ), not ok and string.find( err, "first" ) and table.concat( called, "," ) == "1,2,3" )
frame( 10 )

-- A completed tween cannot be paused, resumed or cancelled: not from its own onComplete, not by
-- object, tag or handle later in the same step or after it.
local sent = {}
local done1, done2 = { x = 0 }, { x = 0 }
local h1
h1 = transition.to( done1, { x = 1, time = 100, tag = "d", onComplete = function() transition.cancel( h1 ) end,
	onCancel = function() sent[#sent + 1] = "cancel 1" end, onPause = function() sent[#sent + 1] = "pause 1" end } )
local h2 = transition.to( done2, { x = 1, time = 100, onCancel = function() sent[#sent + 1] = "cancel 2" end } )
transition.to( { x = 0 }, { x = 1, time = 100, onComplete = function()
	transition.cancel( done2 )
	transition.pause( "d" )
end } )
frame( 100 )
transition.cancel( h1 )
transition.cancel( h2 )
transition.cancel( "d" )
transition.cancelAll()
check( "completed tweens stay completed: " .. table.concat( sent, "," ), #sent == 0 and done1.x == 1 and done2.x == 1 )

return table.concat( failures, "\n" )
