// The lumora program draws: small game folders run headless (and in a window under a virtual
// X server), and the frames they save with --capture are decoded and compared pixel by pixel.
#include "platform/host/image/Rtt_HostImageDecoder.h"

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

bool
Exists( const std::string& path )
{
	struct stat info;
	return 0 == stat( path.c_str(), &info );
}

std::string
LumoraPath()
{
	const char* bin = getenv( "LUMORA_BIN" );
	return std::string( bin ? bin : LUMORA_BINARY_DIR "/bin" ) + "/lumora";
}

std::string
Quote( const std::string& s )
{
	std::string q = "'";
	for ( char c : s ) { q += ( '\'' == c ) ? std::string( "'\\''" ) : std::string( 1, c ); }
	return q + "'";
}

struct Image
{
	unsigned width = 0;
	unsigned height = 0;
	std::vector< unsigned char > rgba;
};

// Decodes a PNG written by lumora into RGBA; fails the test when it cannot.
Image
Decode( const std::string& path )
{
	Image image;
	std::string bytes = ReadFile( path );
	Rtt::HostImage::Pixels pixels;
	std::string error;
	bool ok = Rtt::HostImage::Decode( bytes.data(), bytes.size(), 0, 0, pixels, error );
	EXPECT_TRUE( ok ) << path << ": " << error;
	if ( ! ok ) { return image; }
	EXPECT_EQ( 4u, pixels.channels ) << path;
	image.width = pixels.width;
	image.height = pixels.height;
	const unsigned char* p = pixels.data.get();
	image.rgba.assign( p, p + (size_t)pixels.width * pixels.height * pixels.channels );
	return image;
}

// The number of pixels that differ from rgba.
size_t
CountOther( const Image& image, const unsigned char rgba[4] )
{
	size_t n = 0;
	for ( size_t i = 0; i + 3 < image.rgba.size(); i += 4 )
	{
		if ( image.rgba[i] != rgba[0] || image.rgba[i + 1] != rgba[1] || image.rgba[i + 2] != rgba[2]
			|| image.rgba[i + 3] != rgba[3] )
		{
			++n;
		}
	}
	return n;
}

struct Result
{
	int status = -1;
	std::string out;
	std::string err;
};

class LumoraFrames : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			char pattern[] = "/tmp/lumora-host-XXXXXX";
			const char* p = mkdtemp( pattern );
			ASSERT_NE( nullptr, p );
			fDir = p;
		}

		void TearDown() override
		{
			std::string command = "rm -rf " + Quote( fDir );
			if ( 0 != system( command.c_str() ) ) {}
		}

		std::string Path( const std::string& name ) const { return fDir + "/" + name; }

		// A game folder with main.lua and, when given, config.lua.
		std::string MakeGame( const std::string& name, const std::string& main, const std::string& config = "" )
		{
			std::string dir = Path( name );
			mkdir( dir.c_str(), 0755 );
			WriteFile( dir + "/main.lua", main );
			if ( ! config.empty() ) { WriteFile( dir + "/config.lua", config ); }
			return dir;
		}

		// Runs lumora with the arguments (already quoted), optionally under a command prefix.
		// Mesa's drivers and the session bus that SDL opens keep allocations until the
		// process ends: LeakSanitizer (in sanitizer builds) ignores those libraries only.
		Result Run( const std::string& arguments, const std::string& prefix = "" )
		{
			Result r;
			std::string out = Path( "stdout" ), err = Path( "stderr" );
			std::string command = "cd " + Quote( fDir ) + " && XDG_CACHE_HOME=" + Quote( Path( "cache" ) )
				+ " XDG_DATA_HOME=" + Quote( Path( "data" ) ) + " LSAN_OPTIONS=suppressions="
				+ Quote( LUMORA_SOURCE_DIR "/tests/host/lsan.supp" ) + ":print_suppressions=0 " + prefix + Quote( LumoraPath() ) + " " + arguments
				+ " >" + Quote( out ) + " 2>" + Quote( err ) + " </dev/null";
			int status = system( command.c_str() );
			r.status = WIFEXITED( status ) ? WEXITSTATUS( status ) : -1;
			r.out = ReadFile( out );
			r.err = ReadFile( err );
			return r;
		}

		std::string fDir;
};

const char* kPortraitConfig = "application = { content = { width = 100, height = 150, scale = 'letterbox' } }\n";

// The background colour fills the saved frame, whose size is --size, else the content size of
// the configuration, else 320x480.
TEST_F( LumoraFrames, BackgroundFillsTheCapturedFrame )
{
	struct Case
	{
		const char* name;
		const char* setDefault; // arguments after "background" (channels x 255, truncated)
		const char* config;
		const char* size; // --size value, or ""
		unsigned width, height;
		unsigned char rgba[4];
	}
	cases[] =
	{
		{ "rgb", "1, 0.5, 0", "", "", 320, 480, { 255, 127, 0, 255 } },
		{ "grey", "0.25", kPortraitConfig, "", 100, 150, { 63, 63, 63, 255 } },
		{ "explicit-size", "0, 0, 1", kPortraitConfig, "40x30", 40, 30, { 0, 0, 255, 255 } },
		{ "clamped", "2, -1, 0.5", "", "17x9", 17, 9, { 255, 0, 127, 255 } },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		std::string game = MakeGame( c.name, std::string( "display.setDefault( 'background', " ) + c.setDefault + " )\n",
			c.config );
		std::string png = Path( std::string( c.name ) + ".png" );
		std::string size = *c.size ? std::string( "--size " ) + c.size + " " : std::string();
		Result r = Run( "--headless --frames 2 " + size + "--capture 1:" + Quote( png ) + " " + Quote( game ) );
		ASSERT_EQ( 0, r.status ) << r.err;
		Image image = Decode( png );
		EXPECT_EQ( c.width, image.width );
		EXPECT_EQ( c.height, image.height );
		EXPECT_EQ( 0u, CountOther( image, c.rgba ) );
	}
}

// Each capture saves the frame it names: the colour set during frame 2 shows from frame 2 on,
// and one frame may be saved twice.
TEST_F( LumoraFrames, CapturesSaveTheFramesTheyName )
{
	std::string game = MakeGame( "change",
		"display.setDefault( 'background', 1, 0, 0 )\n"
		"local frames = 0\n"
		"Runtime:addEventListener( 'enterFrame', function()\n"
		"  frames = frames + 1\n"
		"  if frames == 2 then display.setDefault( 'background', 0, 0, 1 ) end\n"
		"end )\n" );
	Result r = Run( "--headless --frames 4 --size 8x8 --capture 1:a.png --capture 2:b.png --capture 4:c.png "
		"--capture=4:d.png " + Quote( game ) );
	ASSERT_EQ( 0, r.status ) << r.err;
	const unsigned char red[4] = { 255, 0, 0, 255 }, blue[4] = { 0, 0, 255, 255 };
	EXPECT_EQ( 0u, CountOther( Decode( Path( "a.png" ) ), red ) );
	EXPECT_EQ( 0u, CountOther( Decode( Path( "b.png" ) ), blue ) );
	EXPECT_EQ( 0u, CountOther( Decode( Path( "c.png" ) ), blue ) );
	EXPECT_EQ( 0u, CountOther( Decode( Path( "d.png" ) ), blue ) );
}

// In a window (a virtual X server) the frames read back from the window hold the same pixels
// as the headless ones.
TEST_F( LumoraFrames, WindowShowsTheHeadlessPixels )
{
	if ( 0 != system( "command -v xvfb-run >/dev/null 2>&1" ) ) { GTEST_SKIP() << "xvfb-run is not installed"; }
	std::string game = MakeGame( "window", "display.setDefault( 'background', 0.2, 0.6, 0.4 )\n" );
	Result headless = Run( "--headless --frames 3 --size 48x24 --capture 2:h.png " + Quote( game ) );
	ASSERT_EQ( 0, headless.status ) << headless.err;
	Result window = Run( "--frames 3 --size 48x24 --capture 2:w.png " + Quote( game ),
		"env -u SDL_VIDEODRIVER timeout 60 xvfb-run -a " );
	ASSERT_EQ( 0, window.status ) << window.err;
	EXPECT_EQ( std::string::npos, window.err.find( "running headless" ) ) << window.err;
	Image h = Decode( Path( "h.png" ) ), w = Decode( Path( "w.png" ) );
	EXPECT_EQ( 48u, w.width );
	EXPECT_EQ( 24u, w.height );
	EXPECT_TRUE( h.rgba == w.rgba );
	const unsigned char colour[4] = { 51, 153, 102, 255 };
	EXPECT_EQ( 0u, CountOther( w, colour ) );
}

// Bad sizes and captures are usage errors (2); a capture that cannot be saved, or whose frame
// was never reached, fails the run (1) with a message and no file.
TEST_F( LumoraFrames, BadSizesAndCapturesAreRefused )
{
	std::string game = MakeGame( "plain", "print( 'ran' )\n" );
	struct Case
	{
		const char* arguments;
		int status;
		const char* message;
		const char* absent; // a file that must not exist afterwards, or ""
	}
	cases[] =
	{
		{ "--size 0x0", 2, "--size takes WxH", "" },
		{ "--size 10", 2, "--size takes WxH", "" },
		{ "--size -4x5", 2, "--size takes WxH", "" },
		{ "--size 5x", 2, "--size takes WxH", "" },
		{ "--size 20000x10", 2, "--size takes WxH", "" },
		{ "--size", 2, "--size takes WxH", "" },
		{ "--capture 0:x.png", 2, "--capture takes N:FILE.png", "x.png" },
		{ "--capture 1:", 2, "--capture takes N:FILE.png", "" },
		{ "--capture x.png", 2, "--capture takes N:FILE.png", "x.png" },
		{ "--frames 2 --capture 5:late.png", 1, "frame 5 was not reached", "late.png" },
		{ "--frames 2 --capture 1:missing/dir/f.png", 1, "cannot save frame 1", "missing" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.arguments );
		Result r = Run( std::string( "--headless " ) + c.arguments + " " + Quote( game ) );
		EXPECT_EQ( c.status, r.status ) << r.err;
		EXPECT_NE( std::string::npos, r.err.find( c.message ) ) << r.err;
		if ( *c.absent ) { EXPECT_FALSE( Exists( Path( c.absent ) ) ); }
	}
}

} // namespace
