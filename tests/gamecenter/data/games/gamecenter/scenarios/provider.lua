-- The module installs into a loaded gameNetwork table only; before init, request answers
-- nothing and show answers false.
local common = require "common"
local module = "LumoraProvider.gameNetwork.gamecenter"

-- No gameNetwork: nothing is installed, no provider made (the base provider class is the
-- engine's own, so requiring the provider prints nothing).
print( "without gameNetwork", require( module ) )
print( "provider made", debug.getregistry()[module] ~= nil )
package.loaded[module] = nil

local gameNetwork = { keep = "kept", init = "replaced" }
local answer = common.install( gameNetwork )
print( "same table", answer == gameNetwork, gameNetwork.keep, type( gameNetwork.init ), type( gameNetwork.show ),
	type( gameNetwork.request ) )
print( "provider made", debug.getregistry()[module] ~= nil )

local l = common.listener( "signIn" )
common.run( {
	[2] = function()
		gameNetwork.request( "loadLocalPlayer", { listener = common.listener( "before init" ) } )
		gameNetwork.request( "loadAchievements", common.listener( "before init" ) )
		print( "show before init", gameNetwork.show( "achievements" ) )
		print( "request returns", select( "#", gameNetwork.request( "loadLocalPlayer" ) ) )
	end,
	[6] = function()
		print( "init", gameNetwork.init( "gamecenter", l ) )
		print( "after init" )
	end,
	[10] = function()
		print( "second init", gameNetwork.init( "gamecenter", common.listener( "second" ) ) )
	end,
	[14] = function()
		gameNetwork.request( "LOADLOCALPLAYER", { listener = common.listener( "local" ) } )
		gameNetwork.request( "noSuchCommand", { listener = common.listener( "unknown" ) } )
		print( "bad command", common.raised( function() gameNetwork.request( {} ) end ) )
	end,
	last = 20,
} )
