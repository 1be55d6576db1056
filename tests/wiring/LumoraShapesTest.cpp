// The lumora program runs a game that draws shapes: its captured frame shows them over the
// background at probe points.
#include "platform/host/image/Rtt_HostImageDecoder.h"
#include "tests/app/LeakCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string
ReadFile( const std::string& path )
{
	std::ifstream in( path, std::ios::binary );
	return std::string( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() );
}

void
WriteFile( const std::string& path, const std::string& text )
{
	std::ofstream out( path, std::ios::binary );
	out << text;
}

// Single quotes cannot be escaped inside a single-quoted shell word, so each one closes the word,
// adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string
Quote( const std::string& s )
{
	std::string q = "'";
	for ( char c : s ) { q += ( '\'' == c ) ? std::string( "'\\''" ) : std::string( 1, c ); }
	return q + "'";
}

// Each test gets its own scratch directory, which holds the game, the caches, the log and the
// captured frame, and which TearDown removes.
class LumoraShapes : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			// mkdtemp overwrites the X's in place, so this must be a writable array and not a
			// pointer to a literal.
			char pattern[] = LUMORA_SCRATCH_DIR "/lumora-wiring-XXXXXX";
			const char* p = mkdtemp( pattern );
			ASSERT_NE( nullptr, p );
			fDir = p;
		}

		void TearDown() override
		{
			std::string command = "rm -rf " + Quote( fDir );
			// The empty branch consumes the result of system; a failed cleanup does not fail the
			// test.
			if ( 0 != system( command.c_str() ) ) {}
		}

		std::string Path( const std::string& name ) const { return fDir + "/" + name; }

		// Runs lumora with the arguments (already quoted); answers its exit status and keeps
		// its output (the engine log and errors), leaks checked (LeakCheck.h).
		int Run( const std::string& arguments )
		{
			// LUMORA_BIN names the directory that holds the program, not the program itself.
			const char* bin = getenv( "LUMORA_BIN" );
			std::string lumora = std::string( bin ? bin : LUMORA_BINARY_DIR "/bin" ) + "/lumora";
			std::string err = Path( "stderr" );
			std::string command = "cd " + Quote( fDir ) + " && XDG_CACHE_HOME=" + Quote( Path( "cache" ) )
				+ " XDG_DATA_HOME=" + Quote( Path( "data" ) ) + " " + LeakCheck::ShellWords() + Quote( lumora ) + " "
				+ arguments + " >" + Quote( err ) + " 2>&1 </dev/null";
			int status = system( command.c_str() );
			fErrors = ReadFile( err );
			// system returns a wait status, which must be unpacked; -1 means the shell did not
			// exit normally.
			return WIFEXITED( status ) ? WEXITSTATUS( status ) : -1;
		}

		std::string fDir;
		std::string fErrors;
};

TEST_F( LumoraShapes, CapturedFrameShowsTheGamesShapes )
{
	std::string game = Path( "game" );
	ASSERT_EQ( 0, mkdir( game.c_str(), 0755 ) );
	WriteFile( game + "/config.lua", "application = { content = { width = 200, height = 100 } }\n" );
	// A fill default applies to the shapes created after it, so the order matters. The rect is
	// centred on its position and covers x 20 to 80, y 30 to 70.
	WriteFile( game + "/main.lua",
		"display.setDefault( 'background', 0, 0, 0.5 )\n"
		"display.setDefault( 'fillColor', 1, 0, 0 )\n"
		"display.newRect( 50, 50, 60, 40 )\n"
		"display.setDefault( 'fillColor', 0, 1, 0 )\n"
		"display.newCircle( 150, 50, 30 )\n" );
	std::string png = Path( "frame.png" );
	ASSERT_EQ( 0, Run( "--headless --frames 2 --capture 1:" + Quote( png ) + " " + Quote( game ) ) ) << fErrors;

	std::string bytes = ReadFile( png );
	Rtt::HostImage::Pixels pixels;
	std::string error;
	ASSERT_TRUE( Rtt::HostImage::Decode( bytes.data(), bytes.size(), 0, 0, pixels, error ) ) << error;
	ASSERT_EQ( 200u, pixels.width );
	ASSERT_EQ( 100u, pixels.height );
	// The loop below reads three bytes per pixel.
	ASSERT_GE( pixels.channels, 3u );

	struct Case { const char* what; unsigned x, y; int r, g, b; };
	// The points sit a few pixels from the edges to catch a wrong size or position. (178, 22) is
	// 28 off the centre both ways, about 39.6 away: outside the radius of 30 but inside the
	// circle's bounding square.
	const Case cases[] = {
		{ "rect", 50, 50, 255, 0, 0 },
		{ "rect near a corner", 23, 33, 255, 0, 0 },
		{ "left of the rect", 17, 50, 0, 0, 128 },
		{ "circle", 150, 50, 0, 255, 0 },
		{ "circle near its rim", 150, 23, 0, 255, 0 },
		{ "beyond the circle", 178, 22, 0, 0, 128 },
	};
	for ( const Case& c : cases )
	{
		// Rows from the top, as the PNG stores them.
		const unsigned char* p = pixels.data.get() + ( (size_t)c.y * pixels.width + c.x ) * pixels.channels;
		SCOPED_TRACE( testing::Message() << c.what << ": " << int( p[0] ) << " " << int( p[1] ) << " " << int( p[2] ) );
		// The tolerance absorbs rounding: a background blue of 0.5 is 127.5 of 255.
		EXPECT_NEAR( c.r, p[0], 2 );
		EXPECT_NEAR( c.g, p[1], 2 );
		EXPECT_NEAR( c.b, p[2], 2 );
	}
}

TEST_F( LumoraShapes, ShapeWithBadArgumentsIsALuaErrorNotACrash )
{
	std::string game = Path( "game" );
	ASSERT_EQ( 0, mkdir( game.c_str(), 0755 ) );
	WriteFile( game + "/main.lua", "display.newRect( 'left', {}, nil )\n" );
	int status = Run( "--headless --frames 1 " + Quote( game ) );
	EXPECT_NE( 0, status );
	// A crash could also give a nonzero status, so the message is what shows that the bad argument
	// was reported as an error.
	EXPECT_NE( std::string::npos, fErrors.find( "bad argument #1 to 'display.newRect'" ) ) << fErrors;
}

} // namespace
