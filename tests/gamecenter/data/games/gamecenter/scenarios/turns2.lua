-- A new run: stored matches are reachable after loadMatches with a listener.
local common = require "common"
local gameNetwork = common.install()
local request = gameNetwork.request

common.run( {
	[2] = function() gameNetwork.init( "gamecenter" ) end,
	[5] = function()
		request( "loadMatchData", { matchID = "m2", listener = common.listener( "before loading" ) } )
		request( "loadMatches", { listener = function( e ) print( "loaded", #e.data ) end } )
	end,
	[9] = function()
		request( "loadMatchData", { matchID = "m2", listener = common.listener( "m2" ) } )
		request( "loadMatchData", { matchID = "match-1", listener = common.listener( "removed match" ) } )
	end,
	last = 12,
} )
