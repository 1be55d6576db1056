-- In a window: Escape closes the leaderboards view, a click the achievements view. The
-- first view is up from the first frame; the file READY_FILE names is written a little
-- later, POINTER_FILE once the game saw the pointer.
local common = require "common"
local gameNetwork = common.install()

local function sign( variable )
	local f = assert( io.open( os.getenv( variable ), "w" ) )
	f:write( "yes\n" )
	f:close()
end
local pointerSeen = false
Runtime:addEventListener( "mouse", function( e )
	if not pointerSeen and e.type == "move" then pointerSeen = true; sign( "POINTER_FILE" ) end
end )

gameNetwork.init( "gamecenter" )
print( "leaderboards", gameNetwork.show( "leaderboards", function( e )
	print( "closed", e.type )
	print( "achievements", gameNetwork.show( "achievements", function( e2 )
		print( "closed", e2.type )
		os.exit( 0 )
	end ) )
end ) )
timer.performWithDelay( 100, function() sign( "READY_FILE" ) end )
