-- physics.addBody that raises part-way leaves no body behind: the object of a failed call
-- stays where it was instead of falling with a body nobody holds, and once the object is
-- removed and collected no step writes to it.
local physics = require( "physics" )
physics.start()

local raising = setmetatable( {}, { __index = function( t, key ) error( "no " .. key ) end } )

local kept = display.newRect( 100, 100, 20, 20 )
print( "kept", pcall( physics.addBody, kept, { filter = raising } ) )
print( "kept again", physics.addBody( kept, { density = 1 } ) )
kept.isBodyActive = false

local removed = display.newRect( 200, 100, 20, 20 )
print( "removed", pcall( physics.addBody, removed, { density = 1 }, { filter = raising } ) )
display.remove( removed )
removed = nil

local stays = display.newRect( 260, 100, 20, 20 )
print( "stays", pcall( physics.addBody, stays, { filter = raising } ) )

-- Code run by the tables may not stop the world under the builder.
local stopping = setmetatable( {}, { __index = function() physics.stop() return nil end } )
local object = display.newRect( 40, 100, 20, 20 )
print( "stopping", physics.addBody( object, { filter = stopping } ) )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	collectgarbage( "collect" )
	if frame == 90 then
		print( "after 90 frames", stays.y, object.y > 100 )
	end
end )
