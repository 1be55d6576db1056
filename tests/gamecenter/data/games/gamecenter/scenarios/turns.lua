-- Turn-based commands on created, loaded and configured matches, and turn events.
local common = require "common"
local gameNetwork = common.install()
local request = gameNetwork.request
local function load( id, tag )
	request( "loadMatchData", { matchID = id, listener = common.listener( tag or id ) } )
end

common.run( {
	[2] = function()
		gameNetwork.init( "gamecenter" )
		request( "setEventListener", { listener = common.listener( "turn event" ) } )
	end,
	[5] = function()
		request( "createMatch", { playerIDs = { "A:bob" }, listener = common.listener( "created" ) } )
		request( "loadMatches" )
		request( "endTurn", { matchID = "m1", nextParticipant = { 1 }, listener = common.listener( "not cached" ) } )
		load( "nope" )
		request( "loadTurnBasedMatchMaxNumberOfParticipants", { listener = common.listener( "max" ) } )
	end,
	[9] = function()
		load( "match-1" )
		request( "removeMatch", { matchID = "match-1", listener = common.listener( "removed" ) } )
	end,
	[13] = function()
		load( "match-1", "after remove" )
		request( "loadMatches", { listener = common.listener( "loaded" ) } )
	end,
	[17] = function()
		request( "endTurn", { matchID = "m1", nextParticipant = { 1 }, data = "turn 1", listener = common.listener( "by position" ) } )
	end,
	[21] = function()
		request( "loadCurrentPlayer", { matchID = "m1", listener = common.listener( "current" ) } )
		request( "endTurn", { matchID = "m1", nextParticipant = { "A:me" }, data = "\255\254", listener = common.listener( "by id" ) } )
		request( "endTurn", { matchID = "m1", nextParticipant = { "A:nobody" }, listener = common.listener( "nobody" ) } )
	end,
	[25] = function()
		load( "m1", "binary data" )
		request( "quitMatch", { matchID = "m1", outcome = "lost", nextParticipant = { 1 }, data = "bye", listener = common.listener( "quit in turn" ) } )
		request( "quitMatch", { matchID = "m4", listener = common.listener( "quit out of turn" ) } )
		request( "endMatch", { matchID = "m2", outcome = { ["0"] = "won", [1] = "lost" }, listener = common.listener( "ended" ) } )
		request( "endMatch", { matchID = "m3", outcome = { ["A:me"] = "won", [0] = "tied", ["1"] = "Won" } } )
		print( "no outcome", common.raised( function() request( "endMatch", { matchID = "m4" } ) end ) )
	end,
	[29] = function()
		load( "m1" ) load( "m2" ) load( "m3" ) load( "m4" )
	end,
	-- the script: a turn in m1 at 32, invitations at 33 and 34, m2 ended at 35
	[38] = function()
		request( "setEventListener" )
	end,
	-- the script: a turn in m3 at 41
	[44] = function()
		load( "m3", "refreshed" )
	end,
	last = 47,
} )
