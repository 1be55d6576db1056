// The display library through the lumora program when games push it: texts given values that
// are not text, snapshots larger than the largest texture, canvas textures made and released
// all the time, sprites switching sheets, and the errors and warnings a game gets for wrong
// arguments.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using ProgramRunner::kExpected;
using ProgramRunner::kGames;
using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ::testing::HasSubstr;

class DisplayGameMistakes : public ProgramRunner::LumoraProgram
{
};

// Games whose whole log is their test: each runs one frame and exits with 0.
TEST_F( DisplayGameMistakes, GamesLogWhatTheLibraryAnswers )
{
	const char* games[] = {
		"textemptied", // nil, false and a table empty a text; a number is its text
		"snapshotlegacy", // the legacy graphics mode warns about snapshots
		"gameerrors", // named argument errors, ignored NaN and infinities, located warnings
		"spritepaints", // a sprite's own paint keeps its settings across sheets
	};
	for ( const char* game : games )
	{
		SCOPED_TRACE( game );
		Result r = Lumora( { "--headless", "--frames", "1", kGames + game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + game + ".log" ), r.out );
		EXPECT_EQ( "", r.err );
	}
}

// Shown inverted after a switch to another sheet and back, the sprite's blue cell still
// draws yellow: the effect stayed on the sprite's paint.
TEST_F( DisplayGameMistakes, ASpriteBackOnItsOwnSheetDrawsWithItsOwnEffect )
{
	const std::string png = Path( "sprite.png" );
	Result r = Lumora( { "--headless", "--frames", "1", "--size", "320x480", "--capture", "1:" + png,
		kGames + "spritepaints" } );
	ASSERT_EQ( 0, r.status ) << r.err;
	FrameProbe::Frame frame = FrameProbe::Decode( png );
	EXPECT_EQ( "255,255,0", frame.At( 160, 240 ) );
	EXPECT_EQ( "255,255,0", frame.At( 133, 213 ) );
	EXPECT_EQ( "0,0,0", frame.At( 120, 200 ) ) << "outside the sprite";
}

// A snapshot 20000 units wide gets a texture as wide as the GPU allows, and its picture is
// stretched over its area; bands 1e9 units long across and down the screen (empty) are
// clamped before any GL call and stay transparent. Both frames are saved and the rest of the
// scene draws.
TEST_F( DisplayGameMistakes, SnapshotsLargerThanTheLargestTextureAreClamped )
{
	const std::string frame1 = Path( "1.png" ), frame2 = Path( "2.png" );
	Result r = Lumora( { "--headless", "--frames", "2", "--size", "320x480", "--capture", "1:" + frame1,
		"--capture", "2:" + frame2, kGames + "hugesnapshots" } );
	ASSERT_EQ( 0, r.status ) << r.out << r.err;
	EXPECT_EQ( "", r.err );
	const char* warnings[] = {
		"WARNING: main.lua:6: display.newSnapshot() size (20000 x 40 pixels) exceeds max texture dimension",
		"WARNING: main.lua:13: display.newSnapshot() size (1000000000 x 100 pixels) exceeds max texture dimension",
		"WARNING: main.lua:15: display.newSnapshot() size (100 x 1000000000 pixels) exceeds max texture dimension",
	};
	for ( const char* warning : warnings ) { EXPECT_THAT( r.out, HasSubstr( warning ) ); }
	EXPECT_THAT( r.out, HasSubstr( "sizes\t20000\t40\t1000000000\t100\t100\t1000000000\n" ) );
	for ( const std::string& png : { frame1, frame2 } )
	{
		SCOPED_TRACE( png );
		FrameProbe::Frame frame = FrameProbe::Decode( png );
		EXPECT_EQ( "255,0,0", frame.At( 160, 100 ) ) << "the wide snapshot";
		EXPECT_EQ( "255,0,0", frame.At( 2, 100 ) ) << "the wide snapshot";
		EXPECT_EQ( "0,255,0", frame.At( 160, 300 ) ) << "the scene under both bands";
		EXPECT_EQ( "0,255,0", frame.At( 5, 300 ) ) << "the scene under the band across";
		EXPECT_EQ( "0,255,0", frame.At( 160, 470 ) ) << "the scene under the band down";
		EXPECT_EQ( "0,255,0", frame.At( 5, 5 ) ) << "the scene elsewhere";
	}
}

// 20 canvas textures made, drawn into, shown and released every frame for 1000 frames, each
// holding two objects: the Lua memory and the process's resident memory between frames 100
// and 1000 (18 000 canvases) stay within a few KB per 1000 canvases, released one by one with
// releaseSelf or all together with graphics.releaseTextures.
TEST_F( DisplayGameMistakes, ReleasedCanvasTexturesLeaveNothingBehind )
{
	// The sanitizer's quarantine would hold freed memory back and hide what is kept for good.
	struct Options
	{
		Options() : had( nullptr != getenv( "ASAN_OPTIONS" ) ), saved( had ? getenv( "ASAN_OPTIONS" ) : "" )
		{
			setenv( "ASAN_OPTIONS", ( saved + ( saved.empty() ? "" : ":" ) + "quarantine_size_mb=0" ).c_str(), 1 );
		}
		~Options() { if ( had ) { setenv( "ASAN_OPTIONS", saved.c_str(), 1 ); } else { unsetenv( "ASAN_OPTIONS" ); } }
		bool had;
		std::string saved;
	} options;

	const double canvases = 900 * 20 / 1000.0; // thousands of canvases between the two counts
	for ( const char* mode : { "releaseSelf", "releaseTextures" } )
	{
		SCOPED_TRACE( mode );
		const std::string game = Path( mode );
		ASSERT_EQ( 0, system( ( "cp -r '" + kGames + "canvaschurn' '" + game + "'" ).c_str() ) );
		ProgramRunner::WriteText( game + "/mode.lua", std::string( "return \"" ) + mode + "\"\n" );
		Result r = Lumora( { "--headless", "--frames", "1000", game } );
		ASSERT_EQ( 0, r.status ) << r.err;

		std::istringstream lines( r.out );
		std::string word;
		long frame[2] = {}, lua[2] = {}, resident[2] = {};
		int n = 0;
		while ( n < 2 && lines >> word )
		{
			if ( "memory" == word ) { lines >> frame[n] >> lua[n] >> resident[n]; ++n; }
		}
		ASSERT_EQ( 2, n ) << r.out;
		ASSERT_EQ( 1000, frame[1] );
		ASSERT_GT( resident[0], 0 ) << "the game reads its resident memory";
		EXPECT_LE( ( lua[1] - lua[0] ) / canvases, 20.0 ) << "Lua KB per 1000 canvases: " << lua[0] << " -> " << lua[1];
		// The resident size also moves with the allocator's and the GL driver's own caches,
		// which differ with the machine's core count; the leak this guards against kept 1 to
		// 2 MB per 1000 canvases.
		EXPECT_LE( ( resident[1] - resident[0] ) / canvases, 500.0 )
			<< "resident KB per 1000 canvases: " << resident[0] << " -> " << resident[1];
	}
}

} // namespace

namespace
{

// A file that is not an image, in the game folder (which runs from a private copy), in a
// subfolder and in Documents: each is named as the game names it, never by the copy's path,
// after the game's line that asked for it.
TEST_F( DisplayGameMistakes, AFileThatIsNotAnImageIsNamedAsTheGameNamesIt )
{
	const std::string game = MakeDir( "notimage" );
	MakeDir( "notimage/art" );
	const std::string sandbox = MakeDir( "notimage-sandbox" );
	ProgramRunner::WriteText( game + "/bad.png", "not an image" );
	ProgramRunner::WriteText( game + "/art/bad.jpg", "" );
	ProgramRunner::WriteText( game + "/main.lua",
		"local f = io.open( system.pathForFile( 'saved.png', system.DocumentsDirectory ), 'wb' )\n"
		"f:write( 'not an image either' ) f:close()\n"
		"print( 'bad', select( '#', display.newImage( 'bad.png' ) ) )\n"
		"print( 'sub', select( '#', display.newImage( 'art/bad.jpg' ) ) )\n"
		"print( 'documents', select( '#', display.newImage( 'saved.png', system.DocumentsDirectory ) ) )\n" );
	Result r = Lumora( { "--headless", "--frames", "1", "--sandbox", sandbox, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "lumora: WARNING: main.lua:3: file 'bad.png' does not contain a valid image (not a PNG or JPEG file)\nbad\t0\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "lumora: WARNING: main.lua:4: file 'art/bad.jpg' does not contain a valid image (file is empty)\nsub\t0\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "lumora: WARNING: main.lua:5: file '" + sandbox + "/Documents/saved.png' does not contain a valid image" ) );
	EXPECT_EQ( std::string::npos, ( r.out + r.err ).find( "bundles" ) ) << r.out << r.err;
}

} // namespace

namespace
{

// Warnings raised by a call that runs in a coroutine name the coroutine's own line, not the
// line where the main thread resumed it: images loaded from the main chunk's and a timer's
// coroutines, and bodies moved by coroutines that collision listeners resume while the world
// is locked. Each case's call is alone on its line; the resumes are on other lines.
TEST_F( DisplayGameMistakes, AWarningInACoroutineNamesTheCoroutinesLine )
{
	struct Case
	{
		const char* body; // null: resumed by the main chunk, then by a timer; else by its collision listener
		const char* call;
		const char* warning;
	};
	const Case cases[] =
	{
		{ nullptr, "display.newImage( 'bad.png' )", "file 'bad.png' does not contain a valid image (not a PNG or JPEG file)" },
		{ nullptr, "display.newImage( 'missing.png' )", "Failed to find image 'missing.png'" },
		{ nullptr, "display.newImageRect( 'missing-rect.png', 8, 8 )", "Failed to find image 'missing-rect.png'" },
		{ nullptr, "display.newRect( 0, 0, 8, 8 ).fill = { type = 'image', filename = 'missing-fill.png' }",
			"Failed to find image 'missing-fill.png'" },
		{ nullptr, "graphics.newImageSheet( 'missing-sheet.png', { width = 4, height = 4, numFrames = 1 } )",
			"Failed to find image 'missing-sheet.png'" },
		{ nullptr, "graphics.newOutline( 2, 'missing-outline.png' )", "Failed to find image 'missing-outline.png'" },
		{ nullptr, "graphics.newMask( 'stripes.png' )", "file 'stripes.png' is in use as an image and cannot be a mask" },
		{ nullptr, "pcall( display.newEmitter, { textureFileName = 'missing-emitter.png', maxParticles = 4, particleLifespan = 1 } )",
			"Failed to find image 'missing-emitter.png'" },
		{ nullptr, "pcall( physics.newParticleSystem, { filename = 'missing-particles.png' } )",
			"Failed to find image 'missing-particles.png'" },
		{ "a", "a.x = 0", "a physics body's position and rotation cannot be set while the world is locked" },
		{ "b", "b:translate( 5, 0 )", "a physics body's position and rotation cannot be set while the world is locked" },
		{ "c", "c:rotate( 10 )", "a physics body's position and rotation cannot be set while the world is locked" },
		{ "d", "d.rotation = 10", "a physics body's position and rotation cannot be set while the world is locked" },
	};

	const std::string game = MakeDir( "coroutines" );
	ProgramRunner::WriteText( game + "/bad.png", "not an image" );
	ProgramRunner::WriteText( game + "/stripes.png", ReadText( kGames + "graphics/stripes.png" ) );
	std::string lua =
		"local physics = require( 'physics' )\n"
		"physics.start()\n"
		"local picture = display.newImage( 'stripes.png' )\n"
		"physics.addBody( display.newRect( 160, 470, 320, 20 ), 'static' )\n"
		"local function ball( x ) local o = display.newCircle( x, 430, 10 ) physics.addBody( o ) return o end\n"
		"local a, b, c, d = ball( 40 ), ball( 120 ), ball( 200 ), ball( 280 )\n"
		"local cases = {\n";
	const int firstCaseLine = 8;
	for ( const Case& c : cases )
	{
		lua += std::string( "\t{ " ) + ( c.body ? c.body : "nil" ) + ", function() " + c.call + " end },\n";
	}
	lua +=
		"}\n"
		"local function resume( i ) coroutine.wrap( cases[i][2] )() end\n"
		"for i, c in ipairs( cases ) do\n"
		"\tif c[1] then\n"
		"\t\tc[1]:addEventListener( 'collision', function( event ) if event.phase == 'began' then resume( i ) end end )\n"
		"\telse\n"
		"\t\tresume( i )\n"
		"\t\ttimer.performWithDelay( 1, function() resume( i ) end )\n"
		"\tend\n"
		"end\n";
	const int caseLines = (int)( sizeof( cases ) / sizeof( cases[0] ) );
	ProgramRunner::WriteText( game + "/main.lua", lua );

	Result r = Lumora( { "--headless", "--frames", "60", game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	int line = firstCaseLine;
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.call );
		const std::string expected = "lumora: WARNING: main.lua:" + std::to_string( line++ ) + ": " + c.warning;
		// Images: once from the main chunk, once from the timer; a body warns once.
		EXPECT_EQ( c.body ? 1 : 2, ProgramRunner::Count( r.out, expected ) ) << r.out;
	}
	// Every warning names a case's line, none the lines that resume them.
	std::istringstream lines( r.out );
	const std::string prefix = "lumora: WARNING: main.lua:";
	for ( std::string text; std::getline( lines, text ); )
	{
		if ( 0 != text.compare( 0, prefix.size(), prefix ) ) { continue; }
		const int at = atoi( text.c_str() + prefix.size() );
		EXPECT_TRUE( at >= firstCaseLine && at < firstCaseLine + caseLines ) << text;
	}
}

} // namespace
