// Saving: PNG and JPEG files chosen by the path, pixels turned upright, premultiplied
// colour stored as straight alpha, masks as grey, atomic replacement and failures.
#include "ImageTestSupport.h"

#include "platform/host/image/Rtt_HostBitmapWriter.h"
#include "platform/host/image/Rtt_HostFileBitmap.h"
#include "platform/host/image/Rtt_HostPixels.h"

#include "Core/Rtt_Allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace Rtt;
using namespace ImageTest;

namespace
{

// Limits far above the largest picture loaded here, 32 x 16, so the tests can compare pixels at
// their original positions.
HostFileBitmap::Limits Screen()
{
	HostFileBitmap::Limits limits;
	limits.screenWidth = 1024;
	limits.screenHeight = 1024;
	limits.maxTextureSize = 4096;
	return limits;
}

// Copies all channels of one pixel, so that a single EXPECT_EQ compares and prints them together.
Bytes Pixel( const Image& image, U32 x, U32 y )
{
	return Bytes( image.At( x, y ), image.At( x, y ) + image.channels );
}

// The size is tested first so that a missing or empty file, which ReadFile returns as no bytes, is
// never indexed.
bool IsPng( const Bytes& file ) { return file.size() > 8 && 0x89 == file[0] && 'P' == file[1]; }
bool IsJpeg( const Bytes& file ) { return file.size() > 3 && 0xFF == file[0] && 0xD8 == file[1]; }

// A noisy 64 x 64 picture: JPEG quality shows in its file size.
Image Noise()
{
	// The products wrap modulo 2^32, which scatters the bits but gives the same picture on each
	// run: x = 1, y = 0 gives the bytes 177, 121, 55. Alpha is 255, so the colours are the same
	// whether read as straight or premultiplied.
	return MakeImage( 64, 64, 4, []( U32 x, U32 y, U8* p )
	{
		U32 h = ( x * 2654435761u ) ^ ( y * 40503u );
		p[0] = (U8)h; p[1] = (U8)( h >> 8 ); p[2] = (U8)( h >> 16 ); p[3] = 255;
	} );
}

// A writer's view of an image's pixels in a bitmap format.
HostImage::BitmapPixels ViewOf( const Image& image, int format )
{
	// The view only points at the image's pixels, so the image must outlive it. Orientation and
	// isUpright keep their defaults unless a test sets them.
	HostImage::BitmapPixels view;
	view.pixels = image.pixels.data();
	view.width = image.width;
	view.height = image.height;
	view.format = format;
	return view;
}

} // namespace

TEST( HostBitmapWriter, PngSaveThenLoadKeepsThePixels )
{
	// Straight colours with every kind of alpha, through a decoded (premultiplied) bitmap.
	const Image picture = MakeImage( 8, 4, 4, []( U32 x, U32 y, U8* p )
	{
		// Alpha depends on the column alone, so each of the eight values meets four different
		// colours. The largest products, 220 for red and 189 for blue, stay within a byte.
		const U8 alphas[] = { 255, 254, 200, 128, 64, 3, 1, 0 };
		p[0] = (U8)( 30 * x + 10 ); p[1] = (U8)( 255 - 60 * y ); p[2] = (U8)( x * y * 9 ); p[3] = alphas[x];
	} );
	const std::string dir = TempDirectory( "roundtrip" );
	WriteFile( dir + "/in.png", EncodePng( picture ) );
	Rtt_Allocator* allocator = Rtt_AllocatorCreate();

	HostFileBitmap original( ( dir + "/in.png" ).c_str(), false, Screen() );
	const U8* bits = (const U8*)original.GetBits( allocator );
	ASSERT_NE( nullptr, bits );
	// A copy of the decoded bytes, kept as the reference for the reload at the end.
	const Bytes premultiplied( bits, bits + 8 * 4 * 4 );

	HostImage::WriteResult result = HostImage::WriteBitmap( original, allocator, ( dir + "/out.png" ).c_str(), 1.0f );
	ASSERT_TRUE( result.ok ) << result.message;

	// The file holds straight alpha: opaque pixels exactly, others as close as 8-bit
	// premultiplied data allows.
	Image saved;
	ASSERT_TRUE( ReadPngFile( dir + "/out.png", false, saved ) );
	ASSERT_EQ( 8u, saved.width );
	ASSERT_EQ( 4u, saved.height );
	for ( U32 y = 0; y < 4; y++ )
	{
		for ( U32 x = 0; x < 8; x++ )
		{
			const U8* want = picture.At( x, y );
			const U8* got = saved.At( x, y );
			ASSERT_EQ( want[3], got[3] );
			// One step of a premultiplied byte is worth 255 / alpha straight steps, rounded up
			// here: 1 for alpha 255, 2 for 128 and 85 for 3. For example, red 160 at alpha 3 is
			// stored as 2 and comes back as 170. At alpha 0 the colour is lost, so any value
			// passes.
			const int tolerance = 0 == want[3] ? 255 : ( 255 + want[3] - 1 ) / want[3];
			for ( int c = 0; c < 3; c++ )
			{
				EXPECT_NEAR( want[c], got[c], tolerance ) << x << "," << y << " channel " << c;
			}
		}
	}

	// Loading the saved file gives back the same premultiplied bytes.
	HostFileBitmap reloaded( ( dir + "/out.png" ).c_str(), false, Screen() );
	const U8* again = (const U8*)reloaded.GetBits( allocator );
	ASSERT_NE( nullptr, again );
	// This can be exact although the straight colours were not: the rounding loss came with the
	// first premultiplication, and converting to straight alpha and back restores the same
	// premultiplied bytes.
	EXPECT_EQ( premultiplied, Bytes( again, again + premultiplied.size() ) );
	Rtt_AllocatorDestroy( allocator );
}

TEST( HostBitmapWriter, UnpremultiplyingNeverExceeds255 )
{
	// Bytes that are not valid premultiplied data (colour above alpha) saturate.
	const Bytes pixels = { 200, 10, 0, 100, 255, 255, 255, 1, 50, 60, 70, 255 };
	// Format 5 is the one whose colours the writer divides by alpha, as the second half of the
	// test shows by switching to format 3.
	HostImage::BitmapPixels view;
	view.pixels = pixels.data();
	view.width = 3;
	view.height = 1;
	view.format = 5;
	const std::string path = TempDirectory( "saturate" ) + "/out.png";
	ASSERT_TRUE( HostImage::WriteBitmapPixels( view, path.c_str(), 1.0f ).ok );
	Image saved;
	ASSERT_TRUE( ReadPngFile( path, false, saved ) );
	// 200 x 255 / 100 would be 510 and is held at 255, while 10 x 255 / 100 = 25.5 rounds up to
	// 26.
	EXPECT_EQ( Bytes( { 255, 26, 0, 100 } ), Pixel( saved, 0, 0 ) );
	EXPECT_EQ( Bytes( { 255, 255, 255, 1 } ), Pixel( saved, 1, 0 ) );
	EXPECT_EQ( Bytes( { 50, 60, 70, 255 } ), Pixel( saved, 2, 0 ) );

	// Other four-byte formats are written as they are.
	view.format = 3;
	// Writes to the same path again, so it also shows that an existing file is replaced.
	ASSERT_TRUE( HostImage::WriteBitmapPixels( view, path.c_str(), 1.0f ).ok );
	ASSERT_TRUE( ReadPngFile( path, false, saved ) );
	EXPECT_EQ( Bytes( { 200, 10, 0, 100 } ), Pixel( saved, 0, 0 ) );
}

TEST( HostBitmapWriter, ThePathChoosesPngOrJpeg )
{
	const Image picture = Noise();
	const HostImage::BitmapPixels view = ViewOf( picture, 5 );
	const std::string dir = TempDirectory( "kinds" );

	struct Case { const char* name; bool png; };
	const Case cases[] =
	{
		{ "a.png", true }, { "b.PNG", true }, { "c.Png", true }, { "d.xpng", true }, // ends in "png"
		{ "e.jpg", false }, { "f.jpeg", false }, { "g.png.bak", false }, { "h", false },
	};
	// Only the last three letters count, in either case and without needing a dot; any other
	// ending, or none, means JPEG. The signature in the file and the answer of IsJpegPath must
	// both agree with the table.
	for ( const Case& c : cases )
	{
		const std::string path = dir + "/" + c.name;
		HostImage::WriteResult result = HostImage::WriteBitmapPixels( view, path.c_str(), 0.9f );
		ASSERT_TRUE( result.ok ) << c.name << ": " << result.message;
		const Bytes file = ReadFile( path );
		EXPECT_EQ( c.png, IsPng( file ) ) << c.name;
		EXPECT_EQ( ! c.png, IsJpeg( file ) ) << c.name;
		EXPECT_EQ( ! c.png, HostImage::IsJpegPath( path.c_str() ) ) << c.name;
	}
}

TEST( HostBitmapWriter, JpegQualityAndColours )
{
	const std::string dir = TempDirectory( "quality" );
	const Image noise = Noise();
	HostImage::BitmapPixels view = ViewOf( noise, 5 );
	std::vector< size_t > sizes;
	for ( float quality : { 0.1f, 0.5f, 1.0f } )
	{
		// The three qualities share one file, so its size is taken right after each write.
		const std::string path = dir + "/q.jpg";
		ASSERT_TRUE( HostImage::WriteBitmapPixels( view, path.c_str(), quality ).ok );
		sizes.push_back( ReadFile( path ).size() );
	}
	// Strictly smaller, so a writer that ignored the quality would fail.
	EXPECT_LT( sizes[0], sizes[1] );
	EXPECT_LT( sizes[1], sizes[2] );

	// Flat colours come back close at full quality; premultiplied colour is the picture
	// laid over black (JPEG has no alpha).
	const Bytes pixels = { 200, 40, 90, 255, 100, 20, 45, 128 }; // second: premultiplied half
	// The colours meet at x = 16, a multiple of both 8 and 16, so no JPEG block mixes the two
	// halves, even with halved chroma.
	const Image flat = MakeImage( 32, 16, 4, [&pixels]( U32 x, U32, U8* p ) { memcpy( p, &pixels[x < 16 ? 0 : 4], 4 ); } );
	view = ViewOf( flat, 5 );
	const std::string path = dir + "/flat.jpg";
	ASSERT_TRUE( HostImage::WriteBitmapPixels( view, path.c_str(), 1.0f ).ok );
	const Bytes file = ReadFile( path );
	HostFileBitmap decoded( file.data(), file.size(), false, Screen(), "flat" );
	Rtt_Allocator* allocator = Rtt_AllocatorCreate();
	const U8* bits = (const U8*)decoded.GetBits( allocator );
	ASSERT_NE( nullptr, bits );
	// Row 8 with columns 4 and 28 lies well inside each half, away from the colour edge.
	const U8* left = bits + ( 8 * 32 + 4 ) * 4;
	const U8* right = bits + ( 8 * 32 + 28 ) * 4;
	// The right half keeps its premultiplied colour 100, 20, 45 but reads back opaque, because the
	// alpha of 128 is not stored.
	const int want[2][4] = { { 200, 40, 90, 255 }, { 100, 20, 45, 255 } };
	for ( int c = 0; c < 4; c++ )
	{
		EXPECT_NEAR( want[0][c], left[c], 3 ) << c;
		EXPECT_NEAR( want[1][c], right[c], 3 ) << c;
	}
	Rtt_AllocatorDestroy( allocator );
}

TEST( HostBitmapWriter, SavedPicturesAreUpright )
{
	// The upright picture is 3 x 2 (values 10..15); stored pixels of each orientation.
	const Image upright = MakeImage( 3, 2, 1, []( U32 x, U32 y, U8* p ) { p[0] = (U8)( 10 + y * 3 + x ); } );
	struct Case { const char* name; S8 orientation; int storedCode; bool isUpright; };
	// storedCode prepares the test pixels and orientation tells the writer how to undo that. Codes
	// 6 and 8 are inverse turns, and 3 is its own inverse. The last case stores upright pixels
	// with an orientation that would turn them, so isUpright has to win.
	const Case cases[] =
	{
		{ "upright", 1, 1, false },
		{ "turned: undone clockwise", 0, 8, false },
		{ "turned: undone counter-clockwise", 2, 6, false },
		{ "upside down", 3, 3, false },
		{ "unknown orientation: as stored", 4, 1, false },
		{ "already upright pixels are not turned again", 0, 1, true },
	};
	const std::string dir = TempDirectory( "upright" );
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		// Copying gives a buffer of the right size, since a turn keeps the six bytes, and lets
		// Orient read from one image and write to another.
		Image stored = upright;
		// Code 8 stores 12 15 / 11 14 / 10 13 as 2 x 3; turning that clockwise gives back 10 11 12
		// / 13 14 15.
		HostPixels::Orient( upright.pixels.data(), 3, 2, 1, c.storedCode, stored.pixels.data() );
		if ( HostPixels::OrientSwapsSides( c.storedCode ) ) { std::swap( stored.width, stored.height ); }
		HostImage::BitmapPixels view = ViewOf( stored, 1 );
		view.orientation = c.orientation;
		view.isUpright = c.isUpright;
		const std::string path = dir + "/out.png";
		ASSERT_TRUE( HostImage::WriteBitmapPixels( view, path.c_str(), 1.0f ).ok );

		// A mask is saved as a grey image.
		Image saved;
		// Read as grey, the file has one byte per pixel like the mask, so the pixel vectors can be
		// compared directly.
		ASSERT_TRUE( ReadPngFile( path, true, saved ) );
		EXPECT_EQ( 3u, saved.width );
		EXPECT_EQ( 2u, saved.height );
		EXPECT_EQ( upright.pixels, saved.pixels );
	}
}

TEST( HostBitmapWriter, WritePngForCapturedFrames )
{
	// 2 x 3 RGBA rows with 4 bytes of padding each; GL frames arrive bottom row first.
	const size_t stride = 2 * 4 + 4;
	// The padding is 0xEE, a value no pixel uses, so a writer that took the rows as packed would
	// bring it into the picture.
	Bytes frame( stride * 3, 0xEE );
	for ( U32 y = 0; y < 3; y++ )
	{
		for ( U32 x = 0; x < 2; x++ )
		{
			U8* p = &frame[y * stride + x * 4];
			p[0] = (U8)( 100 + y ); p[1] = (U8)x; p[2] = 7; p[3] = 255;
		}
	}
	const std::string dir = TempDirectory( "frames" );
	for ( bool flip : { false, true } )
	{
		const std::string path = dir + ( flip ? "/flipped.png" : "/plain.png" );
		HostImage::WriteResult result = HostImage::WritePNG( path.c_str(), 2, 3, frame.data(), stride, flip );
		ASSERT_TRUE( result.ok ) << result.message;
		Image saved;
		ASSERT_TRUE( ReadPngFile( path, false, saved ) );
		ASSERT_EQ( 2u, saved.width );
		ASSERT_EQ( 3u, saved.height );
		for ( U32 y = 0; y < 3; y++ )
		{
			// With flip the first saved row comes from the last frame row, so its red is 102
			// instead of 100.
			const U32 source = flip ? 2 - y : y;
			// Column 1 is checked because its green of 1 tells it apart from column 0, while red
			// identifies the row.
			EXPECT_EQ( Bytes( { (U8)( 100 + source ), 1, 7, 255 } ), Pixel( saved, 1, y ) ) << flip << " row " << y;
		}
	}
}

TEST( HostBitmapWriter, FailuresAreReportedAndLeaveNoFiles )
{
	const std::string dir = TempDirectory( "failures" );
	// The name is occupied by a directory, so the finished file cannot take its place.
	std::filesystem::create_directories( dir + "/taken.png" ); // a directory where the file should go
	const Bytes pixels( 4 * 4, 200 );
	HostImage::BitmapPixels good;
	good.pixels = pixels.data();
	good.width = 2;
	good.height = 2;
	good.format = 5;

	struct Case { const char* name; HostImage::BitmapPixels view; std::string path; };
	// Each view is a copy of the good one with a single field spoiled, so a failure can be traced
	// to that field.
	HostImage::BitmapPixels noPixels = good; noPixels.pixels = nullptr;
	HostImage::BitmapPixels empty = good; empty.width = 0;
	HostImage::BitmapPixels twoByte = good; twoByte.format = 7;
	HostImage::BitmapPixels unknown = good; unknown.format = 0;
	const Case cases[] =
	{
		{ "no path", good, "" },
		{ "missing directory", good, dir + "/missing/out.png" },
		{ "target is a directory", good, dir + "/taken.png" },
		{ "no pixels", noPixels, dir + "/a.png" },
		{ "empty", empty, dir + "/b.png" },
		{ "two-byte format", twoByte, dir + "/c.png" },
		{ "unknown format", unknown, dir + "/d.jpg" },
	};
	for ( const Case& c : cases )
	{
		// The empty path in the table stands for a null pointer here. Each failure must also carry
		// a message.
		HostImage::WriteResult result = HostImage::WriteBitmapPixels( c.view, c.path.empty() ? nullptr : c.path.c_str(), 1.0f );
		EXPECT_FALSE( result.ok ) << c.name;
		EXPECT_FALSE( result.message.empty() ) << c.name;
	}
	// Nothing was left behind: only the directory that was there.
	size_t entries = 0;
	for ( const auto& entry : std::filesystem::directory_iterator( dir ) ) { entries++; (void)entry; }
	// taken.png is the one entry. A partly written or temporary file in this directory would raise
	// the count, and so would a newly created "missing" directory.
	EXPECT_EQ( 1u, entries );

	// A JPEG larger than the format allows fails cleanly too, and the earlier file stays.
	const std::string path = dir + "/keep.jpg";
	// WriteImage is told the file kind directly. This valid save provides the earlier file that
	// the failing one must not disturb.
	ASSERT_TRUE( HostImage::WriteImage( path.c_str(), HostImage::kJpegFile, 2, 2, 4, pixels.data(), 0, false, 1.0f ).ok );
	const Bytes before = ReadFile( path );
	const Bytes wide( 70000 * 3, 0 );
	// JPEG stores each side in 16 bits, so 70000 cannot be represented. The buffer really holds
	// 70000 x 3 bytes, which leaves the width as the reason for the failure.
	HostImage::WriteResult result = HostImage::WriteImage( path.c_str(), HostImage::kJpegFile, 70000, 1, 3, wide.data(), 0, false, 1.0f );
	EXPECT_FALSE( result.ok );
	EXPECT_FALSE( result.message.empty() );
	// Comparing the whole content shows that the failed save neither truncated nor replaced the
	// target.
	EXPECT_EQ( before, ReadFile( path ) );

	// A bitmap without pixels is not written.
	Rtt_Allocator* allocator = Rtt_AllocatorCreate();
	// none.png was never created, so the bitmap has no pixels to give to WriteBitmap.
	HostFileBitmap missing( ( dir + "/none.png" ).c_str(), false, Screen() );
	result = HostImage::WriteBitmap( missing, allocator, ( dir + "/copy.png" ).c_str(), 1.0f );
	EXPECT_FALSE( result.ok );
	EXPECT_FALSE( std::filesystem::exists( dir + "/copy.png" ) );
	Rtt_AllocatorDestroy( allocator );
}
