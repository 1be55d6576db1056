-- Second run: what the first reported is answered.
local common = require "common"
local gameNetwork = common.install()

common.run( {
	[2] = function() gameNetwork.init( "gamecenter" ) end,
	[5] = function()
		gameNetwork.request( "loadAchievements", common.listener( "achievements" ) )
		gameNetwork.request( "loadScores", { leaderboard = { category = "board1" }, listener = common.listener( "scores" ) } )
	end,
	last = 9,
} )
