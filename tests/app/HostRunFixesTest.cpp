// The lumora program end to end on the host's run loop and tools: suspension, errors that
// go unhandled, error values of every kind, scripted input at the edges of a run, signals
// and abandoned private bundles, parallel builds, compile errors and "#!" lines.
#include "Archive/Rtt_Archive.h"
#include "LeakCheck.h"
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

class HostRun : public LumoraProgram
{
	protected:
		std::vector< std::string > Bundles() const { return Names( Path( "cache/lumora/bundles" ) ); }

		// A game folder under the test directory that prints "ready" and then runs on.
		std::string EndlessGame( const std::string& name ) const
		{
			std::string game = MakeDir( name );
			WriteText( game + "/main.lua", "print( 'ready' )\n" );
			return game;
		}

		static int Count( const std::string& text, const std::string& part )
		{
			int n = 0;
			for ( size_t at = text.find( part ); at != std::string::npos; at = text.find( part, at + 1 ) ) { ++n; }
			return n;
		}
};

// While the runtime is suspended the host runs none of its frames: no enterFrame, timers
// and the engine clock stand still, and --frames still counts the host's frames. The
// game's own input script (suspend at frame 5, resume at frame 9) is in its folder.
TEST_F( HostRun, SuspendedRunsGetNoFramesAndTheirClockStandsStill )
{
	std::string game = kGames + "suspension";
	Result r = Lumora( { "--headless", "--frames", "12", "--script", game + "/input.jsonl", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "suspension.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

// An unhandled error is reported and the run goes on, as on a device: a configuration that
// fails leaves the defaults (30 frames a second) and main.lua still runs; an error in main
// and in a listener do not end the run. Each part of a report (its kind, the message, every
// line of the stack traceback) is a line of its own. The exit status still tells that
// errors went unhandled; a run without one ends with 0.
TEST_F( HostRun, UnhandledErrorsAreReportedAndTheRunGoesOn )
{
	Result r = Lumora( { "--headless", "--frames", "4", kGames + "errorsgoon" } );
	EXPECT_EQ( 1, r.status ) << r.err;
	const char* expected[] = {
		"lumora: ERROR: Runtime error\nlumora: config.lua:4: attempt to index local 'broken' (a nil value)\n",
		"main ran\n",
		"lumora: ERROR: Runtime error\nlumora: main.lua:12: end of main\nlumora: stack traceback:\n",
		"system\tapplicationStart",
		"frame\t1\t0.000",
		"frame\t2\t33.333", // 30 frames a second: the configured 60 did not take
		"lumora: ERROR: Runtime error\nlumora: main.lua:7: second frame\n",
		"frame\t3\t66.667",
		"frame\t4\t100.000",
		"system\tapplicationExit",
	};
	size_t at = 0;
	for ( const char* line : expected )
	{
		size_t found = r.out.find( line, at );
		EXPECT_NE( std::string::npos, found ) << "missing or out of order: " << line << "\n" << r.out;
		if ( found != std::string::npos ) { at = found; }
	}
	EXPECT_THAT( r.out, Not( HasSubstr( "frame\t5" ) ) );

	// Errors that an unhandledError listener handles leave the status 0.
	r = Lumora( { "--headless", "--frames", "6", kGames + "errorvalues" } );
	EXPECT_EQ( 0, r.status ) << r.out << r.err;
}

// Error values that are not strings are reported as Lua's interpreter reports them, through
// the same path as messages (log and unhandledError); a message holding a NUL byte is kept
// whole in errorMessage, and the stack trace still follows it.
TEST_F( HostRun, ErrorValuesOfEveryKindAreReported )
{
	Result r = Lumora( { "--headless", "--frames", "6", kGames + "errorvalues" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	struct Case { const char* unhandled; const char* log; };
	const Case cases[] = {
		{ "unhandled\t\"(error object is a table value)\"\t31\ttrue\n", "\nlumora: (error object is a table value)\nlumora: " },
		{ "unhandled\t\"(error object is a nil value)\"\t29\ttrue\n", "\nlumora: (error object is a nil value)\nlumora: " },
		{ "unhandled\t\"(error object is a boolean value)\"\t33\ttrue\n", "\nlumora: (error object is a boolean value)\nlumora: " },
		{ "unhandled\t\"42\"\t2\ttrue\n", "\nlumora: 42\nlumora: " },
		{ "unhandled\t\"nul\\000inside\"\t10\ttrue\n", "\nlumora: nul\\0inside\nlumora: " },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.unhandled );
		EXPECT_THAT( r.out, HasSubstr( c.unhandled ) );
		EXPECT_THAT( r.out, HasSubstr( std::string( "lumora: ERROR: Runtime error" ) + c.log + "stack traceback:" ) );
	}
	EXPECT_EQ( 5, Count( r.out, "lumora: ERROR: Runtime error" ) ) << r.out;
}

// The first frame's scripted events come after the main chunk, so its listeners see them;
// a scripted exit ends the run before anything else of its frame, and the game gets
// applicationExit once however many exit lines follow.
TEST_F( HostRun, ScriptedInputAtTheEdgesOfARun )
{
	std::string game = kGames + "scriptedge";
	Result r = Lumora( { "--headless", "--frames", "10", "--script", game + "/input.jsonl", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "scriptedge.log" ), r.out );
	EXPECT_EQ( 1, Count( r.out, "applicationExit" ) );
}

// Ctrl-C, SIGTERM and SIGHUP remove the private bundle of a game folder and end the run
// with 128 + the signal.
TEST_F( HostRun, EndingSignalsRemoveThePrivateBundle )
{
	std::string game = EndlessGame( "endless" );
	for ( int signal : { SIGINT, SIGTERM, SIGHUP } )
	{
		SCOPED_TRACE( signal );
		std::string tag = "signal" + std::to_string( signal );
		pid_t pid = Start( { "--headless", game }, tag );
		ASSERT_TRUE( WaitForOutput( tag, "ready" ) );
		EXPECT_EQ( 1u, Bundles().size() ) << "the run's private bundle";
		ASSERT_EQ( 0, kill( pid, signal ) );
		Result r = Finish( pid, tag );
		EXPECT_EQ( 128 + signal, r.status ) << r.err;
		EXPECT_THAT( Bundles(), ::testing::IsEmpty() );
	}
}

// Ctrl-C ends a run with 130 from its first moments on, also when lumora was started as a
// shell's background job (which starts ignoring SIGINT): as its own code starts (the
// sanitizer build spends a large part of a second there before main), as it starts itself
// again (a relative LD_LIBRARY_PATH entry has it do so; the signal comes just before the new
// program replaces the old one), and once the game runs.
TEST_F( HostRun, AnEarlyCtrlCEndsTheRunAsALaterOneDoes )
{
	std::string game = EndlessGame( "endless" );
	struct Case { const char* name; const char* interruptAt; };
	for ( const Case& c : { Case{ "as lumora's own code starts", "start" }, Case{ "as lumora starts again", "restart" },
		Case{ "once the game runs", nullptr } } )
	{
		SCOPED_TRACE( c.name );
		const bool early = nullptr != c.interruptAt;
		std::string tag = early ? c.interruptAt : "running", pidFile = Path( tag + ".pid" );
		std::string preload = early ? std::string( "LUMORA_INTERRUPT_AT=" ) + c.interruptAt + " LD_LIBRARY_PATH=:/nonexistent LD_PRELOAD='"
			+ LUMORA_INTERRUPT_AT_START_LIBRARY + "' ASAN_OPTIONS='" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ) + "' "
			: std::string();
		// The shell's background job, whose status the shell answers.
		pid_t shell = Start( { "-c", preload + "\"$0\" \"$@\" & echo $! >'" + pidFile + "'; wait $!", LumoraPath(),
			"--headless", "--frames", early ? "3" : "100000", game }, tag, "/bin/sh" );
		if ( ! early )
		{
			ASSERT_TRUE( WaitForOutput( tag, "ready" ) );
			ASSERT_EQ( 0, kill( (pid_t)std::stol( ReadText( pidFile ) ), SIGINT ) );
		}
		Result r = Finish( shell, tag );
		EXPECT_EQ( 128 + SIGINT, r.status ) << r.err;
		if ( early ) { EXPECT_EQ( "", r.out ) << "the game never ran"; }
		EXPECT_THAT( Bundles(), ::testing::IsEmpty() );
	}
}

// A run killed with SIGKILL cannot clean up, but its launcher process removes the private
// bundle once the run is gone. A bundle left when both went (a crash of the machine) is
// removed by the next run, which keeps those of live runs.
TEST_F( HostRun, BundlesOfEndedRunsAreRemovedAtStart )
{
	std::string game = EndlessGame( "endless" );
	pid_t killed = Start( { "--headless", game } );
	ASSERT_TRUE( WaitForOutput( "run", "ready" ) );
	ASSERT_EQ( 1u, Bundles().size() );
	ASSERT_EQ( 0, kill( killed, SIGKILL ) );
	EXPECT_EQ( 128 + SIGKILL, Finish( killed ).status );
	for ( int i = 0; i < 500 && ! Bundles().empty(); i++ ) { std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) ); }
	EXPECT_THAT( Bundles(), ::testing::IsEmpty() ) << "the launcher removed the killed run's bundle";

	// What a run whose launcher went too leaves: its bundle, named after its process.
	std::vector< std::string > left = { "endless-" + std::to_string( (long)killed ) + "-a1b2c3" };
	MakeDir( "cache/lumora/bundles/" + left[0] + "/images" );
	WriteText( Path( "cache/lumora/bundles/" + left[0] + "/main.lu" ), "x" );

	pid_t running = Start( { "--headless", game }, "live" );
	ASSERT_TRUE( WaitForOutput( "live", "ready" ) );
	std::vector< std::string > now = Bundles();
	EXPECT_THAT( now, Not( ::testing::Contains( left[0] ) ) ) << "the killed run's bundle went";
	EXPECT_EQ( 1u, now.size() );

	Result r = Lumora( { "--headless", "--frames", "2", kGames + "fps30" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( now, Bundles() ) << "the live run's bundle stays";
	kill( running, SIGTERM );
	EXPECT_EQ( 128 + SIGTERM, Finish( running, "live" ).status );
	EXPECT_THAT( Bundles(), ::testing::IsEmpty() );
}

// Builds into one bundle at the same time all succeed and leave a whole bundle.
TEST_F( HostRun, ParallelBuildsIntoOneBundle )
{
	MakeDir( "src/scenes/levels" );
	MakeDir( "src/images" );
	WriteText( Path( "src/main.lua" ), "print( require( 'scenes.levels.one' ), require( 'scenes.menu' ) )" );
	WriteText( Path( "src/scenes/menu.lua" ), "return 'menu'" );
	WriteText( Path( "src/scenes/levels/one.lua" ), "return 'one'" );
	// Many folders, so that the builds make them at the same time.
	for ( int i = 0; i < 400; i++ )
	{
		std::string set = "src/images/set" + std::to_string( i );
		ASSERT_EQ( 0, mkdir( Path( set ).c_str(), 0755 ) );
		ASSERT_EQ( 0, mkdir( Path( set + "/small" ).c_str(), 0755 ) );
		WriteText( Path( set + "/small/tile.txt" ), std::string( 100, 'a' + i % 26 ) );
	}
	std::string bundle = Path( "bundle" );
	std::vector< pid_t > builds;
	for ( int i = 0; i < 8; i++ )
	{
		builds.push_back( Start( { "build", Path( "src" ), bundle }, "build" + std::to_string( i ) ) );
	}
	for ( int i = 0; i < 8; i++ )
	{
		Result r = Finish( builds[i], "build" + std::to_string( i ) );
		EXPECT_EQ( 0, r.status ) << "build " << i << ": " << r.err;
	}
	Rtt::Archive archive( ( bundle + "/resource.lumora-archive" ).c_str() );
	EXPECT_FALSE( archive.IsCorrupted() );
	std::vector< std::string > entries;
	for ( size_t i = 0; i < archive.GetEntryCount(); i++ ) { entries.push_back( archive.GetEntryName( i ) ); }
	std::sort( entries.begin(), entries.end() );
	EXPECT_THAT( entries, ::testing::ElementsAre( "main.lu", "scenes.levels.one.lu", "scenes.menu.lu" ) );
	EXPECT_EQ( std::string( 100, 'h' ), ReadText( bundle + "/images/set7/small/tile.txt" ) );
	EXPECT_EQ( 400u, Names( bundle + "/images" ).size() );
	EXPECT_EQ( std::vector< std::string >( { "LumoraResources.bundle", "images", "resource.lumora-archive" } ), Names( bundle ) ) << "no temporary files left";
	for ( const std::string& name : Names( bundle + "/LumoraResources.bundle" ) )
	{
		EXPECT_TRUE( name.size() > 4 && 0 == name.compare( name.size() - 4, 4, ".png" ) ) << "no partly written engine resource left: " << name;
	}
	Result r = Lumora( { "--headless", "--frames", "1", bundle } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "one\tmenu\n", r.out );
}

// Compile errors name file and line, also those the Lua compiler raises without them; a
// --script that names a directory and a --sandbox that names a file or cannot be made are
// usage errors.
TEST_F( HostRun, CompileErrorsNameTheLineAndBadPathsAreUsageErrors )
{
	MakeDir( "src" );
	WriteText( Path( "src/main.lua" ), "print( 1 )" );
	// More distinct constants than one function may hold: 300 numbers a line after the
	// first, so the 262144th (the first too many) is on line 875.
	std::string big = "local t = {\n";
	for ( int line = 0, n = 1; line < 1000; line++ )
	{
		for ( int i = 0; i < 300; i++, n++ ) { big += std::to_string( n ) + ","; }
		big += "\n";
	}
	big += "}\n";
	WriteText( Path( "src/big.lua" ), big );
	Result r = Lumora( { "build", Path( "src" ), Path( "out" ) } );
	EXPECT_EQ( 1, r.status );
	EXPECT_THAT( r.err, HasSubstr( "lumora: big.lua:875: constant table overflow" ) );

	MakeDir( "scripts" );
	WriteText( Path( "sandbox" ), "a file" );
	struct Case { const char* name; std::vector< std::string > args; const char* message; };
	const Case cases[] = {
		{ "script is a directory", { "--headless", "--frames", "1", "--script", Path( "scripts" ), kGames + "fps30" },
			"--script names a directory" },
		{ "sandbox is a file", { "--headless", "--frames", "1", "--sandbox", Path( "sandbox" ), kGames + "fps30" },
			"--sandbox names something other than a directory" },
		{ "sandbox cannot be made", { "--headless", "--frames", "1", "--sandbox", Path( "sandbox/inside" ), kGames + "fps30" },
			"cannot make the --sandbox folder" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		r = Lumora( c.args );
		EXPECT_EQ( 2, r.status );
		EXPECT_THAT( r.err, HasSubstr( c.message ) );
		EXPECT_THAT( r.err, HasSubstr( "usage: lumora" ) );
		EXPECT_EQ( "", r.out );
	}
}

// A first line starting with '#' is skipped by lumora build and lumorac, and the lines
// after it keep their numbers.
TEST_F( HostRun, AHashLineFirstIsSkipped )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), "#!/usr/bin/env lua\nprint( 'hello' )\nerror( 'on line three' )\n" );
	Result r = Lumora( { "--headless", "--frames", "1", Path( "game" ) } );
	EXPECT_EQ( 1, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "hello\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "main.lua:3: on line three" ) );

	struct Case { const char* source; int status; const char* message; };
	const Case cases[] = {
		{ "#!/usr/bin/lua\nreturn 1\n", 0, "" },
		{ "# only a comment line", 0, "" },
		{ "#!/usr/bin/lua\n\nlocal = 1\n", 1, "/tool.lua:3: '<name>' expected near '='" },
		{ "return 1\n# not first\n", 1, "/tool.lua:2: '<eof>' expected near '#'" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.source );
		WriteText( Path( "tool.lua" ), c.source );
		unlink( Path( "tool.lu" ).c_str() );
		pid_t pid = Start( { Path( "tool.lua" ) }, "lumorac", ProgramPath( "lumorac" ) );
		r = Finish( pid, "lumorac" );
		EXPECT_EQ( c.status, r.status ) << r.err;
		EXPECT_THAT( r.err, HasSubstr( c.message ) );
		EXPECT_EQ( 0 == c.status, 0 == access( Path( "tool.lu" ).c_str(), F_OK ) );
	}
}

// What of the Lua compiler a game keeps: require finds a .lua file in the bundle through
// package.path and loadstring compiles; load, dofile and loadfile are switched off.
TEST_F( HostRun, WhatOfTheCompilerAGameKeeps )
{
	MakeDir( "src" );
	WriteText( Path( "src/main.lua" ),
		"print( require( 'helper' ).value )\n"
		"print( loadstring( 'return 1 + 1' )() )\n"
		"print( 'load', load( function() return nil end ) )\n"
		"print( 'dofile', dofile( 'helper.lua' ) )\n"
		"print( 'loadfile', loadfile( 'helper.lua' ) )\n" );
	ASSERT_EQ( 0, Lumora( { "build", Path( "src" ), Path( "bundle" ) } ).status );
	WriteText( Path( "bundle/helper.lua" ), "return { value = 'from source' }" );
	Result r = Lumora( { "--headless", "--frames", "1", Path( "bundle" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "from source\n2\n" ) );
	for ( const char* name : { "load", "dofile", "loadfile" } )
	{
		EXPECT_THAT( r.out, HasSubstr( std::string( "Error: " ) + name + "() is not available because the parser is not loaded" ) );
		EXPECT_THAT( r.out, HasSubstr( std::string( "\n" ) + name + "\n" ) );
	}
}

} // namespace
