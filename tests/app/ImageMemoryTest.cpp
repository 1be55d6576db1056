// The lumora program end to end with a picture far larger than the screen: the engine keeps it
// at the size the screen needs, and decoding it takes memory for that size rather than for
// the picture's own. The picture is written here at run time: it compresses to about a
// megabyte, but would take a gigabyte decoded whole.
#include "ProgramRunner.h"

#include <png.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

const std::string kGame = std::string( LUMORA_TEST_DATA ) + "/games/bigpicture";


// The colour of the picture's quarter at (x, y) of a side x side picture: red top left, green
// top right, blue bottom left, transparent black (all zeros) bottom right.
void
QuarterColour( png_uint_32 x, png_uint_32 y, png_uint_32 side, png_bytep rgba )
{
	static const png_byte kColours[4][4] = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 0, 0, 0, 0 } };
	memcpy( rgba, kColours[( y < side / 2 ? 0 : 2 ) + ( x < side / 2 ? 0 : 1 )], 4 );
}

// Fills the two row buffers (top half, bottom half) of a side-wide quarter picture.
void
FillRows( png_uint_32 side, png_bytep top, png_bytep bottom )
{
	for ( png_uint_32 x = 0; x < side; x++ )
	{
		QuarterColour( x, 0, side, top + 4 * x );
		QuarterColour( x, side - 1, side, bottom + 4 * x );
	}
}

// Writes the quarter picture as an 8-bit RGBA PNG, a row at a time. Only plain locals live
// here, as libpng reports errors with longjmp.
bool
WriteQuarterPng( FILE* file, png_uint_32 side, png_bytep top, png_bytep bottom )
{
	png_structp png = png_create_write_struct( PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr );
	png_infop info = png ? png_create_info_struct( png ) : nullptr;
	if ( ! info || setjmp( png_jmpbuf( png ) ) )
	{
		png_destroy_write_struct( &png, &info );
		return false;
	}
	png_init_io( png, file );
	png_set_IHDR( png, info, side, side, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
		PNG_FILTER_TYPE_DEFAULT );
	png_set_filter( png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP ); // rows equal to the one above become zeros
	png_set_compression_level( png, 9 );
	png_write_info( png, info );
	for ( png_uint_32 y = 0; y < side; y++ ) { png_write_row( png, y < side / 2 ? top : bottom ); }
	png_write_end( png, nullptr );
	png_destroy_write_struct( &png, &info );
	return true;
}

bool
WriteQuarterPicture( const std::string& path, png_uint_32 side )
{
	std::vector< png_byte > top( (size_t)side * 4 ), bottom( (size_t)side * 4 );
	FillRows( side, top.data(), bottom.data() );
	FILE* file = fopen( path.c_str(), "wb" );
	if ( ! file ) { return false; }
	bool ok = WriteQuarterPng( file, side, top.data(), bottom.data() );
	return 0 == fclose( file ) && ok;
}

struct Frame
{
	png_uint_32 width = 0;
	png_uint_32 height = 0;
	std::vector< png_byte > rgba;
};

bool
ReadFrame( const std::string& path, Frame& frame )
{
	png_image image;
	memset( &image, 0, sizeof( image ) );
	image.version = PNG_IMAGE_VERSION;
	if ( ! png_image_begin_read_from_file( &image, path.c_str() ) ) { return false; }
	image.format = PNG_FORMAT_RGBA;
	frame.rgba.resize( PNG_IMAGE_SIZE( image ) );
	frame.width = image.width;
	frame.height = image.height;
	bool ok = 0 != png_image_finish_read( &image, nullptr, frame.rgba.data(), 0, nullptr );
	png_image_free( &image );
	return ok;
}

using ProgramRunner::ReadText;
using ProgramRunner::Result;

class ImageMemory : public ProgramRunner::LumoraProgram
{
};

// The game shows the picture with display.newImage on a 320 x 480 screen, whose size rule
// keeps pictures of up to 512 x 512 (then shows it at half size). A 512 x 512 picture, kept
// as it is, sets the memory a run takes; the same picture at 16384 x 16384 (1 GB decoded,
// and as much again converted) must take about as much, and show the same quarters.
TEST_F( ImageMemory, AHugePictureIsDecodedStraightToTheSizeItIsKeptAt )
{
	const std::string game = fDir + "/game";
	ASSERT_EQ( 0, system( ( "cp -r '" + kGame + "' '" + game + "'" ).c_str() ) );

	struct Case { const char* name; png_uint_32 side; };
	const Case cases[] = { { "kept as it is", 512 }, { "huge", 16384 } };
	long peaks[2] = { 0, 0 };
	for ( int i = 0; i < 2; i++ )
	{
		const Case& c = cases[i];
		SCOPED_TRACE( c.name );
		ASSERT_TRUE( WriteQuarterPicture( game + "/picture.png", c.side ) );
		const std::string capture = fDir + "/frame.png";
		Result r = Lumora( { "--headless", "--frames", "2", "--size", "320x480", "--capture", "1:" + capture, game } );
		ASSERT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "picture\t512\t512\n", r.out ) << "the image keeps the kept size either way";
		EXPECT_EQ( "", r.err );
		peaks[i] = r.peakKilobytes;

		// The picture covers content 32..288 x 112..368 over a grey background; probes sit
		// in each quarter's middle and 3 pixels inside its edges.
		Frame frame;
		ASSERT_TRUE( ReadFrame( capture, frame ) );
		ASSERT_EQ( 320u, frame.width );
		ASSERT_EQ( 480u, frame.height );
		struct Probe { png_uint_32 x, y; png_byte r, g, b; };
		const Probe probes[] = {
			{ 96, 176, 255, 0, 0 }, { 157, 115, 255, 0, 0 }, { 35, 237, 255, 0, 0 },
			{ 224, 176, 0, 255, 0 }, { 162, 115, 0, 255, 0 }, { 284, 237, 0, 255, 0 },
			{ 96, 304, 0, 0, 255 }, { 157, 243, 0, 0, 255 }, { 35, 364, 0, 0, 255 },
			{ 224, 304, 51, 51, 51 }, { 162, 243, 51, 51, 51 }, { 284, 364, 51, 51, 51 }, // transparent: background
			{ 20, 20, 51, 51, 51 }, { 300, 400, 51, 51, 51 }, // outside the picture
		};
		for ( const Probe& p : probes )
		{
			const png_byte* got = &frame.rgba[( (size_t)p.y * frame.width + p.x ) * 4];
			SCOPED_TRACE( testing::Message() << "at " << p.x << "," << p.y << ": " << int( got[0] ) << " " << int( got[1] )
				<< " " << int( got[2] ) );
			EXPECT_NEAR( p.r, got[0], 3 );
			EXPECT_NEAR( p.g, got[1], 3 );
			EXPECT_NEAR( p.b, got[2], 3 );
		}
	}

	// Decoding the whole huge picture took over 2 GB; the kept 512 x 512 picture is 1 MB.
	const long kSlackKilobytes = 160 * 1024;
	EXPECT_LT( peaks[1], peaks[0] + kSlackKilobytes )
		<< "largest resident set: " << peaks[0] / 1024 << " MB with the small picture, " << peaks[1] / 1024
		<< " MB with the huge one";
}

} // namespace
