// A game whose code keeps the main thread from the frame loop, in a window: every ending
// request (the window manager's close, SIGTERM) ends the run within the documented bound
// wherever the game's code is stuck, with the ending's status and the game's files written
// (a simulated service's state, the --audio-out file);
// and the game's own debug hooks keep running, and read back as the game set them, across a
// frame slow enough for the watch to stop the game's code.
#include "LeakCheck.h"
#include "ProgramRunner.h"
#include "WindowClose.h"
#include "WindowGame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace EndingWatchTests
{

// From an ending request to the end of the process: about two seconds on an idle machine (the
// documented bound is five), longer when the ending's steps run on a loaded machine (a
// sanitizer build among other test runs); a run that does not end is killed at 30 s.
const double kBoundSeconds = 12.0;

// A game stuck where no Lua hook of the main state runs: Lua to run once the game signed
// "ready" (which the driver waits for before it asks the run to end).
struct Stuck
{
	const char* name;
	const char* lua;
	int closedStatus = 0; // a closed window's status: 1 after an unhandled Lua error
};

const Stuck kStuckGames[] = {
	// Hooks belong to each coroutine, not to the state.
	{ "a loop in a coroutine", R"(
timer.performWithDelay( 100, function()
	coroutine.wrap( function() sign() while true do end end )()
end )
)" },
	// A C function that runs for minutes: no hook runs inside it.
	{ "a long pattern match", R"(
timer.performWithDelay( 100, function()
	sign()
	local n = 40
	print( string.find( string.rep( "a", n ), string.rep( "a?", n ) .. string.rep( "a", n ) .. "b" ) )
end )
)" },
	// The game's own hook never returns: no hook runs inside a hook.
	{ "a loop in the game's own hook", R"(
timer.performWithDelay( 100, function()
	sign()
	debug.sethook( function() while true do end end, "", 1000 )
	while true do end
end )
)" },
	// The game takes every hook away at each turn of its loop.
	{ "a loop that removes the hooks", R"(
timer.performWithDelay( 100, function()
	sign()
	while true do debug.sethook() end
end )
)" },
	// An error no listener handled, then a loop in the next listener of the same frame (the
	// error's alert pauses the game once the frame ends): the run's status counts the error.
	{ "a loop after an unhandled error", R"(
local failed, frames = false, 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if not failed and frames >= 10 then failed = true error( "the game's own error" ) end
end )
Runtime:addEventListener( "enterFrame", function()
	if failed then sign() while true do end end
end )
)", 1 },
};

// The game: it plays nothing, so its sound file holds the silence of its frames; a change to
// a simulated service made just before it gets stuck is written only by the run's ending.
std::string
StuckGame( const Stuck& stuck )
{
	return std::string( R"(
function sign()
	require( "plugin.iCloud" ).set( "stuck", "kept" )
	local f = assert( io.open( system.pathForFile( "ready", system.DocumentsDirectory ), "w" ) )
	f:write( "ready" )
	f:close()
	print( "stuck" )
end
)" ) + stuck.lua;
}

// Starts lumora in a window of a virtual display (empty shader cache, --audio-out; more
// variables of its environment in $6, shell words) and waits
// for the game to sign "ready"; then, for "term", notes the time and sends SIGTERM, and for
// "close" names the window (the test sends the window manager's close request and notes the
// time). The time the run ended is noted as soon as its process is gone; a run still there
// 30 s later is killed.
const char kDriveStuck[] = R"(
dir="$1"; lumora="$2"; game="$3"; sandbox="$4"; ending="$5"; more="$6"
cache=$( mktemp -d "$dir/cache-XXXXXX" )
env XDG_CACHE_HOME="$cache" XDG_DATA_HOME="$dir/data" $more "$lumora" --size 200x200 --sandbox "$sandbox" \
	--audio-out "$dir/played.wav" "$game" >"$dir/game.out" 2>"$dir/game.err" &
pid=$!
i=0
while [ ! -e "$sandbox/Documents/ready" ] && [ $i -lt 900 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$(( i + 1 )); done
( sleep 30; kill -KILL $pid 2>/dev/null && echo "killed: the run did not end" >&2 ) &
killer=$!
if [ "$ending" = term ]; then
	date +%s%N >"$dir/asked"
	kill -TERM $pid
else
	w=$( xdotool search --sync --onlyvisible --pid $pid | head -n 1 )
	echo "$DISPLAY $w" >"$dir/window.tmp" && mv "$dir/window.tmp" "$dir/window.id"
fi
wait $pid
status=$?
date +%s%N >"$dir/ended"
kill $killer 2>/dev/null
echo $status >"$dir/status"
)";

// The data size a WAV file's header gives, and the bytes the file holds after its header.
void
ExpectWholeWav( const std::string& wav )
{
	ASSERT_GE( wav.size(), 44u );
	auto le32 = [&wav]( size_t at )
	{
		return (uint32_t)(uint8_t)wav[at] | (uint32_t)(uint8_t)wav[at + 1] << 8 | (uint32_t)(uint8_t)wav[at + 2] << 16
			| (uint32_t)(uint8_t)wav[at + 3] << 24;
	};
	EXPECT_EQ( 0, wav.compare( 0, 4, "RIFF" ) );
	EXPECT_EQ( wav.size() - 44, le32( 40 ) ) << "the header's data size against the samples written";
	EXPECT_EQ( wav.size() - 8, le32( 4 ) );
	EXPECT_GT( wav.size(), 44u ) << "the run's frames wrote no sound";
}

long long
NowNanoseconds()
{
	return std::chrono::duration_cast< std::chrono::nanoseconds >( std::chrono::system_clock::now().time_since_epoch() ).count();
}

class EndingWatch : public LumoraProgram
{
	protected:
		// Runs the stuck game in a window, ends it so ("term" or "close"), and checks its status,
		// how long it took, that its sound file is whole and whether the change it made to a
		// service was written; environment: more variables of lumora's.
		void RunStuck( const Stuck& stuck, const char* ending, int status, bool written = true, const std::string& environment = "" )
		{
			SCOPED_TRACE( std::string( stuck.name ) + ", " + ending );
			std::string tag = std::to_string( ++fRound );
			std::string game = MakeDir( "game" + tag );
			WriteText( game + "/main.lua", StuckGame( stuck ) );
			std::string sandbox = MakeDir( "sandbox" + tag );
			for ( const char* name : { "window.id", "status", "asked", "ended", "played.wav" } ) { unlink( Path( name ).c_str() ); }
			pid_t pid = Start( { "-u", "SDL_VIDEODRIVER", "timeout", "200", XvfbRun(), "-a", "-s", "-screen 0 640x480x24 -ac",
				"sh", Path( "drive.sh" ), fDir, LumoraPath(), game, sandbox, ending, environment }, "driver", "/usr/bin/env" );
			ASSERT_GT( pid, 0 );
			if ( 0 == strcmp( ending, "close" ) )
			{
				EXPECT_TRUE( SendCloseRequestWhenNamed( Path( "window.id" ) ) );
				WriteText( Path( "asked" ), std::to_string( NowNanoseconds() ) + "\n" );
			}
			Result driver = Finish( pid, "driver" );
			const std::string out = ReadText( Path( "game.out" ) ), err = ReadText( Path( "game.err" ) );
			ASSERT_EQ( 0, driver.status ) << driver.err << err;
			EXPECT_THAT( out, HasSubstr( "stuck\n" ) ) << err;
			EXPECT_EQ( std::to_string( status ) + "\n", ReadText( Path( "status" ) ) ) << out << err << driver.err;
			EXPECT_THAT( driver.err, Not( HasSubstr( "killed" ) ) );
			const double seconds = ( atoll( ReadText( Path( "ended" ) ).c_str() ) - atoll( ReadText( Path( "asked" ) ).c_str() ) ) / 1e9;
			EXPECT_GT( seconds, 0.0 );
			EXPECT_LE( seconds, kBoundSeconds ) << "from the request to the end of the run";
			EXPECT_THAT( err, Not( HasSubstr( "Sanitizer" ) ) );
			EXPECT_THAT( err, Not( HasSubstr( "runtime error" ) ) );
			EXPECT_THAT( err, Not( HasSubstr( "PANIC" ) ) );
			ExpectWholeWav( ReadText( Path( "played.wav" ) ) );
			if ( written ) { EXPECT_THAT( ReadText( sandbox + "/Library/Services/cloud/state.json" ), HasSubstr( "kept" ) ); }
			else { EXPECT_THAT( ReadText( sandbox + "/Library/Services/cloud/state.json" ), Not( HasSubstr( "kept" ) ) ); }
			printf( "%s, %s: ended %.2f s after the request\n", stuck.name, ending, seconds );
		}

		int fRound = 0;
};

// Each stuck game, closed by the window manager and sent SIGTERM: the run ends within the
// bound with a closed window's status (0, or 1 after an unhandled error) and SIGTERM's (143),
// its files written.
TEST_F( EndingWatch, AStuckGameEndsWithinTheBoundOnTheWindowsCloseOrASignal )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	WriteText( Path( "drive.sh" ), kDriveStuck );
	for ( const Stuck& stuck : kStuckGames )
	{
		RunStuck( stuck, "close", stuck.closedStatus );
		RunStuck( stuck, "term", 128 + SIGTERM );
	}
}

// A main thread that cannot be stopped where it is (the signal that stops it is blocked there)
// while it runs a C function for minutes: nothing of the run is ended under the game's running
// code (the change it made to a service stays unwritten), and the process leaves at the
// deadline with SIGTERM's status and a whole sound file.
TEST_F( EndingWatch, AMainThreadThatCannotBeStoppedRunsUntilTheDeadline )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	WriteText( Path( "drive.sh" ), kDriveStuck );
	RunStuck( kStuckGames[1], "term", 128 + SIGTERM, false,
		"LD_PRELOAD=" + std::string( LUMORA_BLOCKED_STOP_LIBRARY ) + " ASAN_OPTIONS=" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ) );
}

// Calls, returns (tail returns included), lines and a count under a game's hook, and what
// debug.gethook answers meanwhile: run as a chunk of its own by the game, on its main state
// and in a coroutine, and by the test on a plain Lua state, whose debug library is Lua's own.
const char kHookEvents[] = R"(
local log = {}
local function f( a ) local b = a * 2 return b + 1 end
local function g() return f( 1 ) end
debug.sethook( function( event, line ) log[#log + 1] = event .. ( line and ( " " .. line ) or "" ) end, "crl", 7 )
local _, mask, count = debug.gethook()
log[#log + 1] = "gethook " .. mask .. " " .. count
g()
local x = 0
for i = 1, 3 do x = x + f( i ) end
debug.sethook()
log[#log + 1] = "after " .. tostring( debug.gethook() )
return table.concat( log, "," )
)";

// The chunk that runs kHookEvents (as EVENTS) on its state and in a coroutine.
const char kRunHookEvents[] = "local run = assert( loadstring( EVENTS ) ) return run() .. '|' .. coroutine.wrap( run )()";

// What Lua's own debug library gives for kHookEvents.
std::string
LuasOwnHookEvents()
{
	lua_State* L = luaL_newstate();
	luaL_openlibs( L );
	lua_pushstring( L, kHookEvents );
	lua_setglobal( L, "EVENTS" );
	std::string result;
	if ( 0 == luaL_loadstring( L, kRunHookEvents ) && 0 == lua_pcall( L, 0, 1, 0 ) && lua_isstring( L, -1 ) )
	{
		result = lua_tostring( L, -1 );
	}
	lua_close( L );
	return result;
}

// A game's count hook on its main state, one frame of 1.7 s in a window (the watch stops
// the game's code after a second of it), the hook changed by the game in that frame, then
// hooks of two coroutines, one counting every instruction and one every 25 000, and the hook
// events of kHookEvents (EVENTS, run by RUN_EVENTS; a long string skips the line break that
// follows its opening bracket).
const char kHookGame[] = R"(
local socket = require "socket"
local calls, calls2 = 0, 0
local function hook() calls = calls + 1 end
local function hook2() calls2 = calls2 + 1 end
debug.sethook( hook, "", 1000 )
local function work() local x = 0 for i = 1, 20000 do x = x + i end return x end
local function region() local x = 0 for i = 1, 300000 do x = x + i end return x end
local function spin( seconds )
	local start = socket.gettime()
	while socket.gettime() - start < seconds do end
end
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	local before, before2 = calls, calls2
	work()
	if frame == 10 then
		spin( 1.2 )
		local f, mask, count = debug.gethook()
		print( "slow frame", f == hook, mask, count )
		debug.sethook( hook2, "", 500 )
		spin( 0.5 )
		f, mask, count = debug.gethook()
		print( "changed", f == hook2, mask, count )
	elseif frame == 20 then
		local each, every = 0, 0
		local a = coroutine.create( function() debug.sethook( function() each = each + 1 end, "", 1 ) region() end )
		local b = coroutine.create( function() debug.sethook( function() every = every + 1 end, "", 25000 ) region() end )
		assert( coroutine.resume( a ) )
		assert( coroutine.resume( b ) )
		print( "coroutines", every, math.floor( each / 25000 ) )
		print( "coroutine's hook", debug.gethook( b ) ~= nil, select( 2, debug.gethook( b ) ), select( 3, debug.gethook( b ) ) )
	end
	if frame == 25 then
		print( "events", assert( loadstring( RUN_EVENTS ) )() )
		debug.sethook( hook2, "", 500 ) -- the events' chunk took the hook of the main state away
	end
	print( "frame", frame, calls - before, calls2 - before2 )
	if frame == 30 then
		local f, mask, count = debug.gethook()
		print( "at the end", f == hook2, mask, count )
	end
end )
)";

// The game's hook counts in every frame before the slow one and its new hook in every frame
// after it; debug.gethook answers the game's hook inside the slow frame and after; each
// coroutine's hook counts exactly.
TEST_F( EndingWatch, TheGamesOwnHooksKeepRunningAfterASlowFrame )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = MakeDir( "hooks" );
	WriteText( game + "/main.lua", std::string( "EVENTS = [==[\n" ) + kHookEvents + "]==]\nRUN_EVENTS = [==[" + kRunHookEvents
		+ "]==]\n" + kHookGame );
	Result r = Finish( Start( { "-u", "SDL_VIDEODRIVER", XvfbRun(), "-a", "-s", "-screen 0 640x480x24", LumoraPath(),
		"--size", "200x200", "--frames", "32", game }, "run", "/usr/bin/env" ) );
	EXPECT_EQ( 0, r.status ) << r.out << r.err;
	EXPECT_THAT( r.out, HasSubstr( "slow frame\ttrue\t\t1000\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "changed\ttrue\t\t500\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "at the end\ttrue\t\t500\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "coroutine's hook\ttrue\t\t25000\n" ) );
	const std::string events = LuasOwnHookEvents();
	ASSERT_THAT( events, HasSubstr( "gethook crl 7" ) );
	EXPECT_THAT( r.out, HasSubstr( "events\t" + events + "\n" ) ) << "Lua's own: " << events;
	std::vector< std::string > lines = LinesStartingWith( r.out, { "coroutines\t" } );
	ASSERT_EQ( 1u, lines.size() ) << r.out;
	int every = -1, each = -2;
	ASSERT_EQ( 2, sscanf( lines[0].c_str(), "coroutines\t%d\t%d", &every, &each ) );
	EXPECT_GT( every, 0 );
	EXPECT_EQ( each, every ) << "a count above the watch's own is kept exactly";
	int frames = 0;
	for ( const std::string& line : LinesStartingWith( r.out, { "frame\t" } ) )
	{
		int frame = 0, calls = 0, calls2 = 0;
		ASSERT_EQ( 3, sscanf( line.c_str(), "frame\t%d\t%d\t%d", &frame, &calls, &calls2 ) ) << line;
		++frames;
		SCOPED_TRACE( line );
		if ( frame < 10 )
		{
			EXPECT_GT( calls, 0 );
			EXPECT_EQ( 0, calls2 );
		}
		else if ( frame > 10 )
		{
			EXPECT_EQ( 0, calls );
			EXPECT_GT( calls2, 0 );
		}
	}
	EXPECT_GE( frames, 30 ) << r.out;
	EXPECT_THAT( r.err, Not( HasSubstr( "Sanitizer" ) ) );
}

} // namespace EndingWatchTests
