// The application shell end to end: the frame steps of a long headless run, nested
// suspends, the application losing and regaining the focus, launch URLs, the splash, the
// preloaded socket and file-system modules, plug-in application delegates and native
// values, and a window that is resized and closed.
#include "FrameProbe.h"
#include "ProgramRunner.h"
#include "WindowClose.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

class AppStart : public LumoraProgram
{
	protected:
		// A game folder holding main.lua and, when given, config.lua and build.settings.
		std::string MakeGame( const std::string& name, const std::string& main, const std::string& config = "",
			const std::string& settings = "" ) const
		{
			std::string dir = MakeDir( name );
			WriteText( dir + "/main.lua", main );
			if ( ! config.empty() ) { WriteText( dir + "/config.lua", config ); }
			if ( ! settings.empty() ) { WriteText( dir + "/build.settings", settings ); }
			return dir;
		}

		std::string Script( const std::string& lines ) const
		{
			std::string path = Path( "input.jsonl" );
			WriteText( path, lines );
			return path;
		}

		// Copies the test plug-in into the game under the file names of both its modules.
		void AddPlugin( const std::string& game ) const
		{
			MakeDir( game.substr( fDir.size() + 1 ) + "/lumora-plugins" );
			for ( const char* name : { "Lumora_plugin_sotest.so", "Lumora_plugin_sotestvalues.so" } )
			{
				std::string command = "cp '" + std::string( LUMORA_TEST_PLUGIN ) + "' '" + game + "/lumora-plugins/" + name + "'";
				ASSERT_EQ( 0, system( command.c_str() ) );
			}
		}

		// The lines of out that begin with prefix, in order.
		static std::vector< std::string > Lines( const std::string& out, const std::string& prefix )
		{
			std::vector< std::string > lines;
			std::istringstream in( out );
			std::string line;
			while ( std::getline( in, line ) )
			{
				if ( 0 == line.compare( 0, prefix.size(), prefix ) ) { lines.push_back( line ); }
			}
			return lines;
		}

		// A PNG of one colour.
		static void WritePng( const std::string& path, unsigned width, unsigned height, const unsigned char rgba[4] )
		{
			std::vector< unsigned char > pixels( (size_t)width * height * 4 );
			for ( size_t i = 0; i < pixels.size(); i += 4 ) { std::copy( rgba, rgba + 4, pixels.begin() + i ); }
			png_image image = {};
			image.version = PNG_IMAGE_VERSION;
			image.width = width;
			image.height = height;
			image.format = PNG_FORMAT_RGBA;
			ASSERT_NE( 0, png_image_write_to_file( &image, path.c_str(), 0, pixels.data(), 0, nullptr ) );
		}

		static int Red( const std::string& rgb ) { return atoi( rgb.c_str() ); }
};

// A game that logs the steps of its frames: every frame's enterFrame comes before its
// lateUpdate, frame times advance by exactly one frame interval, a timer fires between
// frames, and every host frame runs one engine frame.
const char kFrameLogGame[] = R"(
	local frames, lastTime, problems, late, fired = 0, nil, 0, 0, 0
	local interval = 1000 / display.fps
	Runtime:addEventListener( "enterFrame", function( event )
		frames = frames + 1
		if late ~= frames - 1 then problems = problems + 1 end
		if lastTime and math.abs( event.time - lastTime - interval ) > 0.01 then problems = problems + 1 end
		lastTime = event.time
	end )
	Runtime:addEventListener( "lateUpdate", function() late = late + 1 end )
	timer.performWithDelay( 500, function() fired = fired + 1 end, 0 )
	Runtime:addEventListener( "system", function( event )
		if event.type == "applicationExit" then
			print( "frames", frames, "late", late, "problems", problems, "fired", fired )
		end
	end )
)";

TEST_F( AppStart, AHundredAndTwentyFramesKeepEveryStepInOrder )
{
	struct Case
	{
		const char* fps;
		const char* expected; // 120 frames; 4 s at 30 fps, 2 s at 60 fps
	}
	cases[] =
	{
		{ "30", "frames\t120\tlate\t120\tproblems\t0\tfired\t7\n" },
		{ "60", "frames\t120\tlate\t120\tproblems\t0\tfired\t3\n" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.fps );
		std::string game = MakeGame( std::string( "frames" ) + c.fps, kFrameLogGame,
			std::string( "application = { content = { width = 320, height = 480, fps = " ) + c.fps + " } }\n" );
		Result r = Lumora( { "--headless", "--frames", "120", game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( c.expected ) );
	}
}

// Suspends nest: only the outer pair reaches the game. Resigning and becoming active is
// "applicationSuspend" then "applicationResume", and the time in between is left out of
// the game's clock.
TEST_F( AppStart, SuspendsNestAndInactiveTimeIsLeftOut )
{
	std::string game = MakeGame( "life", R"(
		local frames = 0
		Runtime:addEventListener( "enterFrame", function() frames = frames + 1 end )
		Runtime:addEventListener( "system", function( event )
			print( event.type, frames, string.format( "%.1f", system.getTimer() ) )
		end )
	)" );
	struct Case
	{
		const char* script;
		std::vector< std::string > expected; // lines beginning with "application"
	}
	cases[] =
	{
		// Two suspends and one resume: still suspended at the end (no frames after 3).
		{ R"({"frame":4,"type":"system","event":"suspend"}
{"frame":6,"type":"system","event":"suspend"}
{"frame":8,"type":"system","event":"resume"})",
		  { "applicationStart\t0\t0.0", "applicationSuspend\t3\t100.0", "applicationExit\t3\t100.0" } },
		// Two of each: resumed at the second resume.
		{ R"({"frame":4,"type":"system","event":"suspend"}
{"frame":6,"type":"system","event":"suspend"}
{"frame":8,"type":"system","event":"resume"}
{"frame":9,"type":"system","event":"resume"})",
		  { "applicationStart\t0\t0.0", "applicationSuspend\t3\t100.0", "applicationResume\t3\t100.0",
			"applicationExit\t9\t266.7" } },
		// Resign and become active: frames 4 to 8 (166.7 ms) left out.
		{ R"({"frame":4,"type":"system","event":"resign"}
{"frame":9,"type":"system","event":"active"})",
		  { "applicationStart\t0\t0.0", "applicationSuspend\t3\t100.0", "applicationResume\t3\t100.0",
			"applicationExit\t9\t266.7" } },
		// Minimised and restored: the same pair, once.
		{ R"({"frame":4,"type":"system","event":"resign"}
{"frame":4,"type":"system","event":"background"}
{"frame":9,"type":"system","event":"foreground"}
{"frame":9,"type":"system","event":"active"})",
		  { "applicationStart\t0\t0.0", "applicationSuspend\t3\t100.0", "applicationResume\t3\t100.0",
			"applicationExit\t9\t266.7" } },
		// Becoming active while active changes nothing.
		{ R"({"frame":4,"type":"system","event":"active"})",
		  { "applicationStart\t0\t0.0", "applicationExit\t14\t433.3" } },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.script );
		Result r = Lumora( { "--headless", "--frames", "14", "--script", Script( c.script ), game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( c.expected, Lines( r.out, "application" ) ) << r.out;
	}
}

// A launch URL is in main.lua's launch arguments; when the application lists its scheme it
// is also opened ("applicationOpen"). An opened URL later reaches the game the same way.
TEST_F( AppStart, LaunchUrlsReachTheLaunchArgumentsAndTheOpenEvent )
{
	const char* main = R"(
		local args = ...
		print( "url", args and args.url )
		Runtime:addEventListener( "system", function( event )
			if event.type == "applicationOpen" then print( "open", event.url ) end
		end )
	)";
	std::string settings = R"(settings = { iphone = { plist = {
		CFBundleURLTypes = { { CFBundleURLSchemes = { "mygame" } }, "not a table" } } } })";
	std::string game = MakeGame( "urls", main, "", settings );
	struct Case
	{
		std::vector< std::string > arguments;
		std::vector< std::string > expected;
	}
	cases[] =
	{
		{ { "--url", "mygame://level/3" }, { "url\tmygame://level/3", "open\tmygame://level/3" } },
		// The listed scheme is a prefix of the URL's own.
		{ { "--url=mygamex:/a" }, { "url\tmygamex:/a", "open\tmygamex:/a" } },
		{ { "--url", "other://x" }, { "url\tother://x" } },
		{ {}, { "url\tnil" } },
	};
	for ( const Case& c : cases )
	{
		std::vector< std::string > args = { "--headless", "--frames", "3" };
		args.insert( args.end(), c.arguments.begin(), c.arguments.end() );
		args.push_back( game );
		Result r = Lumora( args );
		EXPECT_EQ( 0, r.status ) << r.err;
		std::vector< std::string > lines = Lines( r.out, "url" ), opens = Lines( r.out, "open" );
		lines.insert( lines.end(), opens.begin(), opens.end() );
		EXPECT_EQ( c.expected, lines ) << r.out;
	}

	Result opened = Lumora( { "--headless", "--frames", "4", "--script",
		Script( R"({"frame":3,"type":"system","event":"open","url":"other://later"})" ), game } );
	EXPECT_EQ( 0, opened.status ) << opened.err;
	EXPECT_THAT( opened.out, HasSubstr( "open\tother://later\n" ) );

	Result bad = Lumora( { "--headless", "--url", "", game } );
	EXPECT_EQ( 2, bad.status );
	Result badScript = Lumora( { "--headless", "--script", Script( R"({"frame":3,"type":"system","event":"open"})" ), game } );
	EXPECT_EQ( 2, badScript.status );
	EXPECT_THAT( badScript.err, HasSubstr( "line 1" ) );
}

// The splash covers the surface from launch; once the main chunk ran the game is suspended,
// the image fades out over the last 0.4 s before 2.5 s, easing in, and then the game resumes
// and is drawn.
TEST_F( AppStart, TheSplashShowsFor2Point5SecondsThenFades )
{
	std::string game = MakeGame( "splash", R"(
		display.setDefault( "background", 0, 1, 0 )
		Runtime:addEventListener( "system", function( event )
			print( event.type, string.format( "%.1f", system.getTimer() ) )
		end )
	)", "application = { content = { width = 40, height = 40, fps = 30 } }\n" );
	const unsigned char red[4] = { 255, 0, 0, 255 };
	WritePng( game + "/_LumoraSplashScreen.png", 40, 40, red );

	// Frame n is at (n - 1) / 30 s: 61 is 2.0 s, 64 is 2.1 s (the fade begins), 70 is 2.3 s,
	// 73 is 2.4 s, 76 is 2.5 s (the splash is gone).
	std::vector< std::string > args = { "--headless", "--frames", "80" };
	for ( int frame : { 1, 61, 64, 70, 73, 76 } )
	{
		args.push_back( "--capture" );
		args.push_back( std::to_string( frame ) + ":" + Path( "f" + std::to_string( frame ) + ".png" ) );
	}
	args.push_back( game );
	Result r = Lumora( args );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ( std::vector< std::string >{ "applicationStart\t0.0", "applicationSuspend\t0.0", "applicationResume\t0.0",
		"applicationExit\t133.3" } ), Lines( r.out, "application" ) ) << r.out;

	struct Probe
	{
		const char* file;
		int redLow, redHigh; // the splash's red, faded over black
		int green;
	}
	probes[] =
	{
		{ "f1.png", 255, 255, 0 },
		{ "f61.png", 255, 255, 0 },
		{ "f64.png", 255, 255, 0 },
		// Ease-in: half-way through the fade the image is still about 68 % opaque.
		{ "f70.png", 165, 185, 0 },
		{ "f73.png", 60, 110, 0 },
		{ "f76.png", 0, 0, 255 },
	};
	for ( const Probe& p : probes )
	{
		SCOPED_TRACE( p.file );
		FrameProbe::Frame f = FrameProbe::Decode( Path( p.file ) );
		std::string centre = f.At( 20, 20 );
		int red = Red( centre );
		EXPECT_GE( red, p.redLow ) << centre;
		EXPECT_LE( red, p.redHigh ) << centre;
		EXPECT_EQ( p.green, atoi( centre.substr( centre.find( ',' ) + 1 ).c_str() ) ) << centre;
	}

	// A small image is drawn at its own size on black.
	WritePng( game + "/_LumoraSplashScreen.png", 10, 10, red );
	Result small = Lumora( { "--headless", "--frames", "2", "--capture", "2:" + Path( "s.png" ), game } );
	ASSERT_EQ( 0, small.status ) << small.err;
	FrameProbe::Frame s = FrameProbe::Decode( Path( "s.png" ) );
	EXPECT_EQ( "255,0,0", s.At( 20, 20 ) );
	EXPECT_EQ( "0,0,0", s.At( 5, 5 ) );

	// An image that cannot be read shows no splash: the launch goes on as without one, the
	// game is never suspended for it.
	WriteText( game + "/_LumoraSplashScreen.png", "not a picture" );
	Result broken = Lumora( { "--headless", "--frames", "2", "--capture", "2:" + Path( "b.png" ), game } );
	ASSERT_EQ( 0, broken.status ) << broken.err;
	EXPECT_THAT( broken.err, HasSubstr( "cannot read the splash image" ) );
	EXPECT_EQ( "0,255,0", FrameProbe::Decode( Path( "b.png" ) ).At( 20, 20 ) );
	EXPECT_EQ( ( std::vector< std::string >{ "applicationStart\t0.0", "applicationExit\t33.3" } ), Lines( broken.out, "application" ) )
		<< broken.out;
}

// The socket modules and lfs load through require.
TEST_F( AppStart, SocketModulesAndLfsArePreloaded )
{
	std::string game = MakeGame( "preloads", R"(
		for _, name in ipairs{ "lfs", "socket.core", "mime.core", "socket", "socket.url", "socket.http", "mime", "ltn12" } do
			local ok, module = pcall( require, name )
			print( "module", name, ok, type( module ) )
		end
		local lfs = require( "lfs" )
		print( "currentdir", type( lfs.currentdir() ), lfs.attributes( ".", "mode" ) )
		print( "escape", require( "socket.url" ).escape( "a b" ) )
	)" );
	Result r = Lumora( { "--headless", "--frames", "1", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	for ( const char* name : { "lfs", "socket.core", "mime.core", "socket", "socket.url", "socket.http", "mime", "ltn12" } )
	{
		EXPECT_THAT( r.out, HasSubstr( std::string( "module\t" ) + name + "\ttrue\ttable\n" ) );
	}
	EXPECT_THAT( r.out, HasSubstr( "currentdir\tstring\tdirectory\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "escape\ta%20b\n" ) );
}

// Plug-in application delegates named in the settings hear the application's messages in
// order, each delegate in list order; names that make no delegate are skipped; every
// delegate may add a launch argument.
TEST_F( AppStart, PluginDelegatesHearTheApplicationInOrder )
{
	std::string game = MakeGame( "delegates", R"(
		local args = ...
		print( "args", args.delegate1, args.delegate3, args.delegate2 )
		print( "main" )
	)", "", R"(settings = { iphone = { plist = { LumoraDelegates = {
		"SoTestDelegate", "NoSuchClass", "SoTestSilentDelegate", "SoTestNoDelegate", "bad name", "SoTestDelegate" } } } })" );
	AddPlugin( game );
	Result r = Lumora( { "--headless", "--frames", "5", "--url", "x://y", "--script", Script( R"({"frame":2,"type":"system","event":"resign"}
{"frame":3,"type":"system","event":"active"}
{"frame":3,"type":"system","event":"memoryWarning"}
{"frame":4,"type":"system","event":"open","url":"x://z"})" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	std::vector< std::string > expected =
	{
		"delegate 1 willLoadMain:", "delegate 3 willLoadMain:",
		"delegate 1 didLoadMain:", "delegate 3 didLoadMain:",
		"delegate 1 application:didFinishLaunchingWithOptions: x://y", "delegate 3 application:didFinishLaunchingWithOptions: x://y",
		"delegate 1 applicationDidBecomeActive:", "delegate 3 applicationDidBecomeActive:",
		"delegate 1 applicationWillResignActive:", "delegate 3 applicationWillResignActive:",
		"delegate 1 applicationDidBecomeActive:", "delegate 3 applicationDidBecomeActive:",
		"delegate 1 applicationDidReceiveMemoryWarning:", "delegate 3 applicationDidReceiveMemoryWarning:",
		"delegate 1 application:openURL:options: x://z", "delegate 3 application:openURL:options: x://z",
		"delegate 1 applicationWillTerminate:", "delegate 3 applicationWillTerminate:",
		"delegate 1 released", "delegate 2 released", "delegate 3 released",
	};
	EXPECT_EQ( expected, Lines( r.out, "delegate" ) ) << r.out;
	EXPECT_THAT( r.out, HasSubstr( "args\tx://y\tx://y\tnil\n" ) );
	// The URL was not opened by a delegate: the game gets it.
	EXPECT_THAT( Lines( r.out, "main" ), ::testing::ElementsAre( "main" ) );
}

// Native values made from Lua tables and pushed back: strings, numbers, booleans and nested
// tables survive; functions are left out; a Lua list becomes number keys, which a pushed
// dictionary leaves out; a table holding itself does not loop; native arrays push their
// elements in order with a hole where data cannot be pushed.
TEST_F( AppStart, NativeValuesCrossTheBridge )
{
	std::string game = MakeGame( "values", R"(
		local values = require( "plugin.sotestvalues" )
		local t, count, nameType = values.roundTrip{ name = "n", n = 2.5, yes = true, no = false, f = print,
			inner = { deep = { x = "y" } }, [3] = "three" }
		print( "dict", count, nameType, t.name, t.n, t.yes, t.no, t.f, t.inner.deep.x, t[3] )
		local list, listCount = values.roundTrip{ 10, 20 }
		print( "list", listCount, next( list ) )
		local loop = { name = "loop" }
		loop.self = loop
		local l, loopCount = values.roundTrip( loop )
		print( "loop", loopCount, l.name, l.self )
		print( "none", values.roundTrip( 5 ) )
		local built, answer, nothing = values.pushBuilt()
		print( "built", answer, nothing, built[1], built[2], built[3], built[4], built[5].k, #built )
	)" );
	AddPlugin( game );
	Result r = Lumora( { "--headless", "--frames", "1", game } );
	EXPECT_EQ( 0, r.status ) << r.err << r.out;
	EXPECT_THAT( r.out, HasSubstr( "dict\t6\t3\tn\t2.5\ttrue\tfalse\tnil\ty\tnil\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "list\t2\tnil\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "loop\t1\tloop\tnil\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "none\tnil\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "built\t1\t0\ta\t2\ttrue\tnil\tv\t" ) );
}

// In a window: resizing it re-scales the content as config.lua asks and the game gets
// "resize"; closing it sends "applicationExit" and ends the run with status 0.
TEST_F( AppStart, AWindowResizesAndCloses )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = MakeGame( "window", R"(
		display.setDefault( "background", 0, 0, 1 )
		local r = display.newRect( display.contentCenterX, display.contentCenterY, display.contentWidth, display.contentHeight )
		r:setFillColor( 1, 0, 0 )
		Runtime:addEventListener( "resize", function()
			print( "resize", display.pixelWidth, display.pixelHeight, display.actualContentWidth, display.actualContentHeight )
		end )
		Runtime:addEventListener( "system", function( event ) print( event.type ) end )
	)", "application = { content = { width = 40, height = 40, scale = 'letterbox', fps = 30 } }\n" );
	std::string script = Script( R"({"frame":3,"type":"window","event":"resize","width":80,"height":40}
{"frame":8,"type":"window","event":"close"})" );
	struct Case
	{
		std::string runner;
		const char* mode;
	}
	cases[] =
	{
		{ "env -u SDL_VIDEODRIVER timeout 60 '" + XvfbRun() + "' -a ", "" },
		{ "", "--headless" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.mode );
		// As Start does: private cache and data folders, no leak report from the child (the
		// display's libraries keep allocations to the end).
		std::string command = "XDG_CACHE_HOME='" + Path( "cache" ) + "' XDG_DATA_HOME='" + Path( "data" )
			+ "' " + LeakCheck::ShellWords() + c.runner + "'" + LumoraPath() + "' " + c.mode + " --capture 2:'" + Path( "a.png" ) + "' --capture 6:'" + Path( "b.png" ) + "'"
			+ " --script '" + script + "' '" + game + "' >'" + Path( "w.out" ) + "' 2>'" + Path( "w.err" ) + "'";
		int status = system( command.c_str() );
		std::string out = ReadText( Path( "w.out" ) ), err = ReadText( Path( "w.err" ) );
		ASSERT_TRUE( WIFEXITED( status ) ) << err;
		EXPECT_EQ( 0, WEXITSTATUS( status ) ) << err;
		EXPECT_THAT( err, Not( HasSubstr( "running headless" ) ) );
		EXPECT_THAT( out, HasSubstr( "resize\t80\t40\t80\t40\n" ) );
		EXPECT_EQ( ( std::vector< std::string >{ "applicationStart", "applicationExit" } ), Lines( out, "application" ) ) << out;
		// Before: the content fills the 40 x 40 surface. After: letterboxed in 80 x 40,
		// centred, with the background at the sides.
		FrameProbe::Frame a = FrameProbe::Decode( Path( "a.png" ) ), b = FrameProbe::Decode( Path( "b.png" ) );
		EXPECT_EQ( 40u, a.width );
		EXPECT_EQ( "255,0,0", a.At( 2, 20 ) );
		EXPECT_EQ( 80u, b.width );
		EXPECT_EQ( 40u, b.height );
		EXPECT_EQ( "255,0,0", b.At( 40, 20 ) );
		EXPECT_EQ( "0,0,255", b.At( 5, 20 ) );
		EXPECT_EQ( "0,0,255", b.At( 75, 20 ) );
	}
}

// A window run on a machine without a sound device (here: a sound card that does not exist):
// the sound libraries' own errors stay quiet, the engine says once that sound is silent, and
// the game runs on.
TEST_F( AppStart, AWindowWithoutASoundDeviceSaysSoOnce )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string command = "XDG_CACHE_HOME='" + Path( "cache" ) + "' XDG_DATA_HOME='" + Path( "data" )
		+ "' " + LeakCheck::ShellWords() + "ALSOFT_DRIVERS=alsa ALSA_CARD=97"
		+ " env -u SDL_VIDEODRIVER -u ALSOFT_LOGLEVEL timeout 60 '" + XvfbRun() + "' -a '" + LumoraPath() + "' --frames 40 '"
		+ LUMORA_SOURCE_DIR "/demo/hello' >'" + Path( "s.out" ) + "' 2>'" + Path( "s.err" ) + "'";
	int status = system( command.c_str() );
	std::string out = ReadText( Path( "s.out" ) ), err = ReadText( Path( "s.err" ) );
	ASSERT_TRUE( WIFEXITED( status ) ) << err;
	EXPECT_EQ( 0, WEXITSTATUS( status ) ) << err;
	EXPECT_EQ( "", err );
	EXPECT_EQ( ( std::vector< std::string >{ "lumora: No sound device could be opened: the game's sound is silent." } ),
		Lines( out, "lumora: No sound" ) ) << out;
	EXPECT_THAT( out, HasSubstr( "system event: applicationExit" ) );
}

// The same through the window system, as a user does it: the window is resized from outside
// (xdotool) and closed with the window manager's close request (WM_DELETE_WINDOW, sent here
// on the virtual display). The game gets "resize" with the new size and "applicationExit",
// and the run ends with status 0.
TEST_F( AppStart, AWindowResizesAndClosesThroughTheWindowSystem )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = MakeGame( "window", R"(
		local function ready()
			Runtime:removeEventListener( "enterFrame", ready )
			local f = assert( io.open( os.getenv( "READY_FILE" ), "w" ) )
			f:write( "ready\n" )
			f:close()
		end
		Runtime:addEventListener( "enterFrame", ready )
		Runtime:addEventListener( "resize", function()
			print( "resize", display.pixelWidth, display.pixelHeight, display.actualContentWidth, display.actualContentHeight )
		end )
		Runtime:addEventListener( "system", function( event ) print( event.type ) end )
	)", "application = { content = { width = 40, height = 40, scale = 'letterbox', fps = 30 } }\n" );
	// The driver starts the game in a window, resizes the window once the game runs, waits
	// for the game to hear of it, then names the display and the window for the close
	// request and waits for the game to end.
	WriteText( Path( "drive.sh" ), R"(
		# The game's sign goes to its sandbox's Documents folder: the only place it may write.
		ready="$XDG_DATA_HOME/lumora/window/Documents/ready"
		READY_FILE="$ready" "$2" --size 40x40 "$1/window" >"$1/w.out" 2>"$1/w.err" &
		pid=$!
		while [ ! -e "$ready" ] && kill -0 $pid 2>/dev/null; do sleep 0.1; done
		w=$( xdotool search --sync --onlyvisible --pid $pid | head -n 1 )
		xdotool windowsize "$w" 80 40
		i=0
		while ! grep -q '^resize' "$1/w.out" && [ $i -lt 100 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$(( i + 1 )); done
		echo "$DISPLAY $w" >"$1/window.tmp" && mv "$1/window.tmp" "$1/window.id"
		wait $pid
	)" );
	pid_t pid = Start( { "-u", "SDL_VIDEODRIVER", "timeout", "90", XvfbRun(), "-a", "-s", "-screen 0 640x480x24 -ac", "sh",
		Path( "drive.sh" ), fDir, LumoraPath() }, "driver", "/usr/bin/env" );
	ASSERT_GT( pid, 0 );

	// Once the driver names the window: the close request, as a window manager sends it.
	bool sent = SendCloseRequestWhenNamed( Path( "window.id" ) );
	Result driver = Finish( pid, "driver" );
	std::string out = ReadText( Path( "w.out" ) ), err = ReadText( Path( "w.err" ) );
	EXPECT_TRUE( sent ) << "the window was not named: " << driver.err << err;
	EXPECT_EQ( 0, driver.status ) << driver.err << err;
	EXPECT_THAT( err, Not( HasSubstr( "running headless" ) ) );
	EXPECT_THAT( out, HasSubstr( "resize\t80\t40\t80\t40\n" ) );
	EXPECT_EQ( ( std::vector< std::string >{ "applicationStart", "applicationExit" } ), Lines( out, "application" ) ) << out;
}

} // namespace
