// The lumora program draws: small game folders run headless (and in a window under a virtual
// X server), and the frames they save with --capture are decoded and compared pixel by pixel.
#include "platform/host/image/Rtt_HostImageDecoder.h"
#include "tests/app/LeakCheck.h"
#include "tests/app/PlatformLine.h"
#include "tests/app/ProgramRunner.h"
#include "tests/images/ImageTestSupport.h"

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
			char pattern[] = LUMORA_SCRATCH_DIR "/lumora-host-XXXXXX";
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

		// Runs lumora with the arguments (already quoted), optionally under a command prefix,
		// leaks checked (LeakCheck.h).
		Result Run( const std::string& arguments, const std::string& prefix = "" )
		{
			Result r;
			std::string out = Path( "stdout" ), err = Path( "stderr" );
			std::string command = "cd " + Quote( fDir ) + " && XDG_CACHE_HOME=" + Quote( Path( "cache" ) )
				+ " XDG_DATA_HOME=" + Quote( Path( "data" ) ) + " " + LeakCheck::ShellWords() + prefix + Quote( LumoraPath() ) + " " + arguments
				+ " >" + Quote( out ) + " 2>" + Quote( err ) + " </dev/null";
			int status = system( command.c_str() );
			r.status = WIFEXITED( status ) ? WEXITSTATUS( status ) : -1;
			r.out = ReadFile( out );
			PlatformLine::Take( r.out ); // differs from machine to machine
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
		const char* setDefault; // arguments after "background" (channels x 255, rounded)
		const char* config;
		const char* size; // --size value, or ""
		unsigned width, height;
		unsigned char rgba[4];
	}
	cases[] =
	{
		{ "rgb", "1, 0.5, 0", "", "", 320, 480, { 255, 128, 0, 255 } },
		{ "grey", "0.25", kPortraitConfig, "", 100, 150, { 64, 64, 64, 255 } },
		{ "explicit-size", "0, 0, 1", kPortraitConfig, "40x30", 40, 30, { 0, 0, 255, 255 } },
		{ "clamped", "2, -1, 0.5", "", "17x9", 17, 9, { 255, 0, 128, 255 } },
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
		"env -u SDL_VIDEODRIVER timeout 60 '" + ProgramRunner::XvfbRun() + "' -a " );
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

// The colour at content point (x, y) of a frame drawn at `scale` pixels per content unit.
const unsigned char*
PixelAt( const Image& image, double scale, double x, double y )
{
	size_t px = (size_t)( x * scale ), py = (size_t)( y * scale );
	return &image.rgba[( py * image.width + px ) * 4];
}

// Images drawn with display.newImageRect: a JPEG stored sideways with EXIF orientation 6 shows
// upright; a PNG's transparent and half-transparent texels blend over the background with
// premultiplied edges (no dark fringe where an opaque texel meets a transparent black one);
// the file variant whose suffix matches the content scale is chosen.
TEST_F( LumoraFrames, ImagesShowUprightBlendedAndAtTheirScale )
{
	using namespace ImageTest;
	std::string game = MakeGame( "images",
		"display.setDefault( 'background', 0.2 )\n"
		"local photo = display.newImageRect( 'photo.jpg', 80, 40 ); photo.x, photo.y = 50, 30\n"
		"local glass = display.newImageRect( 'glass.png', 80, 80 ); glass.x, glass.y = 150, 60\n"
		"local tile = display.newImageRect( 'tile.png', 40, 40 ); tile.x, tile.y = 50, 90\n"
		"print( 'tile', tile.width, tile.height )\n",
		"application = { content = { width = 240, height = 120, imageSuffix = { ['@2x'] = 1.5, ['@4x'] = 3 } } }\n" );

	// The picture as seen: red, green over blue, white quadrants, 64 x 32. The camera stored it
	// turned a quarter to the left (32 x 64): stored column i, row j is the picture's column
	// 63 - j, row i.
	auto quadrant = []( U32 x, U32 y, U8* p )
	{
		bool left = x < 32, top = y < 16;
		const U8 colours[4][3] = { { 230, 20, 20 }, { 20, 230, 20 }, { 20, 20, 230 }, { 230, 230, 230 } };
		const U8* c = colours[( top ? 0 : 2 ) + ( left ? 0 : 1 )];
		p[0] = c[0]; p[1] = c[1]; p[2] = c[2];
	};
	ImageTest::Image stored = MakeImage( 32, 64, 3, [&]( U32 i, U32 j, U8* p ) { quadrant( 63 - j, i, p ); } );
	JpegOptions sideways;
	sideways.exifOrientation = 6;
	ImageTest::WriteFile( game + "/photo.jpg", EncodeJpeg( stored, sideways ) );

	// 2 x 2 texels: opaque red, transparent black, half-transparent white, opaque green.
	ImageTest::Image glass = MakeImage( 2, 2, 4, []( U32 x, U32 y, U8* p )
	{
		const U8 texels[4][4] = { { 255, 0, 0, 255 }, { 0, 0, 0, 0 }, { 255, 255, 255, 128 }, { 0, 255, 0, 255 } };
		std::copy( texels[y * 2 + x], texels[y * 2 + x] + 4, p );
	} );
	ImageTest::WriteFile( game + "/glass.png", EncodePng( glass ) );

	// One colour per variant: magenta plain, cyan @2x, yellow @4x.
	struct Variant { const char* file; U32 size; U8 r, g, b; };
	const Variant variants[] = { { "tile.png", 8, 255, 0, 255 }, { "tile@2x.png", 16, 0, 255, 255 },
		{ "tile@4x.png", 32, 255, 255, 0 } };
	for ( const Variant& v : variants )
	{
		ImageTest::Image tile = MakeImage( v.size, v.size, 3, [&v]( U32, U32, U8* p ) { p[0] = v.r; p[1] = v.g; p[2] = v.b; } );
		ImageTest::WriteFile( game + "/" + v.file, EncodePng( tile ) );
	}

	struct Probe { const char* what; double x, y; int r, g, b, tolerance; };
	const Probe common[] = {
		{ "photo top left", 30, 20, 230, 20, 20, 14 },
		{ "photo top right", 70, 20, 20, 230, 20, 14 },
		{ "photo bottom left", 30, 40, 20, 20, 230, 14 },
		{ "photo bottom right", 70, 40, 230, 230, 230, 14 },
		{ "glass opaque red", 130, 40, 255, 0, 0, 3 },
		{ "glass transparent", 170, 40, 51, 51, 51, 3 },
		{ "glass half white", 130, 80, 153, 153, 153, 3 },
		{ "glass opaque green", 170, 80, 0, 255, 0, 3 },
		// Half way between the red texel and the transparent one: half red over the background.
		{ "glass red edge", 150, 40, 153, 26, 26, 6 },
		{ "background", 220, 110, 51, 51, 51, 0 },
	};
	struct Run { const char* size; double scale; const char* variant; int r, g, b; };
	const Run runs[] = {
		{ "240x120", 1, "plain", 255, 0, 255 },
		{ "480x240", 2, "@2x", 0, 255, 255 },
		{ "960x480", 4, "@4x", 255, 255, 0 },
	};
	for ( const Run& run : runs )
	{
		SCOPED_TRACE( run.variant );
		std::string png = Path( std::string( run.size ) + ".png" );
		Result r = this->Run( std::string( "--headless --frames 2 --size " ) + run.size + " --capture 1:" + Quote( png )
			+ " " + Quote( game ) );
		ASSERT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "tile\t40\t40\n", r.out ) << "a variant keeps the size asked for";
		Image frame = Decode( png );
		ASSERT_EQ( (unsigned)( 240 * run.scale ), frame.width );
		std::vector< Probe > probes( std::begin( common ), std::end( common ) );
		probes.push_back( { "tile", 50, 90, run.r, run.g, run.b, 0 } );
		for ( const Probe& probe : probes )
		{
			const unsigned char* p = PixelAt( frame, run.scale, probe.x, probe.y );
			SCOPED_TRACE( testing::Message() << probe.what << ": " << int( p[0] ) << " " << int( p[1] ) << " " << int( p[2] ) );
			EXPECT_NEAR( probe.r, p[0], probe.tolerance );
			EXPECT_NEAR( probe.g, p[1], probe.tolerance );
			EXPECT_NEAR( probe.b, p[2], probe.tolerance );
		}
	}
}

} // namespace
