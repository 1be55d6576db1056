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
#include <iterator>
#include <string>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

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
local oneListener = { alert = true, gameCenter = true, mediaSound = true, notification = true, store = true,
	textBox = true, textField = true }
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

-- Native views: each removes itself inside its own listener.
local function focusPattern( name, make )
	patterns[name] = function( how )
		local field = make()
		field:addEventListener( "userInput", function( e )
			if e.phase ~= "began" then return end
			field:removeSelf()
			native.setKeyboardFocus( nil )
			field = nil
			collectgarbage()
			ended( name, how )
		end )
		timer.performWithDelay( 10, function() native.setKeyboardFocus( field ) end )
	end
end
focusPattern( "textField", function() return native.newTextField( 100, 50, 150, 30 ) end )
focusPattern( "textBox", function() return native.newTextBox( 100, 150, 150, 60 ) end )

-- A view that stops and removes itself in its own listener.
local function viewPattern( name, event, make, start, stop )
	patterns[name] = function( how )
		local view = make()
		local done = false
		view:addEventListener( event, function()
			if done then return end
			done = true
			stop( view )
			view:removeSelf()
			view = nil
			collectgarbage()
			ended( name, how )
		end )
		start( view )
	end
end
viewPattern( "webView", "urlRequest", function() return native.newWebView( 160, 300, 100, 50 ) end,
	function( web ) web:request( "page.html", system.ResourceDirectory ) end, function( web ) web:stop() end )
viewPattern( "video", "video", function() return native.newVideo( 10, 10, 20, 20 ) end,
	function( video ) video:load( "broken.mp4" ) end, function( video ) video:pause() end )

local function mapPattern( name, ask )
	patterns[name] = function( how )
		local map = native.newMapView( 160, 400, 100, 60 )
		ask( map, function()
			map:removeSelf()
			map = nil
			collectgarbage()
			ended( name, how )
		end )
	end
end
mapPattern( "mapLocation", function( map, listener ) map:requestLocation( "Paris", listener ) end )
mapPattern( "mapAddress", function( map, listener ) map:nearestAddress( 48.8566, 2.3522, listener ) end )

-- Cloud: the listener deletes what it made and drops every reference to it.
patterns.cloudDocument = function( how )
	local iCloud = require "plugin.iCloud"
	local name = how .. ".txt"
	iCloud.docWrite{ filename = name, contents = "x", onComplete = function()
		iCloud.docDelete{ filename = name }
		collectgarbage()
		ended( "cloudDocument", how )
	end }
end

patterns.cloudRecord = function( how )
	local iCloud = require "plugin.iCloud"
	local record = iCloud.recordCreate{ type = "Score", recordName = how, table = { points = 1 } }
	record:save{ onComplete = function( e )
		record = nil
		e.record = nil
		iCloud.recordDelete{ recordName = how }
		collectgarbage()
		ended( "cloudRecord", how )
	end }
end

-- The game-centre provider (the engine ships no gameNetwork front end: a minimal one)
-- dropped inside the listener of its own request.
patterns.gameCenter = function( how )
	package.preload["LumoraProvider.gameNetwork"] = function()
		return { new = function( self, instance ) return instance end }
	end
	package.loaded.gameNetwork = {}
	local gameNetwork = require "LumoraProvider.gameNetwork.gamecenter"
	gameNetwork.init( "gamecenter", function()
		gameNetwork.request( "loadAchievements", function()
			package.loaded.gameNetwork = nil
			package.loaded["LumoraProvider.gameNetwork.gamecenter"] = nil
			gameNetwork = nil
			collectgarbage()
			ended( "gameCenter", how )
		end )
	end )
end

patterns.notification = function( how )
	local notifications = require "plugin.notifications.v2"
	local handle
	local function listener( e )
		if type( e.custom ) ~= "table" or e.custom.how ~= how then return end
		Runtime:removeEventListener( "notification", listener )
		notifications.cancelNotification( handle )
		handle = nil
		collectgarbage()
		ended( "notification", how )
	end
	Runtime:addEventListener( "notification", listener )
	handle = notifications.scheduleNotification( 1, { alert = how, custom = { how = how } } )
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

// Adds nothing to LumoraProgram; it gives the sweep a suite name of its own.
class ListenerPatterns : public LumoraProgram
{
};

// One run covers every pattern, and the result is read from the lines that ended prints. The
// patterns in oneListener get their coroutine's turn 1 ms after the direct one ended; the others
// start both ways at once. The timer pattern, for example, asks for 3 calls 50 ms apart and
// cancels itself in the first, so a second "timer direct ended" would mean the cancel did not
// hold. The sqlite patterns call ended after the database call returned, so their lines show that
// control came back to the game, not that the callback ran.
TEST_F( ListenerPatterns, ClosingFromInsideItsOwnListenerOrAnEndedCoroutine )
{
	std::string game = MakeDir( "patterns" );
	WriteText( game + "/main.lua", kGame );
	// Shared by audio, audioStream, eventSound and mediaSound. Except for the stream, which a
	// timer stops after 50 ms, these patterns wait for the tone to finish by itself, and
	// mediaSound does so twice in a row. A much longer tone could outlast the run and leave their
	// lines unprinted.
	WriteText( game + "/tone.wav", ToneWav( 0.2 ) );
	// The webView pattern requests this page from the resource directory, and the urlRequest event
	// of that load is what calls its listener.
	WriteText( game + "/page.html", "<html><body>page</body></html>" );
	// The video pattern needs no playable file: its listener acts on the first "video" event,
	// whatever that event says, and ignores later ones.
	WriteText( game + "/broken.mp4", "not a video" );
	// Belongs to the notification pattern, the one that loads plugin.notifications.v2.
	WriteText( game + "/build.settings", "settings = { iphone = { plist = { LumoraDelegates = { \"LumoraNotificationsDelegate\" } } } }" );
	// The values must stay in step with the game: the store pattern purchases "a", mapLocation
	// asks for "Paris" and mapAddress for 48.8566, 2.3522. One place therefore serves the lookup
	// in both directions.
	WriteText( game + "/services.json",
		R"({ "store": { "products": [ { "identifier": "a", "title": "A", "price": 1 } ] },)"
		R"( "geocoding": { "places": [ { "address": "Paris", "latitude": 48.8566, "longitude": 2.3522, "city": "Paris" } ] } })" );
	// The game never exits by itself, so the frames must last beyond its 3000 ms timer: with 120
	// of them, each has to stand for more than 25 ms of game time. The slowest pattern by design
	// is notification, whose two turns of 1 second follow each other and need a little over 2000
	// ms.
	Result r = Lumora( { "--headless", "--frames", "120", "--sandbox", Path( "sandbox" ), game } );
	// A listener that frees the object calling it shows up here as a use after free once the
	// engine touches that object again. This check and the next can only fail in a build with the
	// sanitizers; in other builds the exit status and the printed lines have to tell.
	EXPECT_THAT( r.err, Not( HasSubstr( "ERROR: AddressSanitizer" ) ) );
	EXPECT_THAT( r.err, Not( HasSubstr( "runtime error:" ) ) );
	// Lua prints this when an error is raised with no protected call around it, as can happen when
	// the engine calls a listener straight from its own loop.
	EXPECT_THAT( r.err, Not( HasSubstr( "PANIC" ) ) );
	// A sanitizer report can be very long, so the failure message shows just its first 4000
	// characters; a shorter text is shown whole.
	EXPECT_EQ( 0, r.status ) << r.err.substr( 0, 4000 );
	// The game's unhandledError listener prints "error", a tab and the message, so an error that
	// escapes a listener fails here with its text. Errors caught by the pcall calls in the sqlite
	// patterns do not reach it.
	EXPECT_THAT( r.out, Not( HasSubstr( "error\t" ) ) ) << r.out;
	// Has to name the same patterns as the game's table. The order does not matter to the checks
	// below.
	const char* const names[] = { "alert", "audio", "audioStream", "cloudDocument", "cloudRecord", "collision",
		"enterFrame", "eventSound", "gameCenter", "mapAddress", "mapLocation", "mediaSound", "networkStatus",
		"notification", "objectEvent", "sqliteExec", "sqliteFunction", "sqliteHooks", "sqliteRows", "store", "textBox",
		"textField", "timer", "transition", "video", "webView" };
	// Compares the game's own count with the list, here 26, so a pattern added to the game alone
	// cannot go unchecked. The game prints this line after its starting loop, so it also shows
	// that no pattern raised while being started there.
	EXPECT_THAT( r.out, HasSubstr( "patterns started\t" + std::to_string( std::size( names ) ) + "\n" ) );
	for ( const char* name : names )
	{
		// For a pattern in oneListener the coroutine's turn is started by the direct one, so if
		// the direct line is missing the other is missing too, and the direct one is the failure
		// to look at first.
		for ( const char* how : { "direct", "coroutine" } )
		{
			// Must match what ended prints, such as "timer coroutine ended". The search is not
			// tied to the start of a line, so no pattern's name may end in another's: a "subtimer"
			// would also count as "timer".
			std::string line = std::string( name ) + " " + how + " ended\n";
			EXPECT_THAT( r.out, HasSubstr( line ) );
			// The first and last places are the same when the line occurs once. They are also
			// equal when it does not occur at all, so the check above is needed to catch a missing
			// line.
			EXPECT_EQ( r.out.find( line ), r.out.rfind( line ) ) << line << " more than once";
		}
	}
	// Printed after one more full collection at 3000 ms, when finished patterns have let go of
	// their objects; it shows that finalizers run this late did not stop the game.
	EXPECT_THAT( r.out, HasSubstr( "patterns done\n" ) );
}

} // namespace
