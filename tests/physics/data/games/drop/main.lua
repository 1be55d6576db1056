-- A box dropped from rest under the default gravity, one fixed step per frame at the
-- default scale of 30 content units per metre: its y after every frame.
local physics = require( "physics" )
physics.start()
local box = display.newRect( 100, 0, 20, 20 )
physics.addBody( box )
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	print( string.format( "%d %.6f", frame, box.y ) )
end )
