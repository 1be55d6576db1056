-- An object anchored at its top-left corner: the elements that take the object's own
-- position are shifted by the anchor (seen through the centre of mass, in content units);
-- "circle" and "box" with their own x and y are not, nor are the elements after them.
local physics = require( "physics" )
physics.start()
physics.setGravity( 0, 0 )
local cases =
{
	{ "default box" },
	{ "radius", { radius = 5 } },
	{ "shape", { shape = { -5, -5, 5, -5, 5, 5, -5, 5 } } },
	{ "box with x and y", { box = { halfWidth = 5, halfHeight = 5, x = 0, y = 0 } } },
	{ "box without x and y", { box = { halfWidth = 5, halfHeight = 5 } } },
	{ "circle", { circle = { radius = 5, x = 0, y = 0 } } },
	{ "circle, then radius", { circle = { radius = 5, x = -40, y = 0 } }, { radius = 5 } },
}
for _, c in ipairs( cases ) do
	local o = display.newRect( 100, 100, 30, 20 )
	o.anchorX, o.anchorY = 0, 0
	if c[2] then physics.addBody( o, c[2], c[3] ) else physics.addBody( o ) end
	local x, y = o:getMassLocalCenter()
	print( c[1], string.format( "%.2f %.2f", x, y ) )
end
