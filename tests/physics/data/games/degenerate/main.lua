-- Inputs the rigid-body library cannot take: each is refused with a message and the game
-- goes on. A body of which nothing could be made is not made (addBody answers false); the
-- count of the elements that became fixtures is seen through the body of the last case.
local physics = require( "physics" )
physics.start()
local nan = 0 / 0

local cases =
{
	{ "collinear shape", { shape = { 0, 0, 10, 10, 20, 20 } } },
	{ "two-point shape", { shape = { 0, 0, 10, 10 } } },
	{ "shape of 10 points", { shape = { -10, -10, 10, -10, 12, 0, 10, 10, 0, 12, -10, 10, -12, 0, -11, -5, 500, 500, -500, 500 } } },
	{ "zero-area box", { box = { halfWidth = 0, halfHeight = 10 } } },
	{ "negative box", { box = { halfWidth = -5, halfHeight = -5 } } },
	{ "NaN box", { box = { halfWidth = nan, halfHeight = 5 } } },
	{ "duplicate chain points", { chain = { 0, 0, 0, 0, 0, 0 } } },
	{ "duplicate loop points", { chain = { 0, 0, 10, 0, 10, 0, 0, 0 }, connectFirstAndLastChainVertex = true } },
	{ "chain with duplicates but enough points", { chain = { 0, 0, 0, 0, 10, 0, 20, 5 } } },
	{ "NaN radius", { radius = nan } },
	{ "NaN circle centre", { circle = { radius = 5, x = nan, y = 0 } } },
}
for _, c in ipairs( cases ) do
	local o = display.newRect( 100, 100, 20, 20 )
	print( c[1], physics.addBody( o, "static", c[2] ) )
end

-- An object without size: its default box has no area.
local g = display.newGroup()
print( "empty group", physics.addBody( g ) )

-- Positions that are not numbers.
local bad = display.newRect( 100, 100, 20, 20 )
bad.x = nan
print( "NaN position", physics.addBody( bad ) )
local moved = display.newRect( 50, 50, 10, 10 )
print( "body", physics.addBody( moved, "kinematic" ) )
moved.x = nan
moved.y = 1 / 0
moved.rotation = nan

local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 3 then
		print( "still running", moved.bodyType )
	end
end )
