// The graphics library and the Lua userdata of paints and paths end to end: a game changes
// paths and fills through obj.path and obj.fill, draws the frames of an image sheet and a
// masked rectangle, and the frames lumora saves are probed pixel by pixel; what it prints
// (texture objects, gradients, misuse) and the touches on the masked rectangle are compared
// with its expected log.
#include "platform/host/image/Rtt_HostImageDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string
ReadText( const std::string& path )
{
	std::ifstream in( path, std::ios::binary );
	return std::string( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() );
}

struct Frame
{
	unsigned width = 0;
	unsigned height = 0;
	unsigned channels = 0;
	std::vector< unsigned char > pixels;

	// "r,g,b" of the pixel at (x, y), or "outside".
	std::string At( unsigned x, unsigned y ) const
	{
		if ( x >= width || y >= height || channels < 3 ) { return "outside"; }
		const unsigned char* p = &pixels[( (size_t)y * width + x ) * channels];
		return std::to_string( p[0] ) + "," + std::to_string( p[1] ) + "," + std::to_string( p[2] );
	}
};

Frame
Decode( const std::string& path )
{
	Frame frame;
	std::string bytes = ReadText( path );
	Rtt::HostImage::Pixels pixels;
	std::string error;
	const bool ok = Rtt::HostImage::Decode( bytes.data(), bytes.size(), 0, 0, pixels, error );
	EXPECT_TRUE( ok ) << path << ": " << error;
	if ( ! ok ) { return frame; }
	frame.width = pixels.width;
	frame.height = pixels.height;
	frame.channels = pixels.channels;
	const unsigned char* p = pixels.data.get();
	frame.pixels.assign( p, p + (size_t)pixels.width * pixels.height * pixels.channels );
	return frame;
}

class GraphicsLibrary : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			char pattern[] = "/tmp/lumora-graphics-XXXXXX";
			const char* p = mkdtemp( pattern );
			ASSERT_NE( nullptr, p );
			fDir = p;
		}

		void TearDown() override
		{
			std::string command = "rm -rf '" + fDir + "'";
			if ( 0 != system( command.c_str() ) ) {}
		}

		std::string Path( const std::string& name ) const { return fDir + "/" + name; }

		// Runs lumora headless with the arguments; answers its exit status. Its output goes
		// to fOut and fErr; its cache and data directories are private to the test. Leak
		// checking is off in the child (the software GL driver keeps allocations).
		int Lumora( const std::vector< std::string >& args )
		{
			const std::string outPath = Path( "stdout.txt" ), errPath = Path( "stderr.txt" );
			const std::string cache = Path( "cache" ), data = Path( "data" );
			const char* bin = getenv( "LUMORA_BIN" );
			const std::string program = std::string( bin ? bin : LUMORA_BINARY_DIR "/bin" ) + "/lumora";
			pid_t pid = fork();
			if ( 0 == pid )
			{
				int out = open( outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 );
				int err = open( errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 );
				if ( out < 0 || err < 0 ) { _exit( 126 ); }
				dup2( out, STDOUT_FILENO );
				dup2( err, STDERR_FILENO );
				setenv( "XDG_CACHE_HOME", cache.c_str(), 1 );
				setenv( "XDG_DATA_HOME", data.c_str(), 1 );
				const char* asan = getenv( "ASAN_OPTIONS" );
				std::string asanOptions = std::string( asan ? asan : "" ) + ( asan && *asan ? ":" : "" ) + "detect_leaks=0";
				setenv( "ASAN_OPTIONS", asanOptions.c_str(), 1 );
				alarm( 120 );
				std::vector< char* > argv;
				argv.push_back( const_cast< char* >( program.c_str() ) );
				for ( const std::string& a : args ) { argv.push_back( const_cast< char* >( a.c_str() ) ); }
				argv.push_back( nullptr );
				execv( program.c_str(), argv.data() );
				_exit( 127 );
			}
			int status = 0, result = -1;
			if ( pid > 0 && waitpid( pid, &status, 0 ) == pid )
			{
				result = WIFEXITED( status ) ? WEXITSTATUS( status ) : 128 + WTERMSIG( status );
			}
			fOut = ReadText( outPath );
			fErr = ReadText( errPath );
			return result;
		}

		std::string fDir;
		std::string fOut;
		std::string fErr;
};

const char* const kBlack = "0,0,0";
const char* const kRed = "255,0,0";
const char* const kGreen = "0,255,0";
const char* const kBlue = "0,0,255";
const char* const kYellow = "255,255,0";
const char* const kWhite = "255,255,255";

TEST_F( GraphicsLibrary, PathsFillsSheetsAndMasksShowInTheFrames )
{
	const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/graphics";
	const std::string before = Path( "before.png" ), after = Path( "after.png" );
	ASSERT_EQ( 0, Lumora( { "--headless", "--frames", "45", "--script", game + "/input.jsonl",
		"--capture", "1:" + before, "--capture", "4:" + after, game } ) ) << fErr;
	EXPECT_EQ( ReadText( std::string( LUMORA_TEST_DATA ) + "/expected/graphics.log" ), fOut );
	EXPECT_EQ( "", fErr );

	const Frame f1 = Decode( before ), f4 = Decode( after );
	ASSERT_EQ( 320u, f1.width );
	ASSERT_EQ( 480u, f4.height );

	// Pixels as made (frame 1) and after the writes of frame 2 (frame 4).
	struct Probe { const char* what; unsigned x, y; const char* before; const char* after; } probes[] =
	{
		// path.x1 = -20 pulls the top-left corner of the red square at (20..60, 20..60) left.
		{ "moved corner", 10, 25, kBlack, kRed },
		{ "below the moved corner", 10, 55, kBlack, kBlack },
		{ "inside the square", 40, 40, kRed, kRed },
		// path.radius 10 -> 20 of the green circle at (120, 40).
		{ "grown circle", 135, 40, kBlack, kGreen },
		{ "outside the grown circle", 145, 40, kBlack, kBlack },
		// fill.x = 0.5 scrolls the half red, half blue image by half its width (clamped at
		// the edge, the whole square then shows the blue half).
		{ "scrolled fill, left", 190, 40, kRed, kBlue },
		{ "scrolled fill, right", 210, 40, kBlue, kBlue },
		// fill.rotation = 90 turns the vertical halves into horizontal ones.
		{ "rotated fill, top left", 270, 30, kRed, kRed },
		{ "rotated fill, top right", 290, 30, kBlue, kRed },
		{ "rotated fill, bottom left", 270, 50, kRed, kBlue },
		// display.newImage( sheet, n ) shows cell n; newImageRect( sheet, 3, 30, 30 ) cell 3.
		{ "sheet frame 1", 20, 120, kRed, kRed },
		{ "sheet frame 2", 60, 120, kGreen, kGreen },
		{ "sheet frame 3", 100, 120, kBlue, kBlue },
		{ "sheet frame 4", 140, 120, kYellow, kYellow },
		{ "sheet frame 3 stretched", 212, 131, kBlue, kBlue },
		// A sheet fill of frame 4, then fill.frame = 2.
		{ "sheet fill", 280, 120, kYellow, kGreen },
		// The left half of the mask is black: that half of the white square is hidden.
		{ "masked half", 150, 240, kBlack, kBlack },
		{ "unmasked half", 170, 240, kWhite, kWhite },
		{ "outside the masked square", 185, 240, kBlack, kBlack },
	};
	for ( const Probe& p : probes )
	{
		SCOPED_TRACE( p.what );
		EXPECT_EQ( p.before, f1.At( p.x, p.y ) );
		EXPECT_EQ( p.after, f4.At( p.x, p.y ) );
	}
}

} // namespace
