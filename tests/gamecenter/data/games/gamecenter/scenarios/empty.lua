-- No achievements reported and no leaderboards: the loads answer without data and with
-- an empty table.
local common = require "common"
local gameNetwork = common.install()

common.run( {
	[2] = function() gameNetwork.init( "gamecenter" ) end,
	[5] = function()
		gameNetwork.request( "loadAchievements", common.listener( "achievements" ) )
		gameNetwork.request( "loadLeaderboardCategories", { listener = common.listener( "leaderboards" ) } )
		gameNetwork.request( "loadAchievementDescriptions", { listener = common.listener( "descriptions" ) } )
		gameNetwork.request( "loadFriends", { listener = common.listener( "friends" ) } )
	end,
	last = 9,
} )
