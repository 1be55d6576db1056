-- Catalogue images that name no readable file of the bundle (a folder, a path leaving the
-- bundle): the loads answer without an image, the placeholders fall back to their own.
local common = require "common"
local gameNetwork = common.install()
local request = gameNetwork.request

common.run( {
	[2] = function()
		gameNetwork.init( "gamecenter" )
	end,
	[5] = function()
		request( "loadAchievementImage", { achievementDescription = { identifier = "folder" }, listener = common.listener( "folder" ) } )
		request( "loadAchievementImage", { achievementDescription = { identifier = "outside" }, listener = common.listener( "outside" ) } )
		request( "loadPlayerPhoto", { playerID = "A:bob", size = "normal", listener = common.listener( "photo" ) } )
		request( "loadPlaceholderCompletedAchievementImage", { listener = common.listener( "placeholder" ) } )
	end,
	last = 9,
} )
