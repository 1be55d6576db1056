-- Transitions given NaN or an infinity for a property, the time or the delay: each prints an
-- error and ends before it starts, leaving its object as it was and calling no callback. A
-- valid transition beside them runs to its end, and the handles can still be cancelled.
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
}
for _, case in ipairs( cases ) do
	local handle = case[2]()
	print( case[1], type( handle ) )
	transition.cancel( handle )
end

transition.to( plain, { w = 5, time = 100, onComplete = note( "valid" ) } )

timer.performWithDelay( 400, function()
	print( "rect", rect.x, rect.y, rect.width, rect.alpha, rect.fill.r )
	print( "plain", plain.v, plain.w )
	print( "called", table.concat( called, ", " ) )
end )
