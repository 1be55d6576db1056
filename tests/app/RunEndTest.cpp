// The end of a run as finalizers see it: the Lua state closes while everything the game can
// reach still lives, so what a finalizer that runs at the close asks for (a module not yet
// loaded, a texture, a display object, a timer, a sound, a body, a request) either works or
// raises an error, however the run ends.
#include "ProgramRunner.h"
#include "SoundFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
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
		{ "window closed", { "-u", "SDL_VIDEODRIVER", "timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 640x480x24",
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

// os.exit ends the process while the window's start-up work may still be going on in
// other threads (the native layer's drawing is prepared on one): they are waited for
// before the libraries' own exit handlers free what they use.
TEST_F( RunEnd, OsExitWhileTheWindowStillStartsEndsCleanly )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	struct Case { const char* name; const char* folder; const char* main; };
	const Case cases[] = {
		{ "main chunk", "exit-in-main", "print( 'main' )\nos.exit( 0 )\n" },
		{ "first frame", "exit-in-frame", "print( 'main' )\nRuntime:addEventListener( 'enterFrame', function() os.exit( 0 ) end )\n" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		std::string game = MakeDir( c.folder );
		WriteText( game + "/main.lua", c.main );
		Result r = Finish( Start( { "-u", "SDL_VIDEODRIVER", "timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 640x480x24",
			LumoraPath(), "--frames", "1000", game }, "window", "/usr/bin/env" ), "window" );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( "main\n" ) );
		EXPECT_THAT( r.err, Not( HasSubstr( "Sanitizer" ) ) );
	}
}

} // namespace
