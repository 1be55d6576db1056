-- A saved state of the test's making: one line each for what the loads answer from it.
local common = require "common"
local gameNetwork = common.install()

local function fields( e, ... )
	local out = {}
	for _, v in ipairs( e.data or {} ) do
		local parts = {}
		for _, key in ipairs( { ... } ) do parts[#parts + 1] = tostring( v[key] ) end
		out[#out + 1] = table.concat( parts, ":" )
	end
	return table.concat( out, " " )
end

common.run( {
	[2] = function() gameNetwork.init( "gamecenter" ) end,
	[5] = function()
		gameNetwork.request( "loadAchievements", function( e )
			print( "achievements", fields( e, "identifier", "percentComplete", "showsCompletionBanner" ) )
		end )
		gameNetwork.request( "loadScores", { leaderboard = { category = "board1" }, listener = function( e )
			print( "scores", fields( e, "playerID", "value" ) )
		end } )
		gameNetwork.request( "loadMatches", { listener = function( e )
			print( "matches", fields( e, "matchID", "status" ) )
		end } )
	end,
	last = 9,
} )
