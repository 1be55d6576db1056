-- First run: an achievement and a score are reported.
local common = require "common"
local gameNetwork = common.install()

common.run( {
	[2] = function() gameNetwork.init( "gamecenter" ) end,
	[5] = function()
		gameNetwork.request( "unlockAchievement", { identifier = "a1", percentComplete = 40 } )
		gameNetwork.request( "setHighScore", { localPlayerScore = { category = "board1", value = 99 } } )
	end,
	last = 9,
} )
