-- Scores on a system of version 14 or later (leaderboard entries), and the players.
local common = require "common"
local gameNetwork = common.install()
local request = gameNetwork.request

common.run( {
	[2] = function() gameNetwork.init( "gamecenter" ) end,
	[5] = function()
		request( "setHighScore", { localPlayerScore = { category = "board1", value = 250, context = 7, date = "d", rank = 3.7 },
			listener = common.listener( "set" ) } )
		request( "setHighScore", { localPlayerScore = { category = "board2", value = 40 } } )
		print( "no category", common.raised( function() request( "setHighScore", { localPlayerScore = { value = 1 } } ) end ) )
		print( "no options", common.raised( function() request( "setHighScore" ) end ) )
		request( "loadLeaderboardCategories", { listener = common.listener( "categories" ) } )
	end,
	[9] = function()
		request( "loadScores", { leaderboard = { category = "board1", range = { 1 } }, listener = common.listener( "all time" ) } )
		request( "loadScores", { leaderboard = { category = "board1", range = { 2, 1 } }, listener = common.listener( "second" ) } )
		request( "loadScores", { leaderboard = { category = "board1", timeScope = "today" }, listener = common.listener( "today" ) } )
		request( "loadScores", { leaderboard = { category = "board1", playerScope = "FriendsOnly", timeScope = "Week" },
			listener = common.listener( "friends" ) } )
		request( "loadScores", { leaderboard = { category = "nothing" }, listener = common.listener( "unknown board" ) } )
		request( "loadScores", { leaderboard = { range = { 1, 2 } }, listener = common.listener( "no category" ) } )
		request( "loadScores", common.listener( "function" ) )
		-- Numbers past every integer range saturate.
		request( "setHighScore", { localPlayerScore = { category = "board2", value = 1e300, context = 0 / 0 } } )
	end,
	[11] = function()
		request( "loadScores", { leaderboard = { category = "board2", range = { -1e300, 1e300 } }, listener = common.listener( "huge range" ) } )
	end,
	[13] = function()
		request( "loadLocalPlayer", { listener = common.listener( "local" ) } )
		request( "loadPlayers", { playerIDs = { "A:bob", "G:carol", 5, "nobody" }, listener = common.listener( "players" ) } )
		request( "loadFriends", { listener = common.listener( "friends" ) } )
		request( "loadPlayerPhoto", { playerID = "A:bob", size = "normal", listener = common.listener( "normal photo" ) } )
		request( "loadPlayerPhoto", { playerID = "A:bob", listener = common.listener( "small photo" ) } )
		request( "loadPlayerPhoto", { listener = common.listener( "no player" ) } )
		request( "loadFriendRequestMaxNumberOfRecipients", { listener = common.listener( "friend requests" ) } )
	end,
	last = 18,
} )
