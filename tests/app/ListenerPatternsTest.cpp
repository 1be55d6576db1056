// The pattern sweep: for every API that takes a listener, a game cancels, removes or closes
// what called the listener, and collects garbage, from inside that listener; and makes the
// same call from a coroutine that then ends (and is collected) before the listener runs.
// Run by the real lumora (the sanitizer build in CI): every listener runs to its end, once,
// and nothing is reported.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

// A mono 16-bit WAV of a 440 Hz tone.
std::string
ToneWav( double seconds )
{
	const uint32_t rate = 44100;
	const uint32_t frames = (uint32_t)( seconds * rate );
	auto le = []( uint32_t v, int bytes )
	{
		std::string s;
		for ( int i = 0; i < bytes; i++ ) { s += (char)( ( v >> ( 8 * i ) ) & 0xFF ); }
		return s;
	};
	std::string data;
	for ( uint32_t i = 0; i < frames; i++ )
	{
		int16_t v = (int16_t)( 8000.0 * std::sin( 2.0 * M_PI * 440.0 * i / rate ) );
		data += le( (uint16_t)v, 2 );
	}
	return "RIFF" + le( 36 + (uint32_t)data.size(), 4 ) + "WAVEfmt " + le( 16, 4 ) + le( 1, 2 ) + le( 1, 2 ) + le( rate, 4 )
		+ le( rate * 2, 4 ) + le( 2, 2 ) + le( 16, 2 ) + "data" + le( (uint32_t)data.size(), 4 ) + data;
}

// Each pattern starts its API twice: directly and from a coroutine that ends at once. The
// listener closes what called it, collects garbage and prints "<pattern> <how> ended".
const char kGame[] = R"LUA(
Runtime:addEventListener( "unhandledError", function( e ) print( "error", e.errorMessage ) return true end )
local physics = require "physics"
local sqlite3 = require "sqlite3"
physics.start()
physics.setGravity( 0, 50 )

local patterns = {}
-- APIs with one listener for the whole game: the coroutine's turn starts once the direct
-- one ended.
local oneListener = { alert = true, mediaSound = true, store = true }
local function fromCoroutine( name )
	local co = coroutine.create( function() patterns[name]( "coroutine" ) end )
	assert( coroutine.resume( co ) )
	co = nil
	collectgarbage()
end
local function ended( name, how )
	print( name .. " " .. how .. " ended" )
	if oneListener[name] and how == "direct" then timer.performWithDelay( 1, function() fromCoroutine( name ) end ) end
end

patterns.timer = function( how )
	local handle
	handle = timer.performWithDelay( 50, function()
		timer.cancel( handle )
		timer.pause( handle )
		handle = nil
		collectgarbage()
		ended( "timer", how )
	end, 3 )
end

patterns.transition = function( how )
	local rect = display.newRect( 10, 10, 10, 10 )
	local t
	t = transition.to( rect, { time = 50, x = 50, onComplete = function( target )
		transition.cancel( t )
		target:removeSelf()
		rect, t = nil, nil
		collectgarbage()
		ended( "transition", how )
	end } )
end

patterns.enterFrame = function( how )
	local count = 0
	local function listener()
		count = count + 1
		if count == 3 then
			Runtime:removeEventListener( "enterFrame", listener )
			collectgarbage()
			ended( "enterFrame", how )
		end
	end
	Runtime:addEventListener( "enterFrame", listener )
end

patterns.objectEvent = function( how )
	local group = display.newGroup()
	local rect = display.newRect( group, 10, 10, 10, 10 )
	local table_listener = {}
	function table_listener:custom( e )
		rect:removeEventListener( "custom", self )
		group:removeSelf()
		collectgarbage()
		ended( "objectEvent", how )
	end
	rect:addEventListener( "custom", table_listener )
	timer.performWithDelay( 30, function() rect:dispatchEvent( { name = "custom" } ) end )
end

patterns.audio = function( how )
	local handle = audio.loadSound( "tone.wav" )
	audio.play( handle, { onComplete = function( e )
		audio.stop( e.channel )
		audio.dispose( handle )
		handle = nil
		collectgarbage()
		ended( "audio", how )
	end } )
end

patterns.audioStream = function( how )
	local handle = audio.loadStream( "tone.wav" )
	local channel
	channel = audio.play( handle, { onComplete = function()
		audio.stop( channel )
		audio.dispose( handle )
		handle = nil
		collectgarbage()
		ended( "audioStream", how )
	end } )
	timer.performWithDelay( 50, function() audio.stop( channel ) end )
end

patterns.eventSound = function( how )
	local sound
	sound = media.playEventSound( "tone.wav", function()
		sound = nil
		collectgarbage()
		ended( "eventSound", how )
	end )
end

patterns.collision = function( how )
	local ground = display.newRect( 100, 300, 200, 10 )
	physics.addBody( ground, "static" )
	local box = display.newRect( 100, 250, 10, 10 )
	physics.addBody( box )
	local done = false
	box:addEventListener( "collision", function( e )
		if done then return end
		done = true
		physics.removeBody( box )
		box:removeSelf()
		ground:removeSelf()
		collectgarbage()
		ended( "collision", how )
	end )
end

patterns.sqliteExec = function( how )
	local db = sqlite3.open_memory()
	db:exec( "create table t( a ); insert into t values( 1 ); insert into t values( 2 );" )
	-- The statement still runs: the database refuses to close under it, or reports its
	-- closing as an error of exec.
	pcall( db.exec, db, "select a from t", function()
		pcall( db.close, db )
		collectgarbage()
		return 0
	end )
	db = nil
	collectgarbage()
	ended( "sqliteExec", how )
end

patterns.sqliteRows = function( how )
	local db = sqlite3.open_memory()
	db:exec( "create table t( a ); insert into t values( 1 ); insert into t values( 2 );" )
	pcall( function()
		for row in db:nrows( "select a from t" ) do
			pcall( db.close, db )
			collectgarbage()
		end
	end )
	ended( "sqliteRows", how )
end

patterns.sqliteFunction = function( how )
	local db = sqlite3.open_memory()
	db:create_function( "closer", 0, function( ctx )
		pcall( db.close, db )
		collectgarbage()
		ctx:result_int( 1 )
	end )
	pcall( db.exec, db, "select closer()" )
	db = nil
	collectgarbage()
	ended( "sqliteFunction", how )
end

patterns.sqliteHooks = function( how )
	local db = sqlite3.open_memory()
	db:exec( "create table t( a )" )
	db:update_hook( function() pcall( db.close, db ) collectgarbage() end )
	db:commit_hook( function() pcall( db.close, db ) collectgarbage() return false end )
	db:progress_handler( 1, function() pcall( db.close, db ) collectgarbage() return false end )
	pcall( db.exec, db, "insert into t values( 1 )" )
	db = nil
	collectgarbage()
	ended( "sqliteHooks", how )
end

patterns.mediaSound = function( how )
	media.playSound( "tone.wav", function()
		media.stopSound()
		media.playSound( "tone.wav", function() end )
		media.stopSound()
		collectgarbage()
		ended( "mediaSound", how )
	end )
end

patterns.alert = function( how )
	local alert
	alert = native.showAlert( "Title", "Message", { "OK" }, function( e )
		native.cancelAlert( alert )
		alert = nil
		collectgarbage()
		ended( "alert", how )
	end )
	timer.performWithDelay( 30, function() if alert then native.cancelAlert( alert ) end end )
end

patterns.store = function( how )
	local store = require "store"
	local heard = false
	store.init( function( e )
		if heard then return end
		heard = true
		store.finishTransaction( e.transaction )
		store.init( function() end )
		collectgarbage()
		ended( "store", how )
	end )
	store.purchase( "a" )
end

patterns.networkStatus = function( how )
	local done = false
	local address = how == "direct" and "127.0.0.1" or "::1"
	network.setStatusListener( address, function()
		if done then return end
		done = true
		network.setStatusListener( address, nil )
		collectgarbage()
		ended( "networkStatus", how )
	end )
end

local names = {}
for name in pairs( patterns ) do names[#names + 1] = name end
table.sort( names )
for _, name in ipairs( names ) do
	patterns[name]( "direct" )
	if not oneListener[name] then fromCoroutine( name ) end
end
print( "patterns started", #names )
timer.performWithDelay( 3000, function() collectgarbage() print( "patterns done" ) end )
)LUA";

class ListenerPatterns : public LumoraProgram
{
};

TEST_F( ListenerPatterns, ClosingFromInsideItsOwnListenerOrAnEndedCoroutine )
{
	std::string game = MakeDir( "patterns" );
	WriteText( game + "/main.lua", kGame );
	WriteText( game + "/tone.wav", ToneWav( 0.2 ) );
	WriteText( game + "/services.json",
		R"({ "store": { "products": [ { "identifier": "a", "title": "A", "price": 1 } ] } })" );
	Result r = Lumora( { "--headless", "--frames", "120", "--sandbox", Path( "sandbox" ), game } );
	EXPECT_THAT( r.err, Not( HasSubstr( "ERROR: AddressSanitizer" ) ) );
	EXPECT_THAT( r.err, Not( HasSubstr( "runtime error:" ) ) );
	EXPECT_THAT( r.err, Not( HasSubstr( "PANIC" ) ) );
	EXPECT_EQ( 0, r.status ) << r.err.substr( 0, 4000 );
	EXPECT_THAT( r.out, Not( HasSubstr( "error\t" ) ) ) << r.out;
	EXPECT_THAT( r.out, HasSubstr( "patterns started\t16\n" ) );
	for ( const char* name : { "alert", "audio", "audioStream", "collision", "enterFrame", "eventSound", "mediaSound",
		"networkStatus", "objectEvent", "sqliteExec", "sqliteFunction", "sqliteHooks", "sqliteRows", "store", "timer",
		"transition" } )
	{
		for ( const char* how : { "direct", "coroutine" } )
		{
			std::string line = std::string( name ) + " " + how + " ended\n";
			EXPECT_THAT( r.out, HasSubstr( line ) );
			EXPECT_EQ( r.out.find( line ), r.out.rfind( line ) ) << line << " more than once";
		}
	}
	EXPECT_THAT( r.out, HasSubstr( "patterns done\n" ) );
}

} // namespace
