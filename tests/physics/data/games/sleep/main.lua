-- A body at rest without gravity falls asleep after the time to sleep: the first frame at
-- which isAwake reads false, with the default of 0.5 s and after setMKS to 2 s; and never
-- with sleeping switched off by physics.start( true ).
local physics = require( "physics" )
local box = display.newRect( 160, 240, 20, 20 )
local runs = { { nil, false }, { 2, false }, { 2, true } }
local run, frame = 0, 0

local function begin()
	run = run + 1
	local r = runs[run]
	if not r then return end
	physics.start( r[2] )
	physics.setGravity( 0, 0 )
	if r[1] then physics.setMKS( "timeToSleep", r[1] ) end
	physics.addBody( box )
	frame = 0
end

begin()
Runtime:addEventListener( "enterFrame", function()
	if not runs[run] then return end
	frame = frame + 1
	if box.isAwake == false or frame == 200 then
		print( "timeToSleep", physics.getMKS( "timeToSleep" ), "noSleep", runs[run][2], "asleep at frame", box.isAwake == false and frame or "never" )
		physics.stop()
		begin()
	end
end )
