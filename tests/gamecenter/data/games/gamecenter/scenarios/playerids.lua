-- The ids of players in records: the game ids from system 12.4 on, the player ids before.
local common = require "common"
local gameNetwork = common.install()
local request = gameNetwork.request

common.run( {
	[2] = function()
		gameNetwork.init( "gamecenter" )
	end,
	[5] = function()
		request( "loadLocalPlayer", { listener = common.listener( "local" ) } )
		request( "loadFriends", { listener = common.listener( "friends" ) } )
	end,
	last = 9,
} )
