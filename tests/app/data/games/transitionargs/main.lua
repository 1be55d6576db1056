-- Transition functions given arguments of the wrong type: each call raises at its own line
-- (no call is a tail call, so the line is there to name), naming the function, the argument
-- and the type it got, and changes nothing. The same calls with nil for what may be left
-- out still answer as before.
local v1 = require( "transition-v1" )
local rect = display.newRect( 10, 20, 30, 40 )
local other = display.newRect( 50, 60, 30, 40 )

local calls = {
	{ "dissolve numbers", function() transition.dissolve( 10, 20, 30, 40 ) end },
	{ "dissolve destination string", function() transition.dissolve( rect, "other" ) end },
	{ "dissolve time string", function() transition.dissolve( rect, other, "slow" ) end },
	{ "dissolve delay table", function() transition.dissolve( rect, other, 100, {} ) end },
	{ "to number", function() transition.to( 5, { x = 1 } ) end },
	{ "to params number", function() transition.to( rect, 5 ) end },
	{ "from boolean", function() transition.from( true, { x = 1 } ) end },
	{ "loop params string", function() transition.loop( rect, "fast" ) end },
	{ "blink number", function() transition.blink( 1 ) end },
	{ "moveTo params number", function() transition.moveTo( rect, 100 ) end },
	{ "moveBy function", function() transition.moveBy( print, { x = 1 } ) end },
	{ "scaleTo params string", function() transition.scaleTo( rect, "2" ) end },
	{ "scaleBy number", function() transition.scaleBy( 2, { xScale = 1 } ) end },
	{ "fadeIn params boolean", function() transition.fadeIn( rect, true ) end },
	{ "fadeOut string", function() transition.fadeOut( "rect" ) end },
	{ "newSequence number", function() transition.newSequence( 3, { name = "s", transitions = {} } ) end },
	{ "newSequence params string", function() transition.newSequence( rect, "s" ) end },
	{ "v1 to number", function() v1.to( 5, { x = 1 } ) end },
	{ "v1 from params number", function() v1.from( rect, 1 ) end },
	{ "v1 dissolve numbers", function() v1.dissolve( 10, 20, 30, 40 ) end },
	{ "v1 slide nil", function() v1.slide( nil, other ) end },
	{ "v1 slide direction number", function() v1.slide( rect, other, 100, 1 ) end },
}
for _, call in ipairs( calls ) do
	print( call[1], pcall( call[2] ) )
end
print( "rect", rect.x, rect.y, rect.alpha, rect.isVisible, "other", other.alpha, other.isVisible )

-- nil where an argument may be left out: nothing happens, or the defaults.
print( "to nil", transition.to( nil, { x = 1 } ), transition.to( rect, nil ) )
print( "blink nil params", type( transition.blink( rect ) ) )
transition.cancel( rect )
transition.dissolve( rect, other, nil, nil )
timer.performWithDelay( 600, function()
	print( "dissolved", rect.alpha, rect.isVisible, other.alpha, other.isVisible )
end )

-- A slide of the earlier module with arguments it takes: the source slides out and hides,
-- and nothing is said about the properties the module reads.
local out, into = display.newRect( 100, 100, 20, 20 ), display.newRect( 200, 100, 20, 20 )
v1.slide( out, into, 100, "left" )
timer.performWithDelay( 600, function()
	print( "slid", out.isVisible, into.isVisible, into.x, into.y )
end )
