-- Achievements: how unlockAchievement reads its arguments, the loads, descriptions and
-- images.
local common = require "common"
local gameNetwork = common.install()
local request = gameNetwork.request
local function raised( ... )
	local args = { ... }
	return common.raised( function() request( unpack( args ) ) end )
end

common.run( {
	[2] = function()
		gameNetwork.init( "gamecenter", common.listener( "init" ) )
	end,
	[5] = function()
		request( "loadAchievements", common.listener( "none yet" ) )
		request( "unlockAchievement", "a1" )
		request( "unlockAchievement", "a2", common.listener( "argument 3" ) )
		request( "unlockAchievement", { identifier = "a3", percentComplete = 50, listener = common.listener( "options" ) } )
		request( "unlockAchievement", { achievement = { identifier = "a4", showsCompletionBanner = true }, listener = common.listener( "nested" ) } )
		request( "unlockAchievement", { identifier = "a5", percentComplete = 150 }, common.listener( "over" ) )
		print( "one argument", raised( "unlockAchievement" ) )
		print( "four arguments", raised( "unlockAchievement", "a1", print, 4 ) )
		print( "a number", raised( "unlockAchievement", 5 ) )
		print( "no identifier", raised( "unlockAchievement", { percentComplete = 5 } ) )
	end,
	[9] = function()
		request( "LOADACHIEVEMENTS", common.listener( "capitals" ) )
		request( "loadAchievements", { listener = common.listener( "options" ) } )
		request( "loadAchievementDescriptions", { listener = common.listener( "descriptions" ) } )
	end,
	[13] = function()
		request( "loadAchievementImage", { achievementDescription = { identifier = "a1" }, listener = common.listener( "image" ) } )
		request( "loadAchievementImage", { listener = common.listener( "no description" ) } )
		request( "loadAchievementImage", { achievementDescription = { identifier = "A1" }, listener = common.listener( "other case" ) } )
		request( "loadPlaceholderCompletedAchievementImage", { listener = common.listener( "placeholder" ) } )
		request( "loadIncompleteAchievementImage", { listener = common.listener( "incomplete" ) } )
	end,
	[18] = function()
		request( "resetAchievements", common.listener( "reset" ) )
	end,
	[22] = function()
		request( "loadAchievements", common.listener( "after reset" ) )
	end,
	last = 26,
} )
