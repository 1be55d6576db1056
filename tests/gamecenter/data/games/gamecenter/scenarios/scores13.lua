-- Scores before version 14: score records, the range message, and a Lua error without
-- options.
local common = require "common"
local gameNetwork = common.install()
local request = gameNetwork.request

common.run( {
	[2] = function() gameNetwork.init( "gamecenter" ) end,
	[5] = function()
		request( "setHighScore", { localPlayerScore = { category = "board1", value = 250 } } )
		request( "loadLeaderboardCategories", { listener = common.listener( "categories" ) } )
	end,
	[9] = function()
		request( "loadScores", { leaderboard = { category = "board1", range = { 1 }, playerScope = "Everyone",
			timeScope = "Month", playerIDs = { "A:bob", 3 } }, listener = common.listener( "scores" ) } )
		request( "loadScores", { leaderboard = { range = { 2, 1 } }, listener = common.listener( "default board" ) } )
		print( "no options", common.raised( function() request( "loadScores" ) end ) )
		request( "loadPlayers", { playerIDs = { "A:bob" }, listener = common.listener( "players" ) } )
	end,
	last = 14,
} )
