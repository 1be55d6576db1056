-- A tween that has completed cannot be cancelled any more: cancelling it from its own
-- onComplete, later in the same frame by object or tag, or later by handle sends no onCancel.
-- A live tween cancelled the same ways gets onCancel once.
local frame = 0
local function say( text ) print( "frame " .. frame .. ": " .. text ) end
Runtime:addEventListener( "enterFrame", function( e ) frame = e.frame end )

local a, b, live = { x = 0 }, { x = 0 }, { x = 0 }
local ta
ta = transition.to( a, { x = 10, time = 100, tag = "a", onComplete = function()
	say( "a complete" )
	transition.cancel( ta )
end, onCancel = function() say( "a onCancel" ) end } )
local tb = transition.to( b, { x = 10, time = 100, tag = "b", onComplete = function() say( "b complete" ) end,
	onCancel = function() say( "b onCancel" ) end } )
-- Completes in the same frame step as b, after it.
local c = { x = 0 }
transition.to( c, { x = 10, time = 100, onComplete = function()
	say( "c complete: cancelling b by object and tag" )
	transition.cancel( b )
	transition.cancel( "b" )
end } )
transition.to( live, { x = 10, time = 5000, tag = "live", onCancel = function() say( "live onCancel" ) end } )

-- A table listener added after the transition library's runs after it in each frame.
local later = {}
function later.enterFrame()
	if b.x == 10 then
		Runtime:removeEventListener( "enterFrame", later )
		say( "after the frame step: cancelling b by object and tag" )
		transition.cancel( b )
		transition.cancel( "b" )
	end
end
Runtime:addEventListener( "enterFrame", later )
timer.performWithDelay( 400, function()
	say( "cancelling a and b by handle, then all" )
	transition.cancel( ta )
	transition.cancel( tb )
	transition.cancel( "live" )
	transition.cancel( live )
	transition.cancelAll()
end )
timer.performWithDelay( 600, function() say( "done" ) end )
