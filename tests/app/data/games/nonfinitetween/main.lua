-- Transitions given NaN or an infinity for a property, the time or the delay, or a value of
-- the wrong type (also in the forms built on transition.to): each prints an error and ends
-- before it starts, leaving its object as it was and calling no callback. Valid transitions
-- beside them run to their ends, also beside refused ones left uncancelled, and the handles
-- can still be cancelled.
local v1 = require( "transition-v1" )
local nan, inf = 0 / 0, math.huge
local rect = display.newRect( 10, 20, 30, 40 )
local plain = { v = 1, w = 0 }
local called = {}
local function note( name ) return function() called[#called + 1] = name end end

local cases = {
	{ "x NaN", function() return transition.to( rect, { x = nan, onStart = note( "x NaN" ) } ) end },
	{ "y inf", function() return transition.to( rect, { y = inf, onComplete = note( "y inf" ) } ) end },
	{ "alpha -inf", function() return transition.to( rect, { alpha = -inf } ) end },
	{ "width inf by delta", function() return transition.to( rect, { width = inf, delta = true } ) end },
	{ "field NaN", function() return transition.to( plain, { v = nan } ) end },
	{ "fill.r inf", function() return transition.to( rect.fill, { r = inf } ) end },
	{ "time NaN", function() return transition.to( rect, { x = 50, time = nan, onStart = note( "time NaN" ) } ) end },
	{ "time inf", function() return transition.to( rect, { x = 50, time = inf } ) end },
	{ "time -inf", function() return transition.to( rect, { x = 50, time = -inf } ) end },
	{ "delay NaN", function() return transition.to( rect, { x = 50, delay = nan } ) end },
	{ "delay inf", function() return transition.to( rect, { x = 50, delay = inf } ) end },
	{ "delay -inf", function() return transition.to( rect, { x = 50, delay = -inf } ) end },
	{ "NaN after a delay", function() return transition.to( rect, { x = nan, delay = 100 } ) end },
	{ "from NaN", function() return transition.from( rect, { x = nan } ) end },
	{ "moveBy inf", function() return transition.moveBy( rect, { y = inf } ) end },
	{ "v1 to NaN", function() return v1.to( rect, { x = nan, onStart = note( "v1 to NaN" ) } ) end },
	{ "v1 from inf", function() return v1.from( rect, { y = inf } ) end },
	{ "v1 delay NaN", function() return v1.to( rect, { x = 50, delay = nan } ) end },
	{ "time string", function() return transition.to( rect, { x = 50, time = "fast", onStart = note( "time string" ) } ) end },
	{ "delay string", function() return transition.to( rect, { x = 50, delay = "soon" } ) end },
	{ "iterations string", function() return transition.to( rect, { x = 50, iterations = "2" } ) end },
	{ "easing name", function() return transition.to( rect, { x = 50, transition = "outQuad" } ) end },
	{ "easing table", function() return transition.to( rect, { x = 50, transition = {} } ) end },
	{ "x string", function() return transition.to( rect, { x = "far", onComplete = note( "x string" ) } ) end },
	{ "x table by delta", function() return transition.to( rect, { x = {}, delta = true } ) end },
	{ "isVisible boolean", function() return transition.to( rect, { isVisible = false } ) end },
	{ "field holds a string", function() return transition.to( { s = "abc" }, { s = 5 } ) end },
	{ "from string", function() return transition.from( rect, { x = "far" } ) end },
	{ "from string by delta", function() return transition.from( rect, { y = "far", delta = true } ) end },
	{ "from time string", function() return transition.from( rect, { x = 0, time = "fast" } ) end },
	{ "blink time string", function() return transition.blink( rect, { time = "fast" } ) end },
	{ "moveBy string", function() return transition.moveBy( rect, { x = "far" } ) end },
	{ "scaleBy string", function() return transition.scaleBy( rect, { xScale = "big" } ) end },
	{ "fadeOut delay string", function() return transition.fadeOut( rect, { delay = "soon" } ) end },
	{ "loop easing number", function() return transition.loop( rect, { x = 5, transition = 5 } ) end },
}
for _, case in ipairs( cases ) do
	local handle = case[2]()
	print( case[1], type( handle ) )
	transition.cancel( handle )
end

-- Refused ones left in place: the first is refused at once, the second when its delay ends.
transition.to( rect, { x = 50, time = "fast", onComplete = note( "time string, kept" ) } )
transition.to( { s = "abc" }, { s = 5, delay = 100, onStart = note( "delayed string" ) } )

transition.to( plain, { w = 5, time = 100, onComplete = note( "valid" ) } )
-- Strings the easing arithmetic reads as numbers, and a callable table as the easing, work.
local numeric = { n = 0, m = "2" }
transition.to( numeric, { n = "7", time = 100 } )
transition.to( numeric, { m = 4, time = 100, transition = setmetatable( {}, { __call = function( _, t, d, b, c )
	return b + c * t / d
end } ), onComplete = note( "callable easing" ) } )

timer.performWithDelay( 400, function()
	print( "rect", rect.x, rect.y, rect.width, rect.alpha, rect.fill.r )
	print( "plain", plain.v, plain.w )
	print( "numeric", tonumber( numeric.n ), tonumber( numeric.m ), rect.xScale, rect.isVisible )
	print( "called", table.concat( called, ", " ) )
end )
