-- A small ball on a pivot 150 content units (5 m) below a static anchor, let go 5 degrees
-- from the vertical: prints the time of every crossing of the vertical, left to right.
local physics = require( "physics" )
physics.start()
local pivotX, pivotY, arm = 160, 100, 150
local anchor = display.newRect( pivotX, pivotY, 10, 10 )
physics.addBody( anchor, "static" )
local angle = math.rad( 5 )
local bob = display.newCircle( pivotX + arm * math.sin( angle ), pivotY + arm * math.cos( angle ), 5 )
physics.addBody( bob, { radius = 5, density = 1 } )
physics.newJoint( "pivot", anchor, bob, pivotX, pivotY )

local frame, previous = 0, bob.x - pivotX
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	local offset = bob.x - pivotX
	if previous < 0 and offset >= 0 then
		-- Interpolated between the two frames (60 per second).
		local t = ( frame - 1 + ( -previous ) / ( offset - previous ) ) / 60
		print( string.format( "crossing %.4f", t ) )
	end
	previous = offset
end )
