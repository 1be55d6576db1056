-- The service's views: presented one at a time, closed by the script, answered to the
-- listener given with show.
local common = require "common"
local gameNetwork = common.install()
local services = require "lumora.services"

common.run( {
	[2] = function() gameNetwork.init( "gamecenter" ) end,
	[5] = function()
		print( "leaderboards", gameNetwork.show( "leaderboards", "board1", common.listener( "board view" ) ) )
	end,
	-- the script dismisses at frames 8, 14 and 20
	[11] = function()
		print( "achievements", gameNetwork.show( "Achievements", { listener = common.listener( "achievement view" ) } ) )
		print( "second view", gameNetwork.show( "achievements", common.listener( "never" ) ) )
	end,
	[17] = function()
		print( "time scope", gameNetwork.show( "leaderboards", { leaderboard = { category = "board2", timeScope = "Month" },
			listener = common.listener( "month view" ) } ) )
	end,
	[23] = function()
		print( "friend request", gameNetwork.show( "friendRequest", common.listener( "friend request" ) ) )
		print( "after friend request" )
		print( "unknown", gameNetwork.show( "x", common.listener( "never" ) ) )
		print( "bad name", common.raised( function() gameNetwork.show( {} ) end ) )
		-- Attribute values past every integer range: bit (v - 1) modulo 32 all the same.
		gameNetwork.request( "createMatch", { playerAttributes = { -1e300, 0 / 0, 33, 2 } } )
	end,
	[27] = function()
		print( "views", common.dump( services.state( "gameCenter" ).views ) )
		print( "attributes", services.state( "gameCenter" ).matchRequests[1].playerAttributes )
	end,
	last = 29,
} )
