// The lumora program end to end: small game folders are built and run headless, and what
// they print is compared with their expected logs; failures end with the documented exit
// statuses and messages.
#include "Archive/Rtt_Archive.h"
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

// ----------------------------------------------------------------------------

TEST_F( LumoraProgram, GamesPrintWhatTheirExpectedLogsSay )
{
	// A game folder holding input.jsonl runs with it as its --script, unless the case names
	// a script of its own.
	struct Case { const char* name; std::string game; const char* frames; const char* script = nullptr; };
	const Case cases[] = {
		{ "start", kGames + "start", "3" }, // fps 60 from config.lua; main, then applicationStart
		{ "fps30", kGames + "fps30", "3" }, // no config.lua: 30 frames a second
		{ "libraries", kGames + "libraries", "1" },
		{ "handlederror", kGames + "handlederror", "3" }, // an unhandledError listener answering true keeps the run going
		{ "demo", LUMORA_SOURCE_DIR "/demo/hello", "120" }, // the bundled demo
		// The demo played: a tap, the space key and a controller's A button drop crates, the
		// stick and a tilt lean gravity, a jolt shakes.
		{ "demo-input", LUMORA_SOURCE_DIR "/demo/hello", "120", LUMORA_TEST_DATA "/scripts/demo-input.jsonl" },
		{ "timers", kGames + "timers", "240" }, // repeats, same-time order, pause/resume, cancel
		{ "transitions", kGames + "transitions", "90" }, // half way, exact end, pause and resume by tag
		{ "composer", kGames + "composer", "90" }, // scene events, slideLeft and fade, removeScene
		{ "overlay", kGames + "overlay", "55" }, // overlay events, a modal overlay swallowing touches
		{ "reentry", kGames + "reentry", "30" }, // the current scene again, with and without recreate
		{ "lowmemory", kGames + "lowmemory", "25" }, // a memory warning frees the oldest hidden scene
		{ "taps", kGames + "taps", "60" }, // double taps without and with a tap delay
		{ "multitouch", kGames + "multitouch", "15" }, // one record per finger of a message, one drag; inhibited touches
		{ "keys", kGames + "keys", "14" }, // key names, codes, modifier flags and characters; remote presses, not while a controller is connected
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		std::vector< std::string > args = { "--headless", "--frames", c.frames };
		std::string script = c.script ? std::string( c.script ) : c.game + "/input.jsonl";
		if ( 0 == access( script.c_str(), R_OK ) ) { args.insert( args.end(), { "--script", script } ); }
		args.push_back( c.game );
		Result r = Lumora( args );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + c.name + ".log" ), r.out );
		EXPECT_EQ( "", r.err );
	}
	EXPECT_EQ( 0, Lumora( { "run", "--frames=2", "--headless", kGames + "fps30" } ).status ) << "run and --frames=N forms";
}

TEST_F( LumoraProgram, FailuresEndWithTheirExitStatusAndMessage )
{
	std::string empty = MakeDir( "empty" );
	WriteText( Path( "file" ), "x" );
	// A config.lua that does not compile: reported, the defaults stand (30 frames a second,
	// the 320x480 content) and main.lua runs.
	std::string badConfig = MakeDir( "badconfig" );
	WriteText( badConfig + "/config.lua", "application = { content = { fps = 60, width = 640 }\n" );
	WriteText( badConfig + "/main.lua", "print( 'main ran', display.fps, display.contentWidth )\n" );
	struct Case
	{
		const char* name;
		std::vector< std::string > args;
		int status;
		std::vector< std::string > out; // expected in standard output
		std::vector< std::string > err; // expected in standard error
		const char* absent; // never printed
	};
	const Case cases[] = {
		{ "syntax error", { "--headless", "--frames", "3", kGames + "syntaxerror" }, 1,
			{}, { "lumora: main.lua:3: unexpected symbol near 'local'" }, "never" },
		// The run goes on after an unhandled error; the exit status still tells of it.
		{ "runtime error", { "--headless", "--frames", "5", kGames + "runtimeerror" }, 1,
			{ "frame\t2", "lumora: ERROR: Runtime error", "main.lua:8: attempt to index local 'missing' (a nil value)",
				"frame\t5", "system\tapplicationExit" }, {}, "frame\t6" },
		{ "exitOnError", { "--headless", "--frames", "3", kGames + "exitonerror" }, 1,
			{ "before", "main.lua:2: fatal", "Exiting Application due to trapped Lua script error." }, {}, "applicationStart" },
		{ "config.lua syntax error", { "--headless", "--frames", "2", badConfig }, 1,
			{ "lumora: ERROR: Syntax error", "config.lua:2: '}' expected (to close '{' at line 1) near '<eof>'",
				"main ran\t30\t320" }, {}, "bundles" },
		{ "no main.lua", { "--headless", kGames + "nomain" }, 3,
			{}, { "holds neither main.lua nor resource.lumora-archive" }, nullptr },
		{ "empty directory", { "--headless", empty }, 3, {}, { "holds neither main.lua nor resource.lumora-archive" }, nullptr },
		{ "not a directory", { "--headless", Path( "file" ) }, 3, {}, { "is not a directory" }, nullptr },
		{ "no such game folder", { "--headless", Path( "missing" ) }, 3, {}, { "'" + Path( "missing" ) + "' does not exist" }, nullptr },
		{ "main.lua for its folder", { "--headless", kGames + "start/main.lua" }, 2, {},
			{ "is a Lua file: pass the game's folder instead (lumora '" + kGames + "start')" }, nullptr },
		{ "unknown option", { "--bogus", kGames + "start" }, 2, {}, { "unknown option '--bogus'", "usage: lumora" }, nullptr },
		{ "--version with a run", { "--version", "--headless", kGames + "start" }, 2, {},
			{ "--version stands alone: 'lumora --version' takes no other arguments", "usage: lumora" }, nullptr },
		{ "--help after options", { "--headless", "--help" }, 2, {},
			{ "--help stands alone: 'lumora --help' takes no other arguments" }, nullptr },
		{ "frames 0", { "--frames", "0", kGames + "start" }, 2, {}, { "--frames takes a whole number above 0" }, nullptr },
		{ "frames not a number", { "--frames", "3x", kGames + "start" }, 2, {}, { "usage: lumora" }, nullptr },
		{ "frames missing", { kGames + "start", "--frames" }, 2, {}, { "lumora: --frames takes a whole number above 0\nusage: lumora" }, nullptr },
		{ "no game", { "--headless" }, 2, {}, { "lumora: no game given: name the game's folder\nusage: lumora" }, nullptr },
		{ "two games", { kGames + "start", kGames + "fps30" }, 2, {},
			{ "lumora: unexpected argument '" + kGames + "fps30'\nusage: lumora" }, nullptr },
		{ "script without its file", { kGames + "start", "--script" }, 2, {}, { "lumora: --script takes a file\nusage: lumora" }, nullptr },
		{ "sandbox without its folder", { kGames + "start", "--sandbox=" }, 2, {}, { "lumora: --sandbox takes a folder\nusage: lumora" }, nullptr },
		{ "build without a bundle", { "build", kGames + "start" }, 2, {},
			{ "lumora: build takes two folders: the game's sources and the bundle to write\nusage: lumora" }, nullptr },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		Result r = Lumora( c.args );
		EXPECT_EQ( c.status, r.status ) << r.out << r.err;
		for ( const std::string& s : c.out ) { EXPECT_THAT( r.out, HasSubstr( s ) ); }
		for ( const std::string& s : c.err ) { EXPECT_THAT( r.err, HasSubstr( s ) ); }
		if ( c.absent ) { EXPECT_THAT( r.out, Not( HasSubstr( c.absent ) ) ); }
	}
}

TEST_F( LumoraProgram, HelpAndVersionAnswerOnStandardOutput )
{
	Result help = Lumora( { "--help" } );
	EXPECT_EQ( 0, help.status );
	EXPECT_EQ( "", help.err );
	// Every option on its own line.
	for ( const char* option : { "--headless", "--frames N", "--size WxH", "--capture N:FILE.png", "--script FILE",
			"--sandbox DIR", "--url URL", "--audio-out FILE.wav", "--version" } )
	{
		EXPECT_THAT( help.out, HasSubstr( std::string( "\n  " ) + option + " " ) ) << option;
	}
	Result version = Lumora( { "--version" } );
	EXPECT_EQ( 0, version.status );
	EXPECT_THAT( version.out, ::testing::MatchesRegex( "lumora [0-9]+\\.[0-9]+\\.[0-9]+\n" ) );
	// After a usage error the same text goes to standard error.
	Result wrong = Lumora( { "--bogus" } );
	EXPECT_EQ( 2, wrong.status );
	EXPECT_THAT( wrong.err, HasSubstr( help.out ) );
}

TEST_F( LumoraProgram, BuildWritesTheArchiveAndCopiesTheOtherFiles )
{
	std::string bundle = Path( "bundle" );
	Result r = Lumora( { "build", kGames + "libraries", bundle } );
	ASSERT_EQ( 0, r.status ) << r.err;

	Rtt::Archive archive( ( bundle + "/resource.lumora-archive" ).c_str() );
	std::vector< std::string > entries;
	for ( size_t i = 0; i < archive.GetEntryCount(); i++ ) { entries.push_back( archive.GetEntryName( i ) ); }
	std::sort( entries.begin(), entries.end() );
	EXPECT_THAT( entries, ::testing::ElementsAre( "main.lu", "scenes.menu.lu" ) );
	EXPECT_EQ( ReadText( kGames + "libraries/images/logo.txt" ), ReadText( bundle + "/images/logo.txt" ) );
	EXPECT_FALSE( access( ( bundle + "/.hidden" ).c_str(), F_OK ) == 0 ) << "hidden files stay out";
	EXPECT_FALSE( access( ( bundle + "/main.lua" ).c_str(), F_OK ) == 0 ) << "sources go into the archive only";

	// The bundle runs as the folder did; building again replaces the archive.
	r = Lumora( { "--headless", "--frames", "1", bundle } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "libraries.log" ), r.out );
	EXPECT_EQ( 0, Lumora( { "build", kGames + "start", bundle } ).status );
	Rtt::Archive rebuilt( ( bundle + "/resource.lumora-archive" ).c_str() );
	EXPECT_EQ( 2u, rebuilt.GetEntryCount() ) << "config.lu and main.lu only: no stale entries";
}

TEST_F( LumoraProgram, BuildRefusesBrokenOrUnsafeGames )
{
	struct Case
	{
		const char* name;
		std::vector< std::pair< std::string, std::string > > files; // under src/
		std::string bundle; // relative to the test directory
		const char* message;
	};
	const Case cases[] = {
		{ "syntax error in a module", { { "main.lua", "print( 1 )" }, { "scenes/bad.lua", "local a\nlocal = 2" } },
			"out", "lumora: scenes/bad.lua:2: " },
		{ "two files for one module", { { "main.lua", "" }, { "a/b.lua", "" }, { "a.b.lua", "" } },
			"out", "both make the module 'a.b'" },
		{ "bundle is the source", { { "main.lua", "" } }, "src", "the bundle must be a directory other than the source" },
		{ "source is missing", {}, "out", "is not a directory" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		TearDown();
		SetUp();
		if ( ! c.files.empty() ) { MakeDir( "src" ); }
		for ( const auto& f : c.files )
		{
			std::string path = Path( "src/" + f.first );
			MakeDir( path.substr( fDir.size() + 1, path.find_last_of( '/' ) - fDir.size() - 1 ) );
			WriteText( path, f.second );
		}
		Result r = Lumora( { "build", Path( "src" ), Path( c.bundle ) } );
		EXPECT_EQ( 1, r.status );
		EXPECT_THAT( r.err, HasSubstr( c.message ) );
		EXPECT_NE( 0, access( Path( "out/resource.lumora-archive" ).c_str(), F_OK ) ) << "nothing archived";
	}
}

TEST_F( LumoraProgram, BuildNeverWritesThroughALinkOutOfTheBundle )
{
	MakeDir( "src/images" );
	WriteText( Path( "src/main.lua" ), "" );
	WriteText( Path( "src/images/logo.txt" ), "logo" );
	MakeDir( "outside" );
	MakeDir( "bundle" );
	ASSERT_EQ( 0, symlink( Path( "outside" ).c_str(), Path( "bundle/images" ).c_str() ) );

	Result r = Lumora( { "build", Path( "src" ), Path( "bundle" ) } );
	EXPECT_EQ( 1, r.status );
	EXPECT_THAT( r.err, HasSubstr( "cannot write" ) );
	EXPECT_NE( 0, access( Path( "outside/logo.txt" ).c_str(), F_OK ) );
}

TEST_F( LumoraProgram, BundlesThatCannotRunAreRefusedBeforeStarting )
{
	MakeDir( "src" );
	WriteText( Path( "src/other.lua" ), "return 1" );
	ASSERT_EQ( 0, Lumora( { "build", Path( "src" ), Path( "nomain" ) } ).status );
	MakeDir( "corrupt" );
	WriteText( Path( "corrupt/resource.lumora-archive" ), std::string( "rsrc\x01\0\0\0", 8 ) + std::string( 40, '\x7f' ) );

	struct Case { const char* bundle; const char* message; };
	for ( const Case& c : { Case{ "nomain", "has no main.lu" }, Case{ "corrupt", "resource.lumora-archive'" } } )
	{
		SCOPED_TRACE( c.bundle );
		Result r = Lumora( { "--headless", "--frames", "1", Path( c.bundle ) } );
		EXPECT_EQ( 3, r.status );
		EXPECT_THAT( r.err, HasSubstr( c.message ) );
		EXPECT_EQ( "", r.out );
	}
}

TEST_F( LumoraProgram, PluginsLoadFromTheBundlesPluginsDirectoryOnly )
{
	MakeDir( "game/lumora-plugins" );
	ASSERT_EQ( 0, system( ( "cp '" + std::string( LUMORA_TEST_PLUGIN ) + "' '" + Path( "game/lumora-plugins/Lumora_plugin_sotest.so" ) + "'" ).c_str() ) );
	WriteText( Path( "game/lumora-plugins/Lumora_plugin_broken.so" ), "not a shared object" );
	WriteText( Path( "game/main.lua" ), R"(
		local sotest = require( "plugin.sotest" )
		print( "sotest", sotest.add( 2, 3 ), sotest.name, sotest.publisherId )
		local ok, message = pcall( require, "plugin.broken" )
		print( "broken", ok )
		ok, message = pcall( require, "plugin.none" )
		print( "none", ok, string.find( message, "no file '[^']*/lumora%-plugins/Lumora_plugin_none.so'" ) ~= nil )
	)" );
	Result r = Lumora( { "--headless", "--frames", "1", Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "sotest\t5\tplugin.sotest\tcom.example\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "lumora: WARNING: Could not load code in framework (" ) );
	EXPECT_THAT( r.out, HasSubstr( "/lumora-plugins/Lumora_plugin_broken.so)" ) );
	EXPECT_THAT( r.out, HasSubstr( "broken\tfalse\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "none\tfalse\ttrue\n" ) );
}

// A C++ exception thrown by a method of a plug-in's userdata (a metatable the plug-in made
// with luaL_newmetatable while opening, or later with the exported helper) reaches the game as
// a Lua error naming the method; the run goes on.
TEST_F( LumoraProgram, PluginUserdataMethodsThatThrowRaiseLuaErrors )
{
	MakeDir( "game/lumora-plugins" );
	ASSERT_EQ( 0, system( ( "cp '" + std::string( LUMORA_TEST_PLUGIN ) + "' '" + Path( "game/lumora-plugins/Lumora_plugin_sotest.so" ) + "'" ).c_str() ) );
	WriteText( Path( "game/main.lua" ), R"(
		local sotest = require( "plugin.sotest" )
		local raw, helper = sotest.newThrowers()
		local function try( f )
			local ok, message = pcall( f )
			return ok, ( tostring( message ):gsub( "^main.lua:%d+: ", "" ) )
		end
		print( "raw", try( function() return raw.boom end ) )
		print( "raw quiet", raw.other )
		print( "helper", try( function() return helper() end ) )
		timer.performWithDelay( 1, function() print( "later", try( function() return raw.boom end ) ) end )
	)" );
	Result r = Lumora( { "--headless", "--frames", "3", Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "raw\tfalse\tsotest.Raw.__index: raw method threw\n"
		"raw quiet\tquiet\n"
		"helper\tfalse\tsotest.Helper.__call: helper method threw\n"
		"later\tfalse\tsotest.Raw.__index: raw method threw\n", r.out );
}

TEST_F( LumoraProgram, GameFoldersAreBuiltIntoAPrivateBundleThatGoesAway )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), "print( 'exiting' ); os.exit( 5 )" );
	Result r = Lumora( { "--headless", "--frames", "3", Path( "game" ) } );
	EXPECT_EQ( 5, r.status );
	EXPECT_EQ( "exiting\n", r.out );
	ASSERT_EQ( 0, access( Path( "cache/lumora/bundles" ).c_str(), F_OK ) ) << "built under the cache directory";
	std::string command = "test -z \"$(ls -A '" + Path( "cache/lumora/bundles" ) + "')\"";
	EXPECT_EQ( 0, system( command.c_str() ) ) << "the private bundle was removed at exit";
}

} // namespace

TEST_F( LumoraProgram, ScriptedInputIsDeliveredAtItsFrames )
{
	std::string game = kGames + "script";
	Result r = Lumora( { "--headless", "--frames", "8", "--script", game + "/input.jsonl", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "script.log" ), r.out );

	// Touches on overlapping rectangles in a group go to the upper one, the lower one, the
	// group, the stage and the Runtime, until a listener answers true; quick presses are taps.
	std::string touches = kGames + "touches";
	r = Lumora( { "--headless", "--frames", "8", "--script", touches + "/input.jsonl", touches } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "touches.log" ), r.out );

	// A line that does not parse stops the run before it starts, naming the line.
	WriteText( Path( "bad.jsonl" ), "{\"frame\":1,\"type\":\"tap\",\"x\":1,\"y\":2}\n{\"frame\":2,\"type\":\n" );
	r = Lumora( { "--headless", "--frames", "3", "--script", Path( "bad.jsonl" ), game } );
	EXPECT_EQ( 2, r.status );
	EXPECT_THAT( r.err, HasSubstr( "line 2" ) );
	EXPECT_THAT( r.out, Not( HasSubstr( "applicationStart" ) ) );
}
