-- The matchmaker view: the request is recorded; cancelled, failed and quit end silently, a
-- found match answers "matches" and is cached.
local common = require "common"
local gameNetwork = common.install()
local services = require "lumora.services"
local found

common.run( {
	[2] = function() gameNetwork.init( "gamecenter" ) end,
	[5] = function()
		print( "matches", gameNetwork.show( "matches", { minPlayers = 3, maxPlayers = 4, listener = common.listener( "cancelled" ) } ) )
	end,
	-- the script: cancelled at 8, found at 14, failed at 20, quit at 26
	[11] = function()
		print( "matches", gameNetwork.show( "matches", function( e )
			print( "found", common.dump( e ) )
			found = e.data.matchID
		end ) )
	end,
	[17] = function()
		print( "createMatch", gameNetwork.show( "createMatch", { playerAttributes = { 1, 3, 40 }, playerIDs = { "A:bob" },
			inviteMessage = "hi", minPlayers = "2", maxPlayers = 3, listener = common.listener( "failed" ) } ) )
	end,
	[23] = function()
		print( "createMatch", gameNetwork.show( "createMatch", common.listener( "quit" ) ) )
	end,
	[29] = function()
		gameNetwork.request( "loadMatchData", { matchID = found, listener = common.listener( "cached" ) } )
		print( "requests", common.dump( services.state( "gameCenter" ).matchRequests ) )
	end,
	last = 32,
} )
