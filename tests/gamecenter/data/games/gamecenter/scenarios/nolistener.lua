-- The first init had no listener: a later one does not install its listener.
local common = require "common"
local gameNetwork = common.install()

common.run( {
	[2] = function()
		print( "init", gameNetwork.init( "gamecenter", { listener = "not a function" } ) )
	end,
	[5] = function()
		print( "init", gameNetwork.init( "gamecenter", common.listener( "later" ) ) )
		gameNetwork.request( "loadLocalPlayer", common.listener( "local" ) )
		gameNetwork.request( "loadLocalPlayer", { listener = common.listener( "local" ) } )
	end,
	last = 10,
} )
