-- Sensor flags changed inside collision listeners, in both directions and in each of the
-- four listener phases. One lane per case, 60 units apart: a ball A dropped onto a static
-- platform P, and beside it a ball C resting on a ledge inside a static zone Z (a sensor
-- that C already touches). The listener on A flips P and, in the other direction, Z.
-- After two and a half seconds each lane tells whether A went through P.
local physics = require( "physics" )
physics.start()
physics.setTimeStep( 1 / 60 )

local cases =
{
	-- phase, P starts as a sensor, when to flip
	{ name = "began: trigger made solid", phase = "began", sensor = true },
	{ name = "began: floor made a sensor", phase = "began", sensor = false },
	{ name = "ended: floor made a sensor", phase = "ended", sensor = false },
	{ name = "ended: trigger made solid", phase = "ended", sensor = true },
	{ name = "preCollision: floor made a sensor", phase = "preCollision", sensor = false },
	{ name = "postCollision: floor made a sensor", phase = "postCollision", sensor = false },
}

local lanes = {}
for i, c in ipairs( cases ) do
	local x = 30 + ( i - 1 ) * 50
	local lane = { case = c, flips = 0 }
	lane.P = display.newRect( x, 300, 40, 10 )
	physics.addBody( lane.P, "static", { isSensor = c.sensor } )
	-- The ground under everything stops what went through.
	lane.A = display.newCircle( x, 250, 5 )
	physics.addBody( lane.A, { radius = 5, bounce = ( c.phase == "ended" and not c.sensor ) and 0.9 or 0 } )
	lane.ledge = display.newRect( x, 200, 40, 4 )
	physics.addBody( lane.ledge, "static" )
	lane.C = display.newCircle( x + 10, 193, 5 )
	physics.addBody( lane.C, { radius = 5, bounce = 0 } )
	lane.Z = display.newRect( x + 10, 190, 20, 16 )
	physics.addBody( lane.Z, "static", { isSensor = true } )
	lanes[i] = lane

	local function flip( event )
		if event.other ~= lane.P or lane.flips > 0 then return end
		if c.phase ~= "preCollision" and c.phase ~= "postCollision" and event.phase ~= c.phase then return end
		lane.flips = lane.flips + 1
		lane.P.isSensor = not c.sensor
		-- The other direction at the same moment: a sensor already touched becomes solid.
		lane.Z.isSensor = false
	end
	if c.phase == "preCollision" or c.phase == "postCollision" then
		lane.A:addEventListener( c.phase, flip )
	else
		lane.A:addEventListener( "collision", flip )
	end
end

local ground = display.newRect( 160, 470, 320, 20 )
physics.addBody( ground, "static" )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 150 then
		for _, lane in ipairs( lanes ) do
			local through = lane.A.y > lane.P.y
			print( lane.case.name, "flipped " .. lane.flips, through and "went through" or "held" )
		end
	end
end )
