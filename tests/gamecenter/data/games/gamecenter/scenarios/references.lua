-- Every listener reference the provider holds goes exactly once when the provider goes:
-- each listener keeps a proxy whose collection is counted.
local common = require "common"
local gameNetwork = common.install()
local made, collected = 0, 0

local function counted()
	made = made + 1
	local proxy = newproxy( true )
	getmetatable( proxy ).__gc = function() collected = collected + 1 end
	return function( e ) local keep = proxy; print( "answered", e.type ) end
end

common.run( {
	[2] = function()
		gameNetwork.init( "gamecenter", counted() )
		gameNetwork.request( "loadLocalPlayer", { listener = counted() } )
	end,
	[6] = function()
		-- Answered before the provider goes, and waiting when it goes.
		gameNetwork.request( "loadAchievements", counted() )
		gameNetwork.request( "loadLocalPlayer", { listener = counted() } )
		gameNetwork.request( "loadScores", { leaderboard = { category = "board1" }, listener = counted() } )
		gameNetwork.init( "gamecenter", counted() )
		package.loaded.gameNetwork = nil
		package.loaded["LumoraProvider.gameNetwork.gamecenter"] = nil
		gameNetwork = nil
		collectgarbage( "collect" )
		collectgarbage( "collect" )
		print( "made", made, "collected", collected )
	end,
	[10] = function()
		collectgarbage( "collect" )
		print( "made", made, "collected", collected )
	end,
	last = 12,
} )
