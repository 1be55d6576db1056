// The end of a run as finalizers see it: the Lua state closes while everything the game can
// reach still lives, so what a finalizer that runs at the close asks for (a module not yet
// loaded, a texture, a display object, a timer, a sound, a body, a request) either works or
// raises an error, however the run ends.
#include "EndingDriver.h"
#include "ProgramRunner.h"
#include "SoundFiles.h"
#include "WindowClose.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

// A finalizer kept until the close uses each part of the engine for the first time there.
const char kLateFinalizerGame[] = R"(
local keep = newproxy( true )
getmetatable( keep ).__gc = function()
	local function try( what, f, ... )
		local ok, value = pcall( f, ... )
		print( "at end", what, ok, ok and type( value ) or "error" )
	end
	try( "module", require, "parts.late" )
	try( "engine module", require, "composer" )
	try( "widget", require, "widget" )
	try( "canvas", function()
		local canvas = graphics.newTexture( { type = "canvas", width = 16, height = 16 } )
		canvas:draw( display.newRect( 0, 0, 8, 8 ) )
		canvas:invalidate()
		display.newImageRect( canvas.filename, canvas.baseDir, 16, 16 )
		return canvas
	end )
	try( "rect", display.newRect, 10, 10, 10, 10 )
	try( "timer", timer.performWithDelay, 10, function() print( "late timer fired" ) end )
	try( "sound", function()
		local sound = audio.loadSound( "tone.wav" )
		audio.play( sound )
		return sound
	end )
	try( "body", function()
		local physics = require( "physics" )
		physics.start()
		return physics.addBody( display.newCircle( 20, 20, 5 ), "dynamic" )
	end )
	try( "request", network.request, "http://127.0.0.1:9/", "GET", function() print( "late answer" ) end )
	print( "finalizer done" )
end
_G.keepUntilTheEnd = keep
Runtime:addEventListener( "system", function( e ) print( "system", e.type ) end )
print( "main" )
)";

class RunEnd : public LumoraProgram
{
	protected:
		std::string MakeLateGame()
		{
			std::string game = MakeDir( "game" );
			MakeDir( "game/parts" );
			WriteText( game + "/main.lua", kLateFinalizerGame );
			WriteText( game + "/parts/late.lua", "print( 'late module loaded' )\nreturn { late = true }\n" );
			EXPECT_TRUE( SoundFiles::Write( game + "/tone.wav", SoundFiles::kWav, SoundFiles::Tones( { { 440.0, 0.05 } } ) ) );
			return game;
		}

		// What a run whose finalizer ran at the close printed: its results, each there once.
		static void ExpectTheFinalizerRan( const Result& r )
		{
			EXPECT_EQ( 0, r.status ) << r.err;
			EXPECT_THAT( r.err, Not( HasSubstr( "Sanitizer" ) ) );
			EXPECT_THAT( r.out, HasSubstr( "system\tapplicationExit\n" ) );
			const char* const results[] = {
				"late module loaded\nat end\tmodule\ttrue\ttable\n",
				"at end\tengine module\ttrue\ttable\n",
				"at end\twidget\ttrue\ttable\n",
				"at end\tcanvas\ttrue\tuserdata\n",
				"at end\trect\ttrue\ttable\n",
				"at end\ttimer\ttrue\ttable\n",
				"at end\tsound\ttrue\tuserdata\n",
				"at end\tbody\ttrue\tboolean\n",
				"at end\trequest\t",
				"finalizer done\n",
			};
			for ( const char* line : results )
			{
				EXPECT_EQ( 1u, Occurrences( r.out, line ) ) << line << "\n" << r.out << r.err;
			}
			// The close comes after the exit event; nothing the finalizer queued runs.
			EXPECT_LT( r.out.find( "system\tapplicationExit" ), r.out.find( "at end" ) );
			EXPECT_THAT( r.out, Not( HasSubstr( "late timer fired" ) ) );
			EXPECT_THAT( r.out, Not( HasSubstr( "late answer" ) ) );
		}
};

// The run ends after its frames, when the script asks it to exit or, in a window, when the
// window closes: each way the finalizer at the close finds the engine whole.
TEST_F( RunEnd, AFinalizerAtTheCloseFindsTheEngineWhole )
{
	std::string game = MakeLateGame();
	WriteText( Path( "exit.jsonl" ), "{\"frame\":3,\"type\":\"system\",\"event\":\"exit\"}\n" );
	WriteText( Path( "close.jsonl" ), "{\"frame\":4,\"type\":\"window\",\"event\":\"close\"}\n" );
	struct Case { const char* name; std::vector< std::string > args; bool window; };
	const Case cases[] = {
		{ "frames", { "--headless", "--frames", "4", game }, false },
		{ "scripted exit", { "--headless", "--frames", "1000", "--script", Path( "exit.jsonl" ), game }, false },
		{ "window closed", { "-u", "SDL_VIDEODRIVER", "timeout", "120", XvfbRun(), "-a", "-s", "-screen 0 640x480x24",
			LumoraPath(), "--frames", "1000", "--script", Path( "close.jsonl" ), game }, true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		if ( ! c.window )
		{
			ExpectTheFinalizerRan( Lumora( c.args ) );
			continue;
		}
		NeedTools( { "xvfb-run" } );
		if ( HasFatalFailure() || IsSkipped() ) { return; }
		Result r = Finish( Start( c.args, "window", "/usr/bin/env" ), "window" );
		EXPECT_THAT( r.err, Not( HasSubstr( "running headless" ) ) );
		ExpectTheFinalizerRan( r );
	}
}

// Every ending of a window run against what is live when it comes. Each run starts with an
// empty shader cache (as the first run on a machine: the driver compiles, and registers its
// own exit handlers, while the run ends), and each ending gives its own status: os.exit's in
// the main chunk, on the first frame and in a listener of what is live (an ad's "displayed",
// a page's "loaded", a timer), an unhandled error's 1 (raised in a listener; the run then ends
// when its window is closed, the error's alert still up), SIGTERM's 143 and a closed window's 0.
struct Ending
{
	const char* name;
	int status;
};

const Ending kEndings[] = {
	{ "main", 5 },
	{ "frame", 6 },
	{ "listener", 7 },
	{ "error", 1 },
	{ "term", 128 + SIGTERM },
	{ "close", 0 },
};
const Ending& kTerm = kEndings[4];
const Ending& kClose = kEndings[5];

// What is live: Lua that calls ready() once it is (in a listener).
struct Live
{
	const char* name;
	const char* lua;
};

const Live kLives[] = {
	{ "nothing", "timer.performWithDelay( 100, ready )\n" },
	{ "ad", R"(
local ads = require "plugin.applovinMax"
ads.init( function( e )
	if e.phase == "init" then ads.load( "interstitial", { iOSUnitId = "inter" } )
	elseif e.phase == "loaded" then ads.show( "interstitial" )
	elseif e.phase == "displayed" then ready() end
end, { sdkKey = "key" } )
)" },
	{ "video", R"(
local video = native.newVideo( 20, 20, 160, 120 )
video:load( "clip.mp4", system.ResourceDirectory )
video:play()
timer.performWithDelay( 200, ready )
)" },
	{ "web view", R"(
local view = native.newWebView( 10, 10, 180, 180 )
view:addEventListener( "urlRequest", function( e ) if e.type == "loaded" then ready() end end )
view:request( "page.html", system.ResourceDirectory )
)" },
	{ "recording", R"(
local recording = media.newRecording( system.pathForFile( "heard.aif", system.DocumentsDirectory ) )
recording:startRecording()
timer.performWithDelay( 200, ready )
)" },
};

// Games stuck in their code, for the term and close endings.
const Live kLoops[] = {
	{ "a loop in the main chunk", "ready()\nwhile true do end\n" },
	{ "a loop in a listener", "Runtime:addEventListener( 'enterFrame', function() ready() while true do end end )\n" },
};

// The game: the live part, then the ending.
std::string
EndingGame( const Ending& ending, const Live& live )
{
	return std::string( R"(
local ending = ")" ) + ending.name + R"("
function sign( name )
	local f = assert( io.open( system.pathForFile( name, system.DocumentsDirectory ), "w" ) )
	f:write( name )
	f:close()
end
local done = false
function ready()
	if done then return end
	done = true
	print( "live" )
	if ending == "listener" then os.exit( 7 ) end
	sign( "ready" )
	if ending == "error" then error( "the game's own error" ) end
end
if ending == "frame" then Runtime:addEventListener( "enterFrame", function() os.exit( 6 ) end ) end
)" + live.lua + "if ending == 'main' then os.exit( 5 ) end\n";
}

// Starts lumora in a window on a virtual display, with an empty shader cache; for the term,
// close and error endings, once the game signed "ready", sends SIGTERM or names the window
// (the test sends the window manager's close request). The run is given 30 s to end from then
// (from its start for the others), else it is killed.
const char kDriveEnding[] = R"(
dir="$1"; lumora="$2"; game="$3"; sandbox="$4"; ending="$5"
cache=$( mktemp -d "$dir/cache-XXXXXX" )
env XDG_CACHE_HOME="$cache" XDG_DATA_HOME="$dir/data" "$lumora" --size 200x200 --sandbox "$sandbox" "$game" >"$dir/game.out" 2>"$dir/game.err" &
pid=$!
if [ "$ending" = term ] || [ "$ending" = close ] || [ "$ending" = error ]; then
	i=0
	while [ ! -e "$sandbox/Documents/ready" ] && [ $i -lt 900 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$(( i + 1 )); done
	if [ "$ending" = term ]; then
		kill -TERM $pid
	else
		w=$( xdotool search --sync --onlyvisible --pid $pid | head -n 1 )
		echo "$DISPLAY $w" >"$dir/window.tmp" && mv "$dir/window.tmp" "$dir/window.id"
	fi
fi
)";

class EndingRuns : public LumoraProgram
{
	protected:
		// Runs the game that makes the live part and then ends so, and checks its status.
		void RunEnding( const Ending& ending, const Live& live )
		{
			SCOPED_TRACE( std::string( ending.name ) + " with " + live.name + " live" );
			WriteText( Path( "drive.sh" ), std::string( kDriveEnding ) + kAwaitTheRunsEnd );
			const std::string clip = ReadText( kGames + "pickers/picks/clip.mp4" );
			ASSERT_FALSE( clip.empty() );
			std::string tag = std::to_string( ++fRound );
			std::string game = MakeDir( "game" + tag );
			WriteText( game + "/main.lua", EndingGame( ending, live ) );
			WriteText( game + "/clip.mp4", clip );
			WriteText( game + "/page.html", "<html><body style='background:#2050a0'><p>page</p></body></html>\n" );
			std::string sandbox = MakeDir( "sandbox" + tag );
			unlink( Path( "window.id" ).c_str() );
			unlink( Path( "status" ).c_str() );
			pid_t pid = Start( { "-u", "SDL_VIDEODRIVER", "timeout", "200", XvfbRun(), "-a", "-s", "-screen 0 640x480x24 -ac",
				"sh", Path( "drive.sh" ), fDir, LumoraPath(), game, sandbox, ending.name }, "driver", "/usr/bin/env" );
			ASSERT_GT( pid, 0 );
			const bool closes = 0 == strcmp( ending.name, "close" ) || 0 == strcmp( ending.name, "error" );
			if ( closes ) { EXPECT_TRUE( SendCloseRequestWhenNamed( Path( "window.id" ) ) ); }
			Result driver = Finish( pid, "driver" );
			const std::string out = ReadText( Path( "game.out" ) ), err = ReadText( Path( "game.err" ) );
			ASSERT_EQ( 0, driver.status ) << driver.err << err;
			EXPECT_EQ( std::to_string( ending.status ) + "\n", ReadText( Path( "status" ) ) ) << out << err << driver.err;
			EXPECT_THAT( driver.err, Not( HasSubstr( "killed" ) ) );
			EXPECT_THAT( err, Not( HasSubstr( "running headless" ) ) );
			EXPECT_THAT( err, Not( HasSubstr( "Sanitizer" ) ) );
			EXPECT_THAT( err, Not( HasSubstr( "runtime error" ) ) );
			EXPECT_THAT( err, Not( HasSubstr( "PANIC" ) ) );
			// The leak check stops every thread: none of the engine's is left running.
			EXPECT_THAT( err, Not( HasSubstr( "was not suspended" ) ) );
			if ( closes || 0 == strcmp( ending.name, "term" ) || 0 == strcmp( ending.name, "listener" ) )
			{
				EXPECT_THAT( out, HasSubstr( "live\n" ) );
			}
		}

		int fRound = 0;
};

class RunEndings : public EndingRuns, public ::testing::WithParamInterface< Ending > {};

TEST_P( RunEndings, EndTheWindowRunWithTheirStatusWhateverIsLive )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	for ( const Live& live : kLives ) { RunEnding( GetParam(), live ); }
}

// A game stuck in a loop (in its main chunk or a listener) is ended by one SIGTERM and by the
// window's close all the same, within a few seconds (the driver gives it 30).
TEST_F( EndingRuns, AGameStuckInALoopEndsOnOneSignalOrTheWindowsClose )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	for ( const Live& loop : kLoops )
	{
		RunEnding( kTerm, loop );
		RunEnding( kClose, loop );
	}
}

INSTANTIATE_TEST_SUITE_P( Endings, RunEndings, ::testing::ValuesIn( kEndings ),
	[]( const ::testing::TestParamInfo< Ending >& info ) { return std::string( info.param.name ); } );

// A plug-in library a finalizer calls at the close: setup makes `lib` (before the finalizer
// exists, or after it), calls are the functions tried, each a { name, function }.
struct LibraryCase
{
	const char* name;
	const char* setup;
	const char* calls;
};

const LibraryCase kLibraryCases[] = {
	{ "iCloud", "local lib = require( 'plugin.iCloud' )", R"(
		{ "set", function() return lib.set( "k", 1 ) end },
		{ "get", function() return lib.get( "k" ) end },
		{ "delete", function() return lib.delete( "k" ) end },
		{ "synchronize", function() return lib.synchronize() end },
		{ "setKVSListener", function() return lib.setKVSListener( function() end ) end },
		{ "identityToken", function() return lib.identityToken() end },
		{ "docWrite", function() return lib.docWrite( { filename = "a.txt", contents = "x" } ) end },
		{ "recordCreate", function() return lib.recordCreate( { type = "Note", table = { n = { type = "number", number = 1 } } } ) end },
	)" },
	{ "iap", "local lib = require( 'plugin.apple.iap' )", R"(
		{ "init", function() return lib.init( function() end ) end },
		{ "loadProducts", function() return lib.loadProducts( { "coins" }, function() end ) end },
		{ "restore", function() return lib.restore() end },
		{ "isActive", function() return lib.isActive end },
	)" },
	{ "store", "local lib = require( 'store' )", R"(
		{ "init", function() return lib.init( function() end ) end },
		{ "loadProducts", function() return lib.loadProducts( { "coins" }, function() end ) end },
		{ "restore", function() return lib.restore() end },
	)" },
	{ "network", "local lib = network", R"(
		{ "request", function() return lib.request( "http://127.0.0.1:9/", "GET", function() end ) end },
		{ "download", function() return lib.download( "http://127.0.0.1:9/", "GET", function() end, "a.bin", system.TemporaryDirectory ) end },
		{ "cancel", function() return lib.cancel( {} ) end },
		{ "setStatusListener", function() return lib.setStatusListener( "127.0.0.1", function() end ) end },
		{ "getConnectionStatus", function() return lib.getConnectionStatus() end },
	)" },
	{ "notifications", "local lib = require( 'plugin.notifications.v2' )", R"(
		{ "scheduleNotification", function() return lib.scheduleNotification( 60, { alert = "late" } ) end },
		{ "cancelNotification", function() return lib.cancelNotification() end },
		{ "getDeviceToken", function() return lib.getDeviceToken() end },
		{ "registerForPushNotifications", function() return lib.registerForPushNotifications() end },
	)" },
	{ "game centre", "local lib = {}\npackage.loaded.gameNetwork = lib\nrequire( 'LumoraProvider.gameNetwork.gamecenter' )", R"(
		{ "init", function() return lib.init( "gamecenter", function() end ) end },
		{ "request", function() return lib.request( "setHighScore", { localPlayerScore = { category = "b", value = 1 } } ) end },
		{ "show", function() return lib.show( "leaderboards" ) end },
	)" },
	{ "analytics", "local lib = require( 'plugin.googleAnalytics.v2' )", R"(
		{ "init", function() return lib.init() end },
		{ "logEvent", function() return lib.logEvent( "late", { n = 1 } ) end },
		{ "logScreenName", function() return lib.logScreenName( "end" ) end },
	)" },
	{ "ads", "local lib = require( 'plugin.applovinMax' )", R"(
		{ "init", function() return lib.init( function() end, { sdkKey = "k" } ) end },
		{ "load", function() return lib.load( "interstitial" ) end },
		{ "isLoaded", function() return lib.isLoaded( "interstitial" ) end },
		{ "show", function() return lib.show( "interstitial" ) end },
	)" },
};

// Made before the library, the finalizer runs after the library's own object is finalized;
// made after it and collecting first, it finalizes the library itself.
std::string
LibraryGame( const LibraryCase& c, bool collectFirst )
{
	std::string keep = R"(
local keep = newproxy( true )
getmetatable( keep ).__gc = function()
	if COLLECT then collectgarbage() end
	for _, call in ipairs( CALLS ) do
		local ok, message = pcall( call[2] )
		print( "late call", call[1], ok and "ok" or ( "error: " .. tostring( message ) ) )
	end
	print( "finalizer done" )
end
_G.keepUntilTheEnd = keep
)";
	std::string library = std::string( c.setup ) + "\nCALLS = {" + c.calls + "}\n";
	std::string collect = std::string( "COLLECT = " ) + ( collectFirst ? "true" : "false" ) + "\n";
	return collect + ( collectFirst ? library + keep : keep + library ) + "print( 'main' )\n";
}

// Every plug-in library called from a finalizer at the close, after its own object was
// finalized or while it still lives: each call works or raises an error that says the
// library is gone; nothing crashes, reads freed memory or leaks.
TEST_F( RunEnd, PlugInLibrariesCalledByAFinalizerAtTheCloseWorkOrSayTheyAreGone )
{
	for ( const LibraryCase& c : kLibraryCases )
	{
		for ( bool collectFirst : { false, true } )
		{
			SCOPED_TRACE( std::string( c.name ) + ( collectFirst ? ", collecting first" : "" ) );
			std::string game = MakeDir( std::string( "library-" ) + ( collectFirst ? "c-" : "" ) + c.name );
			WriteText( game + "/main.lua", LibraryGame( c, collectFirst ) );
			Result r = Lumora( { "--headless", "--frames", "3", game } );
			EXPECT_EQ( 0, r.status ) << r.out << r.err;
			EXPECT_THAT( r.err, Not( HasSubstr( "Sanitizer" ) ) );
			EXPECT_THAT( r.err, Not( HasSubstr( "runtime error" ) ) );
			EXPECT_EQ( 1u, Occurrences( r.out, "finalizer done\n" ) ) << r.out << r.err;
			const size_t calls = Occurrences( c.calls, "\n\t\t{ \"" );
			EXPECT_EQ( calls, Occurrences( r.out, "late call\t" ) ) << r.out;
			// An error names the function and says it is no longer available.
			EXPECT_EQ( Occurrences( r.out, "\terror: " ), Occurrences( r.out, " is no longer available\n" ) ) << r.out;
		}
	}
}

// What finalizers make at the close (display objects, a canvas, sounds, a request, a library
// required there, objects whose own finalizers make more) is finalized and freed too.
TEST_F( RunEnd, ObjectsMadeByFinalizersAtTheCloseAreFreed )
{
	const char* const kMakeLate = R"(
local function makeLate( depth )
	local function try( what, f, ... )
		local ok, value = pcall( f, ... )
		print( "late", depth, what, ok, ok and type( value ) or tostring( value ) )
	end
	try( "rect", display.newRect, 10, 10, 10, 10 )
	try( "text", display.newText, "late", 20, 20, native.systemFont, 12 )
	try( "canvas", graphics.newTexture, { type = "canvas", width = 16, height = 16 } )
	try( "sound", audio.loadSound, "tone.wav" )
	try( "request", network.request, "http://127.0.0.1:9/", "GET", function() end )
	try( "iCloud", require, "plugin.iCloud" )
	if depth < 3 then
		local next = newproxy( true )
		getmetatable( next ).__gc = function() makeLate( depth + 1 ) end
	end
end
local keep = newproxy( true )
getmetatable( keep ).__gc = function()
	if COLLECT then collectgarbage() end
	makeLate( 1 )
	print( "finalizer done" )
end
_G.keepUntilTheEnd = keep
print( "main" )
)";
	for ( bool collectFirst : { false, true } )
	{
		SCOPED_TRACE( collectFirst ? "collecting first" : "plain" );
		std::string game = MakeDir( collectFirst ? "late-c" : "late" );
		WriteText( game + "/main.lua", std::string( "COLLECT = " ) + ( collectFirst ? "true" : "false" ) + "\n" + kMakeLate );
		ASSERT_TRUE( SoundFiles::Write( game + "/tone.wav", SoundFiles::kWav, SoundFiles::Tones( { { 440.0, 0.05 } } ) ) );
		Result r = Lumora( { "--headless", "--frames", "3", game } );
		EXPECT_EQ( 0, r.status ) << r.out << r.err;
		EXPECT_THAT( r.err, Not( HasSubstr( "Sanitizer" ) ) );
		EXPECT_THAT( r.err, Not( HasSubstr( "leak" ) ) );
		EXPECT_EQ( 1u, Occurrences( r.out, "finalizer done\n" ) ) << r.out;
		for ( const char* depth : { "1", "2", "3" } )
		{
			// The network library may be finalized before the later rounds: then the
			// request is refused.
			for ( const char* what : { "rect\ttrue\ttable", "text\ttrue\ttable", "canvas\ttrue\tuserdata", "sound\ttrue\tuserdata",
				"request\t", "iCloud\ttrue\ttable" } )
			{
				std::string line = std::string( "late\t" ) + depth + "\t" + what;
				EXPECT_EQ( 1u, Occurrences( r.out, line ) ) << line << "\n" << r.out;
			}
		}
		if ( ! collectFirst ) { EXPECT_EQ( 1u, Occurrences( r.out, "late\t1\trequest\ttrue\tuserdata\n" ) ) << r.out; }
		EXPECT_EQ( Occurrences( r.out, "\tfalse\t" ), Occurrences( r.out, "is no longer available\n" ) ) << r.out;
	}
}

// A chain of finalizers that never ends (each makes a display object and the next link) is
// cut off after 64 rounds: no link runs after the bound, and the objects the last links
// made are freed all the same (their proxies leaked before). The cut-off holds also when
// the game hid newproxy from the globals, or shares one metatable among all the links.
TEST_F( RunEnd, AnEndlessFinalizerChainIsCutOffAndWhatItMadeIsFreed )
{
	struct Case { const char* name; const char* folder; const char* makeProxy; const char* after; };
	const Case cases[] = {
		{ "a metatable per link", "chain", "newproxy( true )", "" },
		{ "newproxy hidden", "chain-hidden", "newproxy( true )", "_G.newproxy = nil\n" },
		{ "one shared metatable", "chain-shared", "newproxy( shared )", "" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		std::string game = MakeDir( c.folder );
		WriteText( game + "/main.lua", std::string( R"(
local newproxy = newproxy
local links, link = {}, nil
local function gc( p )
	local n = links[ p ]
	if n then
		print( "link", n, type( display.newRect( 10, 10, 10, 10 ) ) )
		link( n + 1 )
	end
end
local shared = newproxy( true )
getmetatable( shared ).__gc = gc
link = function( n )
	local p = )" ) + c.makeProxy + R"(
	getmetatable( p ).__gc = gc
	links[ p ] = n
	return p
end
_G.first = link( 1 )
)" + c.after + "print( 'main' )\n" );
		Result r = Lumora( { "--headless", "--frames", "2", game } );
		EXPECT_EQ( 0, r.status ) << r.out << r.err;
		EXPECT_THAT( r.err, Not( HasSubstr( "Sanitizer" ) ) );
		EXPECT_THAT( r.err, Not( HasSubstr( "leak" ) ) );
		EXPECT_EQ( 64u, Occurrences( r.out, "\ttable\n" ) ) << r.out;
		EXPECT_EQ( 1u, Occurrences( r.out, "link\t64\ttable\n" ) ) << r.out;
	}
}

} // namespace
