-- Easing functions. Every function takes (time, duration, start, change) and answers the value
-- at that time; Elastic forms also take amplitude and period, Back forms the overshoot.
local sin, cos, asin, sqrt, abs, pi = math.sin, math.cos, math.asin, math.sqrt, math.abs, math.pi
local pow = math.pow or function( x, y ) return x ^ y end

local easing = {}

function easing.linear( t, d, b, c )
	return c * t / d + b
end

-- Quad
function easing.inQuad( t, d, b, c )
	t = t / d
	return c * t * t + b
end
function easing.outQuad( t, d, b, c )
	t = t / d
	return -c * t * ( t - 2 ) + b
end
function easing.inOutQuad( t, d, b, c )
	t = t / d * 2
	if t < 1 then return c / 2 * t * t + b end
	t = t - 1
	return -c / 2 * ( t * ( t - 2 ) - 1 ) + b
end

-- Cubic
function easing.inCubic( t, d, b, c )
	t = t / d
	return c * t * t * t + b
end
function easing.outCubic( t, d, b, c )
	t = t / d - 1
	return c * ( t * t * t + 1 ) + b
end
function easing.inOutCubic( t, d, b, c )
	t = t / d * 2
	if t < 1 then return c / 2 * t * t * t + b end
	t = t - 2
	return c / 2 * ( t * t * t + 2 ) + b
end

-- Quart
function easing.inQuart( t, d, b, c )
	t = t / d
	return c * pow( t, 4 ) + b
end
function easing.outQuart( t, d, b, c )
	t = t / d - 1
	return -c * ( pow( t, 4 ) - 1 ) + b
end
function easing.inOutQuart( t, d, b, c )
	t = t / d * 2
	if t < 1 then return c / 2 * pow( t, 4 ) + b end
	t = t - 2
	return -c / 2 * ( pow( t, 4 ) - 2 ) + b
end

-- Quint
function easing.inQuint( t, d, b, c )
	t = t / d
	return c * pow( t, 5 ) + b
end
function easing.outQuint( t, d, b, c )
	t = t / d - 1
	return c * ( pow( t, 5 ) + 1 ) + b
end
function easing.inOutQuint( t, d, b, c )
	t = t / d * 2
	if t < 1 then return c / 2 * pow( t, 5 ) + b end
	t = t - 2
	return c / 2 * ( pow( t, 5 ) + 2 ) + b
end

-- Sine
function easing.inSine( t, d, b, c )
	return -c * cos( t / d * ( pi / 2 ) ) + c + b
end
function easing.outSine( t, d, b, c )
	return c * sin( t / d * ( pi / 2 ) ) + b
end
function easing.inOutSine( t, d, b, c )
	return -c / 2 * ( cos( pi * t / d ) - 1 ) + b
end

-- Expo: inExpo starts exactly at the start value and its curve is lowered by a thousandth of
-- the change; outExpo ends exactly at start + change and otherwise falls short of it (the plain
-- curve, which never overshoots); inOutExpo takes the halved corrections in its two halves.
function easing.inExpo( t, d, b, c )
	if t == 0 then return b end
	return c * pow( 2, 10 * ( t / d - 1 ) ) + b - c * 0.001
end
function easing.outExpo( t, d, b, c )
	if t == d then return b + c end
	return c * ( -pow( 2, -10 * t / d ) + 1 ) + b
end
function easing.inOutExpo( t, d, b, c )
	if t == 0 then return b end
	if t == d then return b + c end
	t = t / d * 2
	if t < 1 then return c / 2 * pow( 2, 10 * ( t - 1 ) ) + b - c * 0.0005 end
	t = t - 1
	return c / 2 * 1.0005 * ( -pow( 2, -10 * t ) + 2 ) + b
end

-- Circ
function easing.inCirc( t, d, b, c )
	t = t / d
	return -c * ( sqrt( 1 - t * t ) - 1 ) + b
end
function easing.outCirc( t, d, b, c )
	t = t / d - 1
	return c * sqrt( 1 - t * t ) + b
end
function easing.inOutCirc( t, d, b, c )
	t = t / d * 2
	if t < 1 then return -c / 2 * ( sqrt( 1 - t * t ) - 1 ) + b end
	t = t - 2
	return c / 2 * ( sqrt( 1 - t * t ) + 1 ) + b
end

-- Elastic: a is the amplitude, p the period (0.3 x duration by default).
local function elasticShape( c, d, a, p )
	local s
	if not a or a < abs( c ) then
		a = c
		s = p / 4
	else
		s = p / ( 2 * pi ) * asin( c / a )
	end
	return a, s
end
function easing.inElastic( t, d, b, c, a, p )
	if t == 0 then return b end
	t = t / d
	if t == 1 then return b + c end
	p = p or d * 0.3
	local s
	a, s = elasticShape( c, d, a, p )
	t = t - 1
	return -( a * pow( 2, 10 * t ) * sin( ( t * d - s ) * ( 2 * pi ) / p ) ) + b
end
function easing.outElastic( t, d, b, c, a, p )
	if t == 0 then return b end
	t = t / d
	if t == 1 then return b + c end
	p = p or d * 0.3
	local s
	a, s = elasticShape( c, d, a, p )
	return a * pow( 2, -10 * t ) * sin( ( t * d - s ) * ( 2 * pi ) / p ) + c + b
end
function easing.inOutElastic( t, d, b, c, a, p )
	if t == 0 then return b end
	t = t / d * 2
	if t == 2 then return b + c end
	p = p or d * 0.45
	local s
	a, s = elasticShape( c, d, a, p )
	t = t - 1
	if t < 0 then
		return -0.5 * ( a * pow( 2, 10 * t ) * sin( ( t * d - s ) * ( 2 * pi ) / p ) ) + b
	end
	return a * pow( 2, -10 * t ) * sin( ( t * d - s ) * ( 2 * pi ) / p ) * 0.5 + c + b
end

-- Back: s is the overshoot (1.70158 by default).
function easing.inBack( t, d, b, c, s )
	s = s or 1.70158
	t = t / d
	return c * t * t * ( ( s + 1 ) * t - s ) + b
end
function easing.outBack( t, d, b, c, s )
	s = s or 1.70158
	t = t / d - 1
	return c * ( t * t * ( ( s + 1 ) * t + s ) + 1 ) + b
end
function easing.inOutBack( t, d, b, c, s )
	s = ( s or 1.70158 ) * 1.525
	t = t / d * 2
	if t < 1 then return c / 2 * ( t * t * ( ( s + 1 ) * t - s ) ) + b end
	t = t - 2
	return c / 2 * ( t * t * ( ( s + 1 ) * t + s ) + 2 ) + b
end

-- Bounce
function easing.outBounce( t, d, b, c )
	t = t / d
	if t < 1 / 2.75 then
		return c * ( 7.5625 * t * t ) + b
	elseif t < 2 / 2.75 then
		t = t - 1.5 / 2.75
		return c * ( 7.5625 * t * t + 0.75 ) + b
	elseif t < 2.5 / 2.75 then
		t = t - 2.25 / 2.75
		return c * ( 7.5625 * t * t + 0.9375 ) + b
	end
	t = t - 2.625 / 2.75
	return c * ( 7.5625 * t * t + 0.984375 ) + b
end
function easing.inBounce( t, d, b, c )
	return c - easing.outBounce( d - t, d, 0, c ) + b
end
function easing.inOutBounce( t, d, b, c )
	if t < d / 2 then
		return easing.inBounce( t * 2, d, 0, c ) * 0.5 + b
	end
	return easing.outBounce( t * 2 - d, d, 0, c ) * 0.5 + c * 0.5 + b
end

-- The outIn forms run the out form over the first half and the in form over the second.
for _, name in ipairs( { "Quad", "Cubic", "Quart", "Quint", "Sine", "Expo", "Circ", "Elastic", "Back", "Bounce" } ) do
	local outF, inF = easing["out" .. name], easing["in" .. name]
	easing["outIn" .. name] = function( t, d, b, c, ... )
		if t < d / 2 then
			return outF( t * 2, d, b, c / 2, ... )
		end
		return inF( t * 2 - d, d, b + c / 2, c / 2, ... )
	end
end

function easing.continuousLoop( t, d, b, c )
	local r = t / d
	if r < 0.5 then
		return b + c * 2 * r
	end
	return b + c * 2 * ( 1 - r )
end

return easing
