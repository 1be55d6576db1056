-- Touches on two overlapping rectangles in a group: offered to the upper one, the lower one,
-- the group, the stage and the Runtime; a listener answering true ends the dispatch.
local group = display.newGroup()
local lower = display.newRect( group, 100, 100, 100, 100 )
local upper = display.newRect( group, 140, 140, 100, 100 )
local stop = false

local function listener( name )
	return function( e )
		print( name .. " " .. e.phase )
		return stop and name == "lower"
	end
end
upper:addEventListener( "touch", listener( "upper" ) )
lower:addEventListener( "touch", listener( "lower" ) )
group:addEventListener( "touch", listener( "group" ) )
display.getCurrentStage():addEventListener( "touch", listener( "stage" ) )
Runtime:addEventListener( "touch", function( e )
	print( "runtime " .. e.phase )
	if e.phase == "ended" then stop = true end
end )
upper:addEventListener( "tap", function( e ) print( "upper tap " .. e.numTaps ) return true end )
