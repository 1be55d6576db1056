-- Contacts: the default friction and bounce mixed in a contact, a contact disabled in
-- preCollision lets its objects pass, a shared negative group never collides, and
-- collision positions averaged in content coordinates.
local physics = require( "physics" )
physics.start()
physics.setReportCollisionsInContentCoordinates( true )
physics.setAverageCollisionPositions( true )
print( "flags", physics.getReportCollisionsInContentCoordinates(), physics.getAverageCollisionPositions() )

local function body( name, x, y, w, h, ... )
	local o = display.newRect( x, y, w, h )
	o.name = name
	physics.addBody( o, ... )
	return o
end

-- Engine defaults on both sides: friction 0.3, bounce 0.5.
body( "floor", 60, 400, 100, 20, "static" )
local plain = body( "plain", 60, 350, 20, 20 )
-- A contact disabled before solving.
local floor2 = body( "floor2", 160, 400, 100, 20, "static" )
local ghost = body( "ghost", 160, 350, 20, 20 )
-- One negative group.
body( "floor3", 260, 400, 100, 20, "static", { filter = { groupIndex = -3 } } )
local grouped = body( "grouped", 260, 350, 20, 20, { filter = { groupIndex = -3 } } )

local seen = {}
Runtime:addEventListener( "preCollision", function( event )
	local a, b = event.object1.name, event.object2.name
	if a == "floor2" or b == "floor2" then event.contact.isEnabled = false end
	if not seen[a .. b] then
		seen[a .. b] = true
		print( "pre", a, b, string.format( "%.3f %.3f", event.contact.friction, event.contact.bounce ) )
	end
end )
Runtime:addEventListener( "collision", function( event )
	if event.phase == "began" then
		print( "began", event.object1.name, event.object2.name, string.format( "%.1f %.1f", event.x, event.y ) )
	end
end )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 90 then
		print( "plain rests on its floor", plain.y < 400 )
		print( "ghost passed its floor", ghost.y > 420 )
		print( "grouped passed its floor", grouped.y > 420 )
	end
end )
