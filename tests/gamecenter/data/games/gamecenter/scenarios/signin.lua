-- A sign-in view first: "showSignIn" after init returned, the scripted sign-in completes it
-- with "init"; later inits report to the first listener.
local common = require "common"
local gameNetwork = common.install()
local services = require "lumora.services"
local l = common.listener( "l" )

common.run( {
	[2] = function()
		print( "init", gameNetwork.init( "gamecenter", { listener = l } ) )
		print( "after init" )
	end,
	[5] = function()
		print( "signing in", services.state( "gameCenter" ).signInPresented )
		gameNetwork.request( "loadLocalPlayer", { listener = common.listener( "local" ) } )
	end,
	-- the script signs in at frame 8
	[11] = function()
		print( "signed in", services.state( "gameCenter" ).signInPresented )
		print( "second init", gameNetwork.init( "gamecenter", common.listener( "second" ) ) )
	end,
	[15] = function()
		gameNetwork.request( "loadLocalPlayer", { listener = common.listener( "local" ) } )
	end,
	last = 19,
} )
