// A game must never corrupt the engine's memory, whatever it passes: games run by the real
// lumora program (built with the sanitizers in CI) call methods on objects of the wrong
// kind, finalize objects from inside their own finalize listener, ship hostile
// configuration and data files, pass integer limits to functions that count, and finally
// sweep every library function and every method and property of every object kind with
// hostile values. Each run must end normally, with no sanitizer report.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

class MemorySafety : public LumoraProgram
{
	protected:
		// Writes a game folder under the test's directory and answers its path.
		std::string Game( const std::string& name, const std::string& main, const std::string& config = "" )
		{
			std::string dir = MakeDir( name );
			WriteText( dir + "/main.lua", main );
			if ( ! config.empty() ) { WriteText( dir + "/config.lua", config ); }
			return dir;
		}

		// Runs lumora on the game for some frames; the run must end with status 0 and no
		// report.
		Result RunClean( const std::string& game, const char* frames )
		{
			Result r = Lumora( { "--headless", "--frames", frames, game } );
			ExpectNoReport( r );
			EXPECT_EQ( 0, r.status ) << r.err.substr( 0, 4000 );
			return r;
		}

		// No sanitizer, Lua panic or abort report in a run's error output.
		static void ExpectNoReport( const Result& r )
		{
			EXPECT_THAT( r.err, Not( HasSubstr( "ERROR: AddressSanitizer" ) ) );
			EXPECT_THAT( r.err, Not( HasSubstr( "runtime error:" ) ) );
			EXPECT_THAT( r.err, Not( HasSubstr( "PANIC" ) ) );
			EXPECT_THAT( r.err, Not( HasSubstr( "terminate called" ) ) );
		}
};

// The methods of userdata kinds called with another kind's object as self raise Lua's
// argument error naming the expected kind; the object's own kind still works.
TEST_F( MemorySafety, UserdataMethodsRefuseAnotherKindAsSelf )
{
	std::string game = Game( "confusion", R"(
		local rect = display.newRect( 10, 10, 10, 10 )
		rect:setFillColor( 1, 0, 0 )
		local image = display.newImageRect( "dot.png", 4, 4 )
		image.fill.effect = "filter.blur"
		local mesh = display.newMesh( 50, 50, { mode = "triangles", vertices = { 0, 0, 10, 0, 5, 8 } } )
		local tex = graphics.newTexture( { type = "image", filename = "dot.png" } )
		local canvas = graphics.newTexture( { type = "canvas", width = 8, height = 8 } )
		local capture = graphics.newTexture( { type = "capture", width = 8, height = 8 } )
		local function try( label, f )
			local ok, message = pcall( f )
			print( label, ok, message )
		end
		try( "releaseSelf paint", function() tex.releaseSelf( rect.fill ) end )
		try( "releaseSelf effect", function() tex.releaseSelf( image.fill.effect ) end )
		try( "getLowestIndex texture", function() mesh.path.getLowestIndex( tex ) end )
		try( "setVertex paint", function() mesh.path.setVertex( rect.fill, 1, 5, 5 ) end )
		try( "setVertex rect path", function() mesh.path.setVertex( rect.path, 1, 5, 5 ) end )
		try( "draw image texture", function() canvas.draw( tex, rect ) end )
		try( "newCaptureEvent canvas", function() capture.newCaptureEvent( canvas, 1, 1 ) end )
		try( "preload number", function() tex.preload( 5 ) end )
		print( "own kind", mesh.path:getVertex( 2 ) )
		local release = tex.releaseSelf
		tex:releaseSelf()
		print( "released twice", pcall( release, tex ) )
	)" );
	WriteText( game + "/dot.png", ReadText( kGames + "emitters/dot.png" ) );
	Result r = RunClean( game, "2" );
	const char* expected[] = {
		"releaseSelf paint\tfalse\tmain.lua:14: bad argument #1 to 'releaseSelf' (TextureResource expected, got userdata)\n",
		"releaseSelf effect\tfalse\tmain.lua:15: bad argument #1 to 'releaseSelf' (TextureResource expected, got userdata)\n",
		"getLowestIndex texture\tfalse\tmain.lua:16: bad argument #1 to 'getLowestIndex' (mesh path expected, got userdata)\n",
		"setVertex paint\tfalse\tmain.lua:17: bad argument #1 to 'setVertex' (mesh path expected, got userdata)\n",
		"setVertex rect path\tfalse\tmain.lua:18: bad argument #1 to 'setVertex' (mesh path expected, got userdata)\n",
		"draw image texture\tfalse\tmain.lua:19: bad argument #1 to 'draw' (TextureResourceCanvas expected, got userdata)\n",
		"newCaptureEvent canvas\tfalse\tmain.lua:20: bad argument #1 to 'newCaptureEvent' (TextureResourceCapture expected, got userdata)\n",
		"preload number\tfalse\tmain.lua:21: bad argument #1 to 'preload' (TextureResourceBitmap expected, got number)\n",
		"own kind\t10\t0\n",
		"released twice\ttrue\n",
	};
	std::string all;
	for ( const char* line : expected ) { all += line; }
	EXPECT_EQ( all, r.out );
}

// A finalize listener that collects garbage (which collects orphans) runs once per object,
// and the object is not deleted under it.
TEST_F( MemorySafety, FinalizeListenerCollectingGarbageRunsOnce )
{
	std::string game = Game( "finalize", R"(
		local count = 0
		local kept = {}
		local group = display.newGroup()
		for i = 1, 3 do
			local r = display.newRect( group, i * 10, 10, 5, 5 )
			r:addEventListener( "finalize", function( event )
				count = count + 1
				collectgarbage( "collect" )
				event.target.x = 1
			end )
			kept[i] = r
		end
		group:removeSelf()
		timer.performWithDelay( 50, function()
			collectgarbage( "collect" )
			print( "finalized", count )
		end )
	)" );
	Result r = RunClean( game, "10" );
	EXPECT_EQ( "finalized\t3\n", r.out );
}

// A configuration that asks for an absurd content size, or whose tables raise on every
// read, is refused with a warning: the defaults stand and main.lua runs.
TEST_F( MemorySafety, HostileConfigurationLeavesTheDefaults )
{
	const std::string kSizeWarning = "lumora: WARNING: config.lua: content width and height must be numbers from 1 to 16384;"
		" the default size is used\n";
	struct Case { const char* config; std::string warning; };
	const Case cases[] = {
		{ "application = { content = { width = 1e9, height = 1e9 } }", kSizeWarning },
		{ "application = { content = { width = math.huge, height = 480 } }", kSizeWarning },
		{ "application = { content = { width = 0/0, height = 480 } }", kSizeWarning },
		{ "application = { content = { width = -320, height = 480 } }", kSizeWarning },
		{ "application = setmetatable( {}, { __index = function() error( 'no' ) end } )",
			"lumora: WARNING: config.lua: the application table could not be read (config.lua:1: no); the defaults are used\n" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.config );
		std::string game = Game( "config", "print( 'main', display.contentWidth, display.contentHeight )", c.config );
		Result r = RunClean( game, "2" );
		EXPECT_EQ( c.warning + "main\t320\t480\n", r.out );
	}
}

// Integer limits reach no arithmetic that overflows and no library that crashes on them:
// each call answers or raises an error.
TEST_F( MemorySafety, IntegerLimitsAnswerOrRaise )
{
	std::string game = Game( "limits", R"(
		local lpeg = require "lpeg"
		local utf8 = require "plugin.utf8"
		local lfs = require "lfs"
		local function show( label, ok, value )
			print( label, ok, ok and type( value ) or value )
		end
		for _, n in ipairs( { 2 ^ 31, -2 ^ 31, 2 ^ 63, 0 / 0 } ) do
			for _, name in ipairs( { "P", "B", "C", "Cg", "Cs", "Ct" } ) do
				local ok = pcall( lpeg[name], n )
				if ok then print( "lpeg accepted", name, n ) end
			end
			if pcall( function() return lpeg.P( "a" ) ^ n end ) then print( "lpeg accepted ^", n ) end
		end
		show( "lpeg small", pcall( lpeg.match, lpeg.P( 2 ) * lpeg.P( "c" ) ^ -1, "abc" ) )
		show( "lpeg huge repetition", pcall( function() return lpeg.P( 2 ^ 20 ) ^ 2 ^ 20 end ) )
		show( "utf8.sub", pcall( utf8.sub, "abc", -2 ^ 63 ) )
		print( "utf8.sub value", utf8.sub( "abc", -2 ^ 63, 2 ^ 63 ) )
		show( "beginProfile", pcall( display._beginProfile, -2 ^ 31 ) )
		show( "unpack", pcall( unpack, {}, 1, 2 ^ 31 - 1 ) )
		show( "unpack wide", pcall( unpack, {}, -2 ^ 31, 2 ^ 31 - 1 ) )
		show( "unpack small", pcall( unpack, { 1, 2 }, 1, 2 ) )
		local _, dir = lfs.dir( "." )
		show( "dir close", pcall( dir.close, 5 ) )
		show( "dir next", pcall( dir.next, {} ) )
	)" );
	Result r = RunClean( game, "2" );
	EXPECT_EQ(
		"lpeg small\ttrue\tnumber\n"
		"lpeg huge repetition\tfalse\tmain.lua:16: pattern too large: at most 16777216 nodes\n"
		"utf8.sub\ttrue\tstring\n"
		"utf8.sub value\tabc\n"
		"beginProfile\ttrue\tnil\n"
		"unpack\tfalse\ttoo many results to unpack\n"
		"unpack wide\tfalse\tunpack range out of bounds\n"
		"unpack small\ttrue\tnumber\n"
		"dir close\tfalse\tbad argument #1 to '?' (directory metatable expected, got number)\n"
		"dir next\tfalse\tbad argument #1 to '?' (directory metatable expected, got table)\n",
		r.out );
}

// Script lines for a finger that never began are dropped with a warning; a line with
// bytes after a NUL is refused like any malformed line.
TEST_F( MemorySafety, ScriptTouchesNeedTheirFingerToBegin )
{
	std::string game = Game( "touches", R"(
		Runtime:addEventListener( "touch", function( event ) print( event.phase ) end )
	)" );
	WriteText( Path( "touches.jsonl" ),
		"{\"frame\":2,\"type\":\"touch\",\"phase\":\"moved\",\"x\":10,\"y\":10,\"id\":7}\n"
		"{\"frame\":2,\"type\":\"touch\",\"phase\":\"ended\",\"x\":11,\"y\":10,\"id\":7}\n"
		"{\"frame\":3,\"type\":\"touch\",\"phase\":\"began\",\"x\":20,\"y\":10,\"id\":1}\n"
		"{\"frame\":3,\"type\":\"touch\",\"phase\":\"ended\",\"x\":21,\"y\":10,\"id\":1}\n"
		"{\"frame\":4,\"type\":\"touch\",\"phase\":\"ended\",\"x\":22,\"y\":10,\"id\":1}\n" );
	Result r = Lumora( { "--headless", "--frames", "5", "--script", Path( "touches.jsonl" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "began\nended\n", r.out );
	EXPECT_EQ(
		"lumora: script line 1: finger 7 never began; its touch is dropped\n"
		"lumora: script line 2: finger 7 never began; its touch is dropped\n"
		"lumora: script line 5: finger 1 never began; its touch is dropped\n",
		r.err );

	std::string nul = "{\"frame\":2,\"type\":\"key\",\"phase\":\"down\",\"name\":\"a\"}";
	nul += std::string( 1, '\0' ) + "garbage\n";
	WriteText( Path( "nul.jsonl" ), nul );
	r = Lumora( { "--headless", "--frames", "5", "--script", Path( "nul.jsonl" ), game } );
	EXPECT_EQ( 2, r.status );
	EXPECT_THAT( r.err, HasSubstr( "line 1" ) );
	EXPECT_THAT( r.err, HasSubstr( "NUL" ) );
}

// Unreadable images give a mask of nil, as they give no image; a group whose numChildren a
// game shadowed with a number of its own removes only the children it has.
TEST_F( MemorySafety, UnreadableMasksAndShadowedChildCounts )
{
	std::string game = Game( "smaller", R"(
		local widget = require "widget"
		print( "missing mask", graphics.newMask( "none.png" ) )
		print( "text mask", graphics.newMask( "main.lua" ) )
		local group = display.newGroup()
		display.newRect( group, 0, 0, 5, 5 )
		group.numChildren = 1e9
		local started = os.clock()
		group:removeSelf()
		print( "removed quickly", os.clock() - started < 1 )
	)" );
	Result r = RunClean( game, "2" );
	EXPECT_EQ(
		"lumora: WARNING: main.lua:3: Failed to find image 'none.png'\n"
		"missing mask\n"
		"lumora: WARNING: main.lua:4: Failed to find image 'main.lua'\n"
		"text mask\n"
		"removed quickly\ttrue\n",
		r.out );
}

// A letter with 100 000 combining accents is laid out in bounded time: past 30 marks in a
// row the rest are left out, with a warning.
TEST_F( MemorySafety, LongRunsOfCombiningMarksAreBounded )
{
	std::string game = Game( "accents", R"(
		local started = os.clock()
		local t = display.newText( "a" .. string.rep( "\204\129", 100000 ) .. "b", 100, 100, native.systemFont, 12 )
		local plain = display.newText( "a" .. string.rep( "\204\129", 30 ) .. "b", 100, 100, native.systemFont, 12 )
		print( "quick", os.clock() - started < 2, t.width == plain.width )
	)" );
	Result r = RunClean( game, "2" );
	// The warning is the engine's log: on standard output, before the game's line.
	EXPECT_EQ( "lumora: WARNING: a text has more than 30 combining marks in a row; the rest are not drawn\nquick\ttrue\ttrue\n", r.out );
	EXPECT_EQ( "", r.err );
}

// Saving a capture of a large surface takes about one frame's bytes beyond what the run
// takes without it.
TEST_F( MemorySafety, CaptureOfALargeSurfaceHoldsOneFrame )
{
	std::string game = Game( "large", "display.newRect( 100, 100, 50, 50 )" );
	const long frameKilobytes = 4096L * 4096L * 4L / 1024L;
	Result plain = Lumora( { "--headless", "--frames", "2", "--size", "4096x4096", game } );
	Result captured = Lumora( { "--headless", "--frames", "2", "--size", "4096x4096", "--capture",
		"2:" + Path( "large.png" ), game } );
	EXPECT_EQ( 0, plain.status ) << plain.err;
	EXPECT_EQ( 0, captured.status ) << captured.err;
	EXPECT_LT( captured.peakKilobytes - plain.peakKilobytes, frameKilobytes * 3 / 2 )
		<< plain.peakKilobytes << " " << captured.peakKilobytes;
}

// Every global library function and every method and property of every object kind a
// game can make, called and written with hostile values: no crash, no sanitizer report,
// and no method runs on an object of another kind. The sweep runs in parts side by side,
// each a test of its own.
class HostileSweep : public MemorySafety, public ::testing::WithParamInterface< const char* >
{
};

TEST_P( HostileSweep, ReportsNothing )
{
	const std::string part = GetParam();
	MakeDir( "sandbox/Documents" );
	WriteText( Path( "sandbox/Documents/part.txt" ), part + "\n" );
	// Each library function and kind takes a frame; the frames spare leave room for more.
	Result r = Lumora( { "--headless", "--frames", "1500", "--sandbox", Path( "sandbox" ), kGames + "hostile" } );
	ExpectNoReport( r );
	EXPECT_EQ( 0, r.status ) << r.err.substr( 0, 4000 );
	if ( 0 == part.compare( 0, 9, "confusion" ) ) { EXPECT_THAT( r.out, HasSubstr( "confusion checked\t0\n" ) ); }
	EXPECT_THAT( r.out, Not( HasSubstr( " accepted " ) ) );
	EXPECT_THAT( r.out, HasSubstr( "sweep done\n" ) );
	size_t at = r.out.find( "sweep calls " );
	if ( at != std::string::npos ) { std::cout << part << ": " << r.out.substr( at, r.out.find( '\n', at ) - at ) << std::endl; }
}

INSTANTIATE_TEST_SUITE_P( Areas, HostileSweep, ::testing::Values( "confusion", "confusion2", "libraries", "display", "native",
	"audio", "modules", "network", "store", "iap", "purchases", "cloud", "services", "physics", "widgets", "methods",
	"properties" ),
	[]( const ::testing::TestParamInfo< const char* >& info ) { return std::string( info.param ); } );

} // namespace
