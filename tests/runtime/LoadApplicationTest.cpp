// Loading an application: the start-up order, config.lu and its content settings, the
// main chunk with its launch arguments and "applicationStart", failures of the game's
// chunks, plain-file games and the plug-in settings of build.settings.
#include "GameTestSupport.h"

#include "Archive/Rtt_Archive.h"
#include "Lua/Rtt_Lua.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace Rtt;
using namespace RuntimeTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{

// Builds small games in memory, loads them into a runtime and checks what comes out: printed
// lines, logged errors, property flags, delegate calls, content settings and plug-in rows. A test
// fills a BundleFiles with sources, raw entries or plain files and passes it to MakeGame, and only
// then touches fRuntime or adjusts its flags. Load reads the configuration and queues the main
// chunk, which runs in the first frame of the run loop, so output from main can't be checked
// straight after Load. Printed text and error messages share one log, which is why an exact list
// of lines also shows that nothing was reported.
class LoadApplication : public GameFixture
{
};

// The chunk registers its "system" listener while main is running, so the test sees
// "applicationStart" only if that event is sent after main has finished. The guard on args lets
// the print work without launch arguments too.
const char kMainPrintsStart[] = R"(
	local args = ...
	print( "main ran", type( args ), args and args.url, tostring( application ) )
	Runtime:addEventListener( "system", function( e ) print( "system", e.type ) end )
)";

TEST_F( LoadApplication, MainRunsInTheFirstFrameThenApplicationStartArrives )
{
	BundleFiles files;
	files.sources["config.lu"] = "application = { content = { width = 320, height = 480, fps = 60 } }";
	files.sources["main.lu"] = kMainPrintsStart;
	MakeGame( files );
	// Storing the pushed table in the registry pops it and leaves the stack level. The url is
	// added afterwards through that same reference, so main can see it only if the runtime keeps
	// this very table as its launch arguments and not a copy.
	fRuntime->PushLaunchArgs( true );
	lua_setfield( fRuntime->VMState(), LUA_REGISTRYINDEX, "test.args" ); // keeps nothing on the stack
	lua_getfield( fRuntime->VMState(), LUA_REGISTRYINDEX, "test.args" );
	lua_pushstring( fRuntime->VMState(), "lumora://open" );
	lua_setfield( fRuntime->VMState(), -2, "url" );
	lua_pop( fRuntime->VMState(), 1 );

	// A result of 0 means that main was queued, not that it ran. The configuration has already
	// taken effect here, which is why the frame rate can be read before the first frame.
	ASSERT_EQ( 0, Load() ) << fLog->All();
	EXPECT_TRUE( Lines().empty() ) << "main.lu waits for the first frame: " << fLog->All();
	EXPECT_TRUE( fRuntime->IsProperty( Runtime::kIsApplicationLoaded ) );
	EXPECT_EQ( 60, fRuntime->GetFPS() );

	fRuntime->BeginRunLoop();
	// print joins its values with tabs. The last value of the first line is nil because the global
	// application, set by config.lu, is gone by the time main runs.
	EXPECT_THAT( Lines(), ElementsAre( "main ran\ttable\tlumora://open\tnil", "system\tapplicationStart" ) );
	EXPECT_EQ( 0, fRuntime->GetMainChunkStatus() );
	EXPECT_TRUE( fRuntime->IsProperty( Runtime::kIsApplicationExecuting ) );
	EXPECT_EQ( "none", std::string( fRuntime->GetLaunchReport().GetString() ) );

	// The count of 2 after another frame covers both lines: neither main nor "applicationStart"
	// comes a second time.
	NextFrame();
	EXPECT_EQ( 2u, Lines().size() ) << "main runs once";
	// ElementsAre compares the whole list, so an extra, missing or swapped delegate call fails.
	// The configuration steps must precede the display, and the question whether to load main
	// comes after it.
	EXPECT_THAT( fDelegate.calls, ElementsAre( "DidInitLuaLibraries", "DidRunConfig", "DidLoadConfig", "DidInitDisplay",
		"ShouldLoadMain", "WillLoadMain", "DidLoadMain" ) );
}

TEST_F( LoadApplication, MainReceivesNilWithoutLaunchArguments )
{
	BundleFiles files;
	// The count from select tells an explicit nil from no argument at all. Main gets one nil,
	// hence "args", 1, "nil"; with no argument tostring would raise an error instead.
	files.sources["main.lu"] = "print( 'args', select( '#', ... ), tostring( ... ) )";
	MakeGame( files );
	LoadAndStart();
	EXPECT_THAT( Lines(), ElementsAre( "args\t1\tnil" ) );
}

TEST_F( LoadApplication, FrameRateComesOnlyFromAnFpsOfExactlySixty )
{
	struct Case { const char* fps; int expected; };
	// Values other than 60 fall back to 30, even the valid looking 59 and 120. 60.5 still gives
	// 60, as if the fraction were dropped before the comparison, and "nil" simply leaves the key
	// out of the table.
	for ( const Case& c : { Case{ "60", 60 }, Case{ "59", 30 }, Case{ "120", 30 }, Case{ "30", 30 }, Case{ "nil", 30 }, Case{ "60.5", 60 } } )
	{
		SCOPED_TRACE( c.fps );
		// The framework has already called SetUp before the body and calls TearDown after it.
		// Tearing down first in each round keeps the calls paired and gives every case a fresh
		// runtime, log and bundle, so no flag or line carries over from the case before.
		TearDown();
		SetUp();
		BundleFiles files;
		files.sources["config.lu"] = std::string( "application = { content = { fps = " ) + c.fps + " } }";
		files.sources["main.lu"] = "";
		MakeGame( files );
		ASSERT_EQ( 0, Load() );
		EXPECT_EQ( c.expected, fRuntime->GetFPS() );
		EXPECT_EQ( c.expected, fRuntime->GetContentSettings().fps );
	}
}

TEST_F( LoadApplication, ShowRuntimeErrorsAndExitOnErrorSetTheirFlags )
{
	struct Case { const char* config; bool set; bool show; bool exitOnError; };
	// Two flags separate "the key was given" from "the key is true". The string 'yes' sets the
	// first but not the second, although Lua itself counts it as true. exitOnError is read from
	// inside content, showRuntimeErrors from application itself.
	const Case cases[] = {
		{ "showRuntimeErrors = true", true, true, false },
		{ "showRuntimeErrors = false", true, false, false },
		{ "showRuntimeErrors = 'yes'", true, false, false },
		{ "content = { exitOnError = true }", false, false, true },
		{ "", false, false, false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.config );
		TearDown();
		SetUp();
		BundleFiles files;
		files.sources["config.lu"] = std::string( "application = { " ) + c.config + " }";
		files.sources["main.lu"] = "";
		MakeGame( files );
		ASSERT_EQ( 0, Load() );
		EXPECT_EQ( c.set, fRuntime->IsProperty( Runtime::kShowRuntimeErrorsSet ) );
		EXPECT_EQ( c.show, fRuntime->IsProperty( Runtime::kShowRuntimeErrors ) );
		EXPECT_EQ( c.exitOnError, fRuntime->IsProperty( Runtime::kIsLuaExitOnErrorEnabled ) );
	}
}

TEST_F( LoadApplication, ContentSettingsAreReadForTheDisplay )
{
	BundleFiles files;
	// The mixed case of "LetterBox" and "Bottom" checks that names match without regard to case.
	// The suffix table has no order in Lua, and its entry bad has no number as its scale.
	files.sources["config.lu"] = R"(
		application = { content = {
			width = 320, height = 480, scale = "LetterBox", xAlign = "left", yAlign = "Bottom",
			imageSuffix = { ["@4x"] = 4, ["@2x"] = 2, ["@1.5x"] = 1.5, bad = "x" },
			graphicsCompatibility = 1, shaderPrecision = "mediump", multisample = true, audioPlayFrequency = 22050,
		} }
	)";
	files.sources["main.lu"] = "";
	MakeGame( files );
	// The orientation comes from the host's parameters, not from config.lu, yet ends up in the
	// same settings object.
	Runtime::LoadParameters parameters;
	parameters.orientation = 2;
	ASSERT_EQ( 0, Load( parameters ) );

	const ContentSettings& s = fRuntime->GetContentSettings();
	EXPECT_EQ( 320, s.width );
	EXPECT_EQ( 480, s.height );
	EXPECT_EQ( ContentSettings::kLetterbox, s.scaleMode );
	EXPECT_EQ( -1, s.xAlign );
	EXPECT_EQ( 1, s.yAlign );
	// Four entries went in and three remain, because bad is dropped. They are ordered by rising
	// scale, 1.5, 2, 4, so "@1.5x" is at index 0 and "@4x" at index 2 whatever order Lua walks the
	// table in.
	ASSERT_EQ( 3u, s.imageSuffixes.size() );
	EXPECT_EQ( "@1.5x", s.imageSuffixes[0].suffix );
	EXPECT_EQ( "@4x", s.imageSuffixes[2].suffix );
	EXPECT_TRUE( s.v1Compatibility );
	EXPECT_EQ( "mediump", s.shaderPrecision );
	EXPECT_TRUE( s.multisample );
	EXPECT_EQ( 22050, s.audioPlayFrequency );
	EXPECT_EQ( 2u, s.orientation );
	EXPECT_EQ( "nil", Eval( "application" ) ) << "the configuration is cleared once read";
}

TEST_F( LoadApplication, ScaleAlignmentAndSuffixesNeedAPositiveContentSize )
{
	struct Case { const char* content; U8 scale; S8 xAlign; size_t suffixes; };
	const Case cases[] = {
		// With a size, a missing or unknown scale is zoomStretch.
		{ "width = 320, height = 480", ContentSettings::kZoomStretch, 0, 0 },
		{ "width = 320, height = 480, scale = 'stretchy'", ContentSettings::kZoomStretch, 0, 0 },
		{ "width = 320, height = 480, scale = 'ZOOMEVEN', xAlign = 'RIGHT'", ContentSettings::kZoomEven, 1, 0 },
		// Without one, the scale name stays as read and nothing else is taken.
		{ "width = 0, height = 480, scale = 'adaptive', xAlign = 'left', imageSuffix = { ['@2x'] = 2 }", ContentSettings::kAdaptive, 0, 0 },
		{ "height = 480, xAlign = 'left'", ContentSettings::kScaleNone, 0, 0 },
	};
	// A width of 0 and a missing width both count as no size. The 'adaptive' row therefore expects
	// xAlign 0 and no suffixes, although it asks for 'left' and names "@2x".
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.content );
		TearDown();
		SetUp();
		BundleFiles files;
		files.sources["config.lu"] = std::string( "application = { content = { " ) + c.content + " } }";
		files.sources["main.lu"] = "";
		MakeGame( files );
		ASSERT_EQ( 0, Load() );
		const ContentSettings& s = fRuntime->GetContentSettings();
		EXPECT_EQ( c.scale, s.scaleMode );
		EXPECT_EQ( c.xAlign, s.xAlign );
		EXPECT_EQ( c.suffixes, s.imageSuffixes.size() );
	}
}

TEST_F( LoadApplication, HostContentSizeReplacesTheConfiguredOneOnlyWhenBothArePositive )
{
	struct Case { S32 w, h; S32 expectedW, expectedH; };
	// The host's size is taken as a pair or not at all. With 640 and -1 the result is 320 by 480,
	// not 640 by 480, so the two sources are never mixed.
	for ( const Case& c : { Case{ 640, 960, 640, 960 }, Case{ 640, -1, 320, 480 }, Case{ 0, 960, 320, 480 } } )
	{
		TearDown();
		SetUp();
		BundleFiles files;
		files.sources["config.lu"] = "application = { content = { width = 320, height = 480 } }";
		files.sources["main.lu"] = "";
		MakeGame( files );
		Runtime::LoadParameters parameters;
		parameters.contentWidth = c.w;
		parameters.contentHeight = c.h;
		ASSERT_EQ( 0, Load( parameters ) );
		EXPECT_EQ( c.expectedW, fRuntime->GetContentSettings().width );
		EXPECT_EQ( c.expectedH, fRuntime->GetContentSettings().height );
	}
}

TEST_F( LoadApplication, WithoutConfigTheDefaultsStandSilently )
{
	BundleFiles files;
	files.sources["main.lu"] = "print( 'main' )";
	MakeGame( files );
	LoadAndStart();
	EXPECT_EQ( 30, fRuntime->GetFPS() );
	EXPECT_EQ( 0, fRuntime->GetContentSettings().width );
	// A complaint about the missing config.lu would be one more line in this list, so the exact
	// match is what proves the silence.
	EXPECT_THAT( Lines(), ElementsAre( "main" ) );
	EXPECT_THAT( fDelegate.calls, ::testing::Not( ::testing::Contains( "DidLoadConfig" ) ) );
}

TEST_F( LoadApplication, BrokenGameChunksAreReportedWithTheirNameAndMessage )
{
	// expected must occur exactly once in the log, and mainStatus is what the runtime reports
	// after the first frame.
	struct Case
	{
		const char* name;
		BundleFiles files;
		const char* expected; // in the log
		int mainStatus;
	};
	BundleFiles corruptConfig;
	// An entry in raw is stored as it stands, which gives the loader bytes that are no Lua chunk;
	// the sources entries are valid scripts.
	corruptConfig.raw["config.lu"] = "not a chunk";
	corruptConfig.sources["main.lu"] = "print( 'main' )";
	BundleFiles failingConfig;
	// The error is on the second line on purpose, so that the expected "config.lua:2:" also checks
	// the line number. The message names the .lua source, not the .lu entry.
	failingConfig.sources["config.lu"] = "local t = nil\napplication = { content = { fps = t.fps } }";
	failingConfig.sources["main.lu"] = "print( 'main' )";
	BundleFiles missingMain;
	missingMain.sources["config.lu"] = "application = {}";
	BundleFiles corruptMain;
	// The length is passed because the bytes contain zeros; without it the string would end at the
	// first one, after five bytes. 20 takes in the 19 bytes written here and the literal's closing
	// zero.
	corruptMain.raw["main.lu"] = std::string( "\x1bLuaQ\0\x01\x04\x04\x04\x08\0garbage", 20 );
	BundleFiles failingMain;
	failingMain.sources["main.lu"] = "print( 'before' )\nerror( 'main failed' )";

	// A broken configuration doesn't stop the game: main still runs and its status is 0. A missing
	// main gives the archive's own status, while a chunk that can't be loaded and one that raises
	// give the two different Lua codes.
	const Case cases[] = {
		{ "corrupt config", corruptConfig, "ERROR: Could not load 'config.lu': ", 0 },
		{ "failing config", failingConfig, "config.lua:2: attempt to index local 't' (a nil value)", 0 },
		{ "missing main", missingMain, "ERROR: Could not load 'main.lu': resource (main.lu) does not exist in archive", Archive::kStatusFailed },
		{ "corrupt main", corruptMain, "ERROR: Could not load 'main.lu': ", LUA_ERRSYNTAX },
		{ "failing main", failingMain, "main.lua:2: main failed", LUA_ERRRUN },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		TearDown();
		SetUp();
		MakeGame( c.files );
		// Load answers 0 even for a missing or corrupt main, since main is opened only in the
		// first frame.
		ASSERT_EQ( 0, Load() );
		// A broken main can't register a listener itself, so it is added from outside, after Load
		// has prepared the state and before the first frame sends the event.
		Run( "Runtime:addEventListener( 'system', function( e ) print( 'system', e.type ) end )" );
		fRuntime->BeginRunLoop();
		EXPECT_EQ( 1, fLog->Count( c.expected ) ) << fLog->All();
		EXPECT_EQ( c.mainStatus, fRuntime->GetMainChunkStatus() );
		EXPECT_EQ( 30, fRuntime->GetFPS() ) << "the defaults stand";
		EXPECT_EQ( "system\tapplicationStart", Lines().back() ) << "applicationStart follows whatever main did";
	}
}

TEST_F( LoadApplication, ArchiveThatCannotBeReadIsReported )
{
	BundleFiles files;
	files.sources["main.lu"] = "print( 'main' )";
	MakeGame( files );
	// MakeGame has already written a good archive, so the file has to be overwritten after it and
	// before the load.
	fDir->Write( "bundle/resource.lumora-archive", "" ); // empty: nothing to map
	LoadAndStart();
	EXPECT_TRUE( fLog->Contains( "ERROR: Could not load 'main.lu': the resource archive could not be read" ) ) << fLog->All();
}

TEST_F( LoadApplication, ResultTellsWhetherMainWasQueued )
{
	struct Case { const char* name; bool delegate; bool loadMain; bool resourceDir; int result; };
	// The results: 0 when main is queued, 1 when there is no delegate or no archive path, 2 when
	// the delegate declines.
	const Case cases[] = {
		{ "delegate agrees", true, true, true, 0 },
		{ "no delegate", false, true, true, 1 },
		{ "delegate declines", true, false, true, 2 },
		{ "no archive path", true, true, false, 1 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		TearDown();
		SetUp();
		BundleFiles files;
		files.sources["main.lu"] = "print( 'main' )";
		// The second argument of MakeGame leaves the delegate out, hence the negation.
		MakeGame( files, ! c.delegate );
		fDelegate.loadMain = c.loadMain;
		if ( ! c.resourceDir ) { fPlatform->SetBundleResourcePath( "" ); }
		EXPECT_EQ( c.result, Load() );
		EXPECT_EQ( 0 == c.result, fRuntime->IsProperty( Runtime::kIsApplicationLoaded ) );
		fRuntime->BeginRunLoop();
		// With a result other than 0 the log must stay empty after a frame too: main didn't run
		// and no error was reported for it.
		EXPECT_EQ( 0 == c.result ? 1u : 0u, Lines().size() ) << fLog->All();
	}
}

TEST_F( LoadApplication, ParserIsSwitchedOffUnlessTheRuntimeKeepsIt )
{
	for ( bool keep : { false, true } )
	{
		SCOPED_TRACE( keep ? "kept" : "switched off" );
		TearDown();
		SetUp();
		BundleFiles files;
		// The function given to load ends its input at once, so a working load compiles an empty
		// chunk and returns one value. When switched off it returns nothing, and select counts 0.
		// loadstring has to work in both cases.
		files.sources["main.lu"] = R"(
			print( 'load', select( '#', load( function() return nil end ) ) )
			print( 'loadstring', loadstring( 'return 7' )() )
		)";
		MakeGame( files );
		// The flag has to be set between MakeGame, which provides the runtime, and the load,
		// during which the parser is switched off.
		fRuntime->SetFlags( Runtime::kIsLuaParserAvailable, keep );
		LoadAndStart();
		// When the parser is off, the error from load is logged before print runs, so the printed
		// line moves from index 0 to index 1.
		EXPECT_EQ( keep ? "load\t1" : "load\t0", Lines().at( keep ? 0 : 1 ) ) << fLog->All();
		EXPECT_EQ( keep ? 0 : 1, fLog->Count( "Error: load() is not available because the parser is not loaded" ) );
		EXPECT_EQ( "loadstring\t7", Lines().back() );
	}
}

TEST_F( LoadApplication, ArchiveModulesShadowTheEmbeddedOnes )
{
	// The game brings its own json, which must win over the embedded module of that name. It has
	// no dkjson, so that one comes from the embedded modules and really encodes { 1 } as "[1]".
	// The menu module returns its "...", the name that require passes to a module.
	BundleFiles files;
	files.sources["json.lu"] = "return { encode = function() return 'the game json' end }";
	files.sources["scenes.menu.lu"] = "return { name = ... }";
	files.sources["main.lu"] = R"(
		print( require( 'json' ).encode( {} ) )
		print( require( 'scenes.menu' ).name )
		print( require( 'dkjson' ).encode( { 1 } ) )
	)";
	MakeGame( files );
	LoadAndStart();
	EXPECT_THAT( Lines(), ElementsAre( "the game json", "scenes.menu", "[1]" ) );
}

TEST_F( LoadApplication, GlobalsGuardedByAMetatableDoNotStopLoading )
{
	// A strict-globals module that raises on unknown names must not reach the loader's
	// own reads of application and the start-up globals.
	BundleFiles files;
	// application is assigned before the metatable is set, so the guard doesn't fire on it. From
	// then on an ordinary read of an unknown global raises, including a read from the host side
	// that goes through metamethods.
	files.sources["config.lu"] = R"(
		application = { content = { fps = 60 } }
		setmetatable( _G, {
			__index = function( _, k ) error( "undefined global " .. tostring( k ), 2 ) end,
			__newindex = function( _, k ) error( "assignment to undeclared global " .. tostring( k ), 2 ) end,
		} )
	)";
	// Once application has been cleared, a plain read of it would trip the guard, so the chunk
	// uses rawget.
	files.sources["main.lu"] = "print( 'main', rawget( _G, 'application' ) )";
	MakeGame( files );
	LoadAndStart();
	EXPECT_EQ( 60, fRuntime->GetFPS() );
	EXPECT_THAT( Lines(), ElementsAre( "main\tnil" ) );
}

TEST_F( LoadApplication, PlainFilesRunFromTheResourceDirectory )
{
	// Plain files keep their .lua names and go into files, not sources. The flag below must be set
	// before the load, or the runtime would look for an archive.
	BundleFiles files; // no archive entries
	files.files["config.lua"] = "application = { content = { fps = 60 } }";
	files.files["main.lua"] = "print( 'plain main', ... )";
	MakeGame( files );
	fRuntime->SetFlags( Runtime::kIsUsingPlainFiles, true );
	LoadAndStart();
	EXPECT_EQ( 60, fRuntime->GetFPS() );
	// The plain main gets one nil argument, just like a main from an archive.
	EXPECT_THAT( Lines(), ElementsAre( "plain main\tnil" ) );
}

TEST_F( LoadApplication, PlainConfigWithASyntaxErrorIsReported )
{
	BundleFiles files;
	files.files["config.lua"] = "application = = {}";
	files.files["main.lua"] = "print( 'main' )";
	MakeGame( files );
	fRuntime->SetFlags( Runtime::kIsUsingPlainFiles, true );
	LoadAndStart();
	EXPECT_TRUE( fLog->Contains( "ERROR: Syntax error" ) ) << fLog->All();
	EXPECT_TRUE( fLog->Contains( "config.lua:1:" ) );
	// Checking the last line shows that main still ran after the configuration failed to compile.
	EXPECT_EQ( "main", Lines().back() );
}

TEST_F( LoadApplication, EmbeddedModulesWorkInsideTheRuntime )
{
	BundleFiles files;
	// The values can be traced by hand: the lpeg pattern takes lower-case letters and stops at
	// "!", giving "hello"; in 'the cat sat' the word cat covers positions 5 to 7. The transition
	// gets the text 'a' where a number is needed, so the call must fail with a message that starts
	// with "transition_v1:".
	files.sources["main.lu"] = R"(
		local lpeg = require( 'lpeg' )
		print( 'lpeg', lpeg.match( lpeg.C( lpeg.R( 'az' ) ^ 1 ), 'hello!' ) )
		print( 're', require( 're' ).find( 'the cat sat', "'c' %a+" ) )
		print( 'url', require( 'socket.url' ).parse( 'http://127.0.0.1:8080/x' ).port )
		print( 'globals', type( timer ), type( easing ), type( transition ), type( network ) )
		local ok, msg = pcall( require( 'transition-v1' ).to, { x = 'a' }, { x = 1, delta = true } )
		print( 'transition-v1', ok, string.match( tostring( msg ), '^transition_v1:' ) ~= nil )
		print( 'require with a slash', pcall( require, 'scenes/menu' ) )
	)";
	MakeGame( files );
	LoadAndStart();
	std::vector< std::string > lines = Lines();
	ASSERT_EQ( 6u, lines.size() ) << fLog->All();
	EXPECT_EQ( "lpeg\thello", lines[0] );
	EXPECT_EQ( "re\t5\t7", lines[1] );
	EXPECT_EQ( "url\t8080", lines[2] );
	// The first three libraries are globals without a require; network is not, so its type is
	// "nil".
	EXPECT_EQ( "globals\ttable\ttable\ttable\tnil", lines[3] );
	EXPECT_EQ( "transition-v1\tfalse\ttrue", lines[4] );
	EXPECT_THAT( lines[5], HasSubstr( "Error calling 'require(\"scenes/menu\")'" ) );
}

TEST_F( LoadApplication, ListenersAddedOrRemovedDuringADispatch )
{
	BundleFiles files;
	// The first listener changes the list while it is being walked. An added listener has to wait
	// for the next dispatch, and a removed one is skipped even though its turn was still to come.
	// The listeners share order as an upvalue, so assigning a new table to it resets the record
	// for all of them.
	files.sources["main.lu"] = R"(
		local order = {}
		local late = function() order[#order + 1] = 'late' end
		local removed = function() order[#order + 1] = 'removed' end
		Runtime:addEventListener( 'ping', function()
			order[#order + 1] = 'first'
			Runtime:addEventListener( 'ping', late )
			Runtime:removeEventListener( 'ping', removed )
		end )
		Runtime:addEventListener( 'ping', removed )
		local t = { ping = function() order[#order + 1] = 'table'; return false end }
		Runtime:addEventListener( 'ping', t )
		local r1 = Runtime:dispatchEvent( { name = 'ping' } )
		print( table.concat( order, ' ' ), tostring( r1 ) )
		order = {}
		Runtime:addEventListener( 'ping', function() return true end )
		local r2 = Runtime:dispatchEvent( { name = 'ping' } )
		print( table.concat( order, ' ' ), tostring( r2 ) )
	)";
	MakeGame( files );
	LoadAndStart();
	// In the second dispatch late precedes table although it was added after it, so functions are
	// called before table listeners. It appears once, though first adds it again. The result is
	// true even though the table listener returns false.
	EXPECT_THAT( Lines(), ElementsAre( "first table\tfalse", "first late table\ttrue" ) );
}

// ----------------------------------------------------------------------------

class PluginSettings : public GameFixture
{
	protected:
		// The application is loaded first because the settings are read through its runtime. The
		// ASSERT ends only this helper when it fails; the calling test goes on with its own
		// checks.
		void LoadSettings( const std::string& buildSettings )
		{
			BundleFiles files;
			files.sources["main.lu"] = "";
			files.files["build.settings"] = buildSettings;
			MakeGame( files );
			ASSERT_EQ( 0, Load() );
			fRuntime->LoadPluginSettings( "org.lumora.test" );
		}

		// The rows as "name|publisherId|supported|json" lines.
		std::vector< std::string > Rows()
		{
			lua_State* L = fRuntime->VMState();
			std::vector< std::string > rows;
			fRuntime->PushPluginSettings( L );
			// Without settings the pushed value is nil, the loop is skipped and the result is
			// empty. That one value is popped at the end in either case, so the stack stays level.
			for ( int i = 1; lua_istable( L, -1 ) && i <= (int)lua_objlen( L, -1 ); i++ )
			{
				lua_rawgeti( L, -1, i );
				std::string row;
				for ( const char* key : { "pluginName", "publisherId", "isSupportedOnThisPlatform", "json" } )
				{
					lua_getfield( L, -1, key );
					// Booleans and nil are told apart first because lua_tostring answers NULL for
					// them, which std::string can't take. A number is converted in the stack copy,
					// not in the row itself.
					row += ( row.empty() ? "" : "|" ) + std::string( lua_isnil( L, -1 ) ? "nil" : lua_isboolean( L, -1 ) ? ( lua_toboolean( L, -1 ) ? "true" : "false" ) : lua_tostring( L, -1 ) );
					lua_pop( L, 1 );
				}
				lua_pop( L, 1 );
				rows.push_back( row );
			}
			lua_pop( L, 1 );
			return rows;
		}
};

TEST_F( PluginSettings, SupportedEntriesBecomeRowsWithTheirJson )
{
	// Each entry takes another path: plugin.c supports only another platform and is left out
	// without a message, plugin.d isn't a table, and the key 7 isn't a name. For plugin.b,
	// "not-used" = true counts as supported. Two rows are left.
	LoadSettings( R"(
		settings = { plugins = {
			["plugin.a"] = { publisherId = "com.example" },
			["plugin.b"] = { publisherId = 42, supportedPlatforms = { ["not-used"] = true } },
			["plugin.c"] = { publisherId = "com.example", supportedPlatforms = { other = true } },
			["plugin.d"] = "not a table",
			[7] = { publisherId = "x" },
		} }
	)" );
	std::vector< std::string > rows = Rows();
	// Lua walks a table in no fixed order, so the rows are sorted before they are compared by
	// index.
	std::sort( rows.begin(), rows.end() );
	ASSERT_EQ( 2u, rows.size() );
	EXPECT_EQ( "plugin.a|com.example|true|{\"publisherId\":\"com.example\"}", rows[0] );
	// plugin.b has two keys that may be encoded in either order, so its JSON is checked in pieces.
	// There the id stays the number 42.
	EXPECT_THAT( rows[1], ::testing::StartsWith( "plugin.b|42|true|{" ) ); // number ids become text
	EXPECT_THAT( rows[1], HasSubstr( "\"publisherId\":42" ) );
	EXPECT_THAT( rows[1], HasSubstr( "\"supportedPlatforms\":{\"not-used\":true}" ) );
	EXPECT_TRUE( fRuntime->HasPlugins() );
	EXPECT_STREQ( "org.lumora.test", fRuntime->GetSettingsOwner() );
	EXPECT_EQ( 1, fLog->Count( "ERROR: Plugin entry 'plugin.d' must be a table in build.settings file" ) ) << fLog->All();
	EXPECT_EQ( 1, fLog->Count( "ERROR: Skipping invalid plugin entry in build.settings file" ) );
}

TEST_F( PluginSettings, BrokenFilesAreReportedAndLeaveNoPlugins )
{
	struct Case { const char* name; const char* text; const char* expected; };
	// The first text doesn't compile, the second compiles but fails when it joins nil with 1; both
	// give the same message. The last two replace the global jsonEncode: an encoder that raises
	// and one that returns a number both cost the entry its place.
	const Case cases[] = {
		{ "syntax error", "settings = { plugins = {", "ERROR: Could not read build.settings: " },
		{ "runtime error", "settings = nil .. 1", "ERROR: Could not read build.settings: " },
		{ "encoder replaced", "jsonEncode = function() error( 'no encoding' ) end\nsettings = { plugins = { p = {} } }",
			"ERROR: Could not encode plugin entry 'p' in build.settings file: " },
		{ "encoder answers a number", "jsonEncode = function() return 5 end\nsettings = { plugins = { p = {} } }",
			"ERROR: Could not encode plugin entry 'p' in build.settings file: " },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		TearDown();
		SetUp();
		LoadSettings( c.text );
		EXPECT_EQ( 1, fLog->Count( c.expected ) ) << fLog->All();
		EXPECT_FALSE( fRuntime->HasPlugins() );
		EXPECT_TRUE( Rows().empty() );
	}
}

TEST_F( PluginSettings, WithoutAFileThereIsNoTable )
{
	BundleFiles files;
	files.sources["main.lu"] = "";
	MakeGame( files );
	ASSERT_EQ( 0, Load() );
	fRuntime->LoadPluginSettings( "owner" );
	lua_State* L = fRuntime->VMState();
	// A value is pushed even when there are no settings, namely nil, so the caller has to pop it
	// in either case.
	fRuntime->PushPluginSettings( L );
	EXPECT_TRUE( lua_isnil( L, -1 ) );
	lua_pop( L, 1 );
	EXPECT_TRUE( fLog->Lines().empty() ) << fLog->All();
}

} // namespace
