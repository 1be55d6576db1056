-- Easing functions at sample points against their closed forms, argument order
-- (time, duration, start, change).
local easing = require( "easing" )
local failures = {}
local function near( name, got, want, eps )
	if type( got ) ~= "number" or math.abs( got - want ) > ( eps or 1e-4 ) then
		failures[#failures + 1] = string.format( "%s: got %s, want %.6f", name, tostring( got ), want )
	end
end

local samples = {
	{ "linear", 0.5, 0.5 },
	{ "inQuad", 0.5, 0.25 }, { "outQuad", 0.5, 0.75 }, { "inOutQuad", 0.25, 0.125 }, { "inOutQuad", 0.75, 0.875 },
	{ "outInQuad", 0.25, 0.375 }, { "outInQuad", 0.75, 0.625 },
	{ "inCubic", 0.5, 0.125 }, { "outCubic", 0.5, 0.875 }, { "inOutCubic", 0.25, 0.0625 },
	{ "inQuart", 0.5, 0.0625 }, { "outQuart", 0.5, 0.9375 }, { "inOutQuart", 0.25, 0.03125 },
	{ "inQuint", 0.5, 0.03125 }, { "outQuint", 0.5, 0.96875 }, { "inOutQuint", 0.25, 0.015625 },
	{ "inSine", 0.5, 1 - math.cos( math.pi / 4 ) }, { "outSine", 0.5, math.sin( math.pi / 4 ) },
	{ "inOutSine", 0.25, 0.5 * ( 1 - math.cos( math.pi / 4 ) ) },
	{ "inExpo", 0.5, 2 ^ -5 - 0.001 }, { "outExpo", 0.5, 1 - 2 ^ -5 },
	{ "inOutExpo", 0.25, 0.5 * 2 ^ -5 - 0.0005 }, { "inOutExpo", 0.75, 0.5 * 1.0005 * ( 2 - 2 ^ -5 ) },
	{ "inCirc", 0.5, 1 - math.sqrt( 0.75 ) }, { "outCirc", 0.5, math.sqrt( 0.75 ) },
	{ "inBack", 0.5, 0.25 * ( 2.70158 * 0.5 - 1.70158 ) }, { "outBack", 0.5, 1 + 0.25 * ( -2.70158 * 0.5 + 1.70158 ) },
	{ "outBounce", 0.5, 7.5625 * ( 0.5 - 1.5 / 2.75 ) ^ 2 + 0.75 }, { "outBounce", 0.2, 7.5625 * 0.04 },
	{ "inBounce", 0.8, 1 - 7.5625 * 0.04 },
	{ "continuousLoop", 0.25, 0.5 }, { "continuousLoop", 0.75, 0.5 },
	-- Elastic with the default period 0.3 and amplitude = change.
	{ "outElastic", 0.5, 2 ^ -5 * math.sin( ( 0.5 - 0.075 ) * 2 * math.pi / 0.3 ) + 1 },
	{ "inElastic", 0.5, -( 2 ^ -5 * math.sin( ( -0.5 - 0.075 ) * 2 * math.pi / 0.3 ) ) },
}
for _, s in ipairs( samples ) do
	near( s[1] .. "(" .. s[2] .. ")", easing[s[1]]( s[2], 1, 0, 1 ), s[3] )
end

-- End points: start at time 0 and start + change at the end, except the Expo in-forms,
-- which keep their 0.001 correction.
local names = { "linear", "continuousLoop" }
for _, n in ipairs( { "Quad", "Cubic", "Quart", "Quint", "Sine", "Expo", "Circ", "Elastic", "Back", "Bounce" } ) do
	for _, form in ipairs( { "in", "out", "inOut", "outIn" } ) do names[#names + 1] = form .. n end
end
for _, n in ipairs( names ) do
	local f = easing[n]
	if not f then
		failures[#failures + 1] = "missing " .. n
	else
		near( n .. " start", f( 0, 2000, 10, 30 ), 10, 1e-3 )
		local want = 40
		if n == "inExpo" then want = 40 - 0.03 end
		if n == "outInExpo" then want = 40 - 0.015 end
		if n == "continuousLoop" then want = 10 end
		near( n .. " end", f( 2000, 2000, 10, 30 ), want, 1e-3 )
	end
end

-- outExpo never passes its end value: just before the end it is the plain curve (1 - 2^-9.99
-- of the change), and outInExpo's first half ends below its middle.
for _, c in ipairs( {
	{ "outExpo", 999, 1000, 0, 1, 1 - 2 ^ -9.99 },
	{ "outExpo", 999, 1000, 100, -50, 50 + 50 * 2 ^ -9.99 },
	{ "outInExpo", 499.5, 1000, 0, 1, 0.5 * ( 1 - 2 ^ -9.99 ) },
} ) do
	local got = easing[c[1]]( c[2], c[3], c[4], c[5] )
	near( c[1] .. "(" .. c[2] .. ", " .. c[3] .. ", " .. c[4] .. ", " .. c[5] .. ")", got, c[6], 1e-12 )
	if ( got - ( c[4] + c[5] ) ) * c[5] > 0 then
		failures[#failures + 1] = c[1] .. " passes its end value: " .. got
	end
end

-- Arguments are (time, duration, start, change); extra Back and Elastic arguments apply.
near( "linear order", easing.linear( 250, 1000, 100, 200 ), 150 )
near( "inBack overshoot 0", easing.inBack( 0.5, 1, 0, 1, 0 ), 0.125 )
near( "inOutBack", easing.inOutBack( 0.25, 1, 0, 1 ), 0.5 * 0.25 * ( ( 1.70158 * 1.525 + 1 ) * 0.5 - 1.70158 * 1.525 ) )

return table.concat( failures, "\n" )
