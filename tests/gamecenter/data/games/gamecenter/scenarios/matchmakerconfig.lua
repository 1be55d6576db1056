-- The matchmaker's outcome from the settings: found at once, with the configured players
-- and an empty seat.
local common = require "common"
local gameNetwork = common.install()

common.run( {
	[2] = function() gameNetwork.init( "gamecenter" ) end,
	[5] = function()
		print( "createMatch", gameNetwork.show( "createMatch", { maxPlayers = 3, listener = common.listener( "found" ) } ) )
	end,
	last = 9,
} )
