-- A sign-in that fails, then requests of a player who is not signed in.
local common = require "common"
local gameNetwork = common.install()

common.run( {
	[2] = function()
		print( "init", gameNetwork.init( "gamecenter", { gameNetwork = function( self, e ) print( "table listener", common.dump( e ) ) end } ) )
	end,
	-- the script fails the sign-in at frame 6
	[9] = function()
		gameNetwork.request( "loadAchievements", common.listener( "achievements" ) )
		gameNetwork.request( "unlockAchievement", "a1", common.listener( "unlock" ) )
	end,
	last = 14,
} )
