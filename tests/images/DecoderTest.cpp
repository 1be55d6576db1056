// PNG and JPEG decoding: every PNG layout to the decoder's channel layouts, JPEG colour
// spaces and reduced-size decoding, EXIF orientation from both file kinds, and bad input.
#include "ImageTestSupport.h"

#include "platform/host/image/Rtt_HostImageDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace Rtt;
using namespace ImageTest;

namespace
{

// 4 x 3 RGBA with transparent, half-transparent and opaque pixels of different colours.
Image TransparentPicture()
{
	// The fully transparent column x = 0 still has colour (blue 255, green up to 200), and x = 1
	// has blue 195 at alpha 128. A decoder that cleared hidden colours or multiplied colour by
	// alpha would therefore give other bytes.
	return MakeImage( 4, 3, 4, []( U32 x, U32 y, U8* p )
	{
		p[0] = (U8)( x * 60 ); p[1] = (U8)( y * 100 ); p[2] = (U8)( 255 - x * 60 );
		p[3] = (U8)( 0 == x ? 0 : ( 1 == x ? 128 : 255 ) );
	} );
}

// Expected bytes of one pixel of `image` converted to the decoder's layout.
Bytes Expected( const Image& image, U32 x, U32 y, U32 channels )
{
	const U8* p = image.At( x, y );
	// The key is the source's channel count times ten plus the decoded one: 24 is grey with alpha
	// decoded to RGBA, where the grey byte is repeated for the three colours and the second byte
	// becomes alpha. A pair without a case gives no bytes, which can't equal a decoded pixel.
	switch ( image.channels * 10 + channels )
	{
		case 11: return { p[0] };
		case 24: return { p[0], p[0], p[0], p[1] };
		case 33: return { p[0], p[1], p[2] };
		case 44: return { p[0], p[1], p[2], p[3] };
		case 14: return { p[0], p[0], p[0], 255 };
		default: return {};
	}
}

// Compares as many bytes as `want` holds, so `got` must have at least that many. The tolerance
// applies to each channel by itself and is inclusive: with 6, a difference of 6 passes and 7
// fails.
bool Near( const U8* got, const Bytes& want, int tolerance )
{
	for ( size_t i = 0; i < want.size(); i++ )
	{
		if ( std::abs( int( got[i] ) - int( want[i] ) ) > tolerance ) { return false; }
	}
	return true;
}

} // namespace

TEST( HostImageDecoder, PngLayoutsDecodeToGreyRgbOrStraightRgba )
{
	const Image rgba = TransparentPicture();
	const Image rgb = MakeImage( 5, 2, 3, []( U32 x, U32 y, U8* p ) { p[0] = (U8)( x * 50 ); p[1] = (U8)( y * 200 ); p[2] = 7; } );
	// Only 0 and 255 occur, so the same picture survives a bit depth of 1 without loss. Nine
	// columns make each 1-bit row spill into a second byte.
	const Image grey = MakeImage( 9, 2, 1, []( U32 x, U32 y, U8* p ) { p[0] = ( x + y ) % 2 ? 255 : 0; } );
	const Image greyAlpha = MakeImage( 3, 2, 2, []( U32 x, U32 y, U8* p ) { p[0] = (U8)( x * 100 ); p[1] = (U8)( y * 255 ); } );
	// Odd sizes leave some of the seven interlace passes short or empty.
	const Image odd = MakeImage( 37, 11, 3, []( U32 x, U32 y, U8* p ) { p[0] = (U8)( x * 7 ); p[1] = (U8)( y * 23 ); p[2] = (U8)( x ^ y ); } );
	// With a single column, the interlace passes that start at column 4, 2 or 1 have no pixels at
	// all.
	const Image column = MakeImage( 1, 9, 1, []( U32, U32 y, U8* p ) { p[0] = (U8)( y * 30 ); } );

	// `channels` is what the decoder should deliver, not what the picture has: grey with alpha has
	// two channels and comes out as four.
	struct Case { const char* name; const Image* image; PngOptions options; U32 channels; };
	PngOptions interlaced; interlaced.interlaced = true;
	PngOptions deep; deep.bitDepth = 16;
	PngOptions palette; palette.palette = true;
	PngOptions oneBit; oneBit.bitDepth = 1;
	const Case cases[] =
	{
		{ "rgba", &rgba, PngOptions(), 4 },
		{ "rgba interlaced", &rgba, interlaced, 4 },
		{ "rgb interlaced, odd size", &odd, interlaced, 3 },
		{ "grey interlaced, one column", &column, interlaced, 1 },
		{ "rgba 16-bit", &rgba, deep, 4 },
		{ "rgba palette with tRNS", &rgba, palette, 4 },
		{ "rgb", &rgb, PngOptions(), 3 },
		{ "rgb palette", &rgb, palette, 3 },
		{ "grey", &grey, PngOptions(), 1 },
		{ "grey 1-bit", &grey, oneBit, 1 },
		{ "grey with alpha", &greyAlpha, PngOptions(), 4 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		const Bytes file = EncodePng( *c.image, c.options );
		HostImage::Info info;
		std::string error;
		ASSERT_TRUE( HostImage::ReadInfo( file.data(), file.size(), info, error ) ) << error;
		EXPECT_EQ( HostImage::kPngFile, info.kind );
		EXPECT_EQ( c.image->width, info.width );
		EXPECT_EQ( c.image->height, info.height );
		// None of these cases sets an orientation, and the reader then reports 1, the upright one.
		EXPECT_EQ( 1, info.exifOrientation );

		HostImage::Pixels pixels;
		// A minimum size of 0 x 0 asks for the full size.
		ASSERT_TRUE( HostImage::Decode( file.data(), file.size(), 0, 0, pixels, error ) ) << error;
		// These three have to hold before the loop below, which computes pixel offsets from them;
		// a wrong channel count would shift every pixel after the first.
		ASSERT_EQ( c.channels, pixels.channels );
		ASSERT_EQ( c.image->width, pixels.width );
		ASSERT_EQ( c.image->height, pixels.height );
		for ( U32 y = 0; y < pixels.height; y++ )
		{
			for ( U32 x = 0; x < pixels.width; x++ )
			{
				// Rows follow each other without padding. The comparison is exact because PNG is
				// lossless, and the 16-bit files too must come back as the original 8-bit values.
				const U8* got = pixels.data.get() + ( (size_t)y * pixels.width + x ) * c.channels;
				EXPECT_EQ( Expected( *c.image, x, y, c.channels ), Bytes( got, got + c.channels ) ) << x << "," << y;
			}
		}
	}
}

TEST( HostImageDecoder, JpegColourSpacesAndReducedSizes )
{
	// Blocks of 16 x 16 of one colour each, so compression keeps the colours close.
	const Image rgb = MakeImage( 64, 32, 3, []( U32 x, U32 y, U8* p )
	{
		// The third channel is low in two opposite quadrants, so all four differ: top left is
		// (220, 200, 30), top right (20, 200, 180), bottom left (220, 40, 180) and bottom right
		// (20, 40, 30).
		bool left = x < 32, top = y < 16;
		p[0] = left ? 220 : 20; p[1] = top ? 200 : 40; p[2] = ( left == top ) ? 30 : 180;
	} );
	const Image grey = MakeImage( 64, 32, 1, []( U32 x, U32, U8* p ) { p[0] = x < 32 ? 40 : 210; } );
	// Adobe CMYK stores inverted inks: (255, 0, 0, 255) is pure cyan-free... i.e. red.
	const Image cmyk = MakeImage( 64, 32, 4, []( U32 x, U32, U8* p )
	{
		// With inverted inks, each colour comes out as ink times black over 255. The left half
		// gives 255 * 255 / 255 = 255 for red and 0 for the others; the right half gives 255 * 128
		// / 255 = 128 for all three.
		if ( x < 32 ) { p[0] = 255; p[1] = 0; p[2] = 0; p[3] = 255; } // red
		else { p[0] = 255; p[1] = 255; p[2] = 255; p[3] = 128; } // grey from black ink only
	} );
	JpegOptions plain;
	JpegOptions progressive; progressive.progressive = true;
	JpegOptions adobe; adobe.cmyk = true;

	// Probes sit at x = 8 or 56 and y = 8 or 24, well away from the colour edges at x = 32 and y =
	// 16, where compression could blend neighbouring colours.
	struct Probe { U32 x, y; Bytes value; };
	struct Case { const char* name; const Image* image; JpegOptions options; U32 channels; std::vector< Probe > probes; };
	const Case cases[] =
	{
		{ "rgb", &rgb, plain, 3, { { 8, 8, { 220, 200, 30 } }, { 56, 8, { 20, 200, 180 } }, { 8, 24, { 220, 40, 180 } }, { 56, 24, { 20, 40, 30 } } } },
		{ "rgb progressive", &rgb, progressive, 3, { { 8, 8, { 220, 200, 30 } }, { 56, 24, { 20, 40, 30 } } } },
		{ "grey", &grey, plain, 1, { { 8, 8, { 40 } }, { 56, 24, { 210 } } } },
		{ "cmyk", &cmyk, adobe, 3, { { 8, 8, { 255, 0, 0 } }, { 56, 24, { 128, 128, 128 } } } },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		const Bytes file = EncodeJpeg( *c.image, c.options );
		HostImage::Info info;
		std::string error;
		ASSERT_TRUE( HostImage::ReadInfo( file.data(), file.size(), info, error ) ) << error;
		EXPECT_EQ( HostImage::kJpegFile, info.kind );
		EXPECT_EQ( 64u, info.width );
		EXPECT_EQ( 32u, info.height );

		HostImage::Pixels pixels;
		ASSERT_TRUE( HostImage::Decode( file.data(), file.size(), 0, 0, pixels, error ) ) << error;
		ASSERT_EQ( c.channels, pixels.channels );
		ASSERT_EQ( 64u, pixels.width );
		for ( const Probe& p : c.probes )
		{
			const U8* got = pixels.data.get() + ( (size_t)p.y * pixels.width + p.x ) * c.channels;
			// JPEG is lossy, so each channel may be off by up to 6.
			EXPECT_TRUE( Near( got, p.value, 6 ) ) << p.x << "," << p.y << " got " << int( got[0] );
		}
	}

	// Reduced-size decoding picks the smallest eighth, quarter or half that is still large
	// enough, and never reduces a PNG.
	const Bytes file = EncodeJpeg( rgb );
	struct Size { U32 minWidth, minHeight, width, height; };
	// The candidates for 64 x 32 are 8 x 4, 16 x 8, 32 x 16 and the full size, and both minimums
	// must be met. A minimum of 9 x 4 just misses the eighth and gets 16 x 8; 33 x 1 is too wide
	// for the half, so it gets the full size although the height would do.
	const Size sizes[] =
	{
		{ 0, 0, 64, 32 }, { 8, 4, 8, 4 }, { 9, 4, 16, 8 }, { 16, 8, 16, 8 }, { 30, 10, 32, 16 }, { 33, 1, 64, 32 }, { 64, 32, 64, 32 },
	};
	for ( const Size& s : sizes )
	{
		HostImage::Pixels pixels;
		std::string error;
		ASSERT_TRUE( HostImage::Decode( file.data(), file.size(), s.minWidth, s.minHeight, pixels, error ) ) << error;
		EXPECT_EQ( s.width, pixels.width ) << s.minWidth << "x" << s.minHeight;
		EXPECT_EQ( s.height, pixels.height ) << s.minWidth << "x" << s.minHeight;
	}
	const Bytes png = EncodePng( rgb );
	HostImage::Pixels pixels;
	std::string error;
	ASSERT_TRUE( HostImage::Decode( png.data(), png.size(), 8, 4, pixels, error ) ) << error;
	EXPECT_EQ( 64u, pixels.width );
}

TEST( HostImageDecoder, RowsReachTheSinkAsDecoded )
{
	// Records which pixels arrive, in which order, and with what value.
	struct Recorder : HostImage::RowSink
	{
		U32 width = 0, height = 0, channels = 0, starts = 0;
		std::vector< int > seen; // times each pixel arrived
		std::vector< U32 > rowOrder; // row of each call
		bool wholeRows = true; // every call a whole row
		Bytes pixels;

		// Start() comes before the rows and sizes both buffers from the decoded dimensions, which
		// for a reduced JPEG are smaller than the file's. Its true result lets the decoding go on.
		bool Start( U32 w, U32 h, U32 c ) override
		{
			width = w; height = h; channels = c; ++starts;
			seen.assign( (size_t)w * h, 0 );
			pixels.assign( (size_t)w * h * c, 0 );
			return true;
		}

		// Pixel k of a call belongs in column x0 + k * step of row y, while the source pixels lie
		// packed at `p`. With x0 = 0, step = 8 and count = 4, the call fills columns 0, 8, 16 and
		// 24.
		void Take( U32 y, U32 x0, U32 step, U32 count, const U8* p ) override
		{
			rowOrder.push_back( y );
			// One partial row anywhere makes this false for the rest of the decoding.
			wholeRows = wholeRows && 0 == x0 && 1 == step && width == count;
			for ( U32 k = 0; k < count; k++ )
			{
				const size_t i = (size_t)y * width + x0 + k * step;
				++seen[i];
				std::copy( p + k * channels, p + ( k + 1 ) * channels, &pixels[i * channels] );
			}
		}
	};

	const Image picture = MakeImage( 29, 13, 3, []( U32 x, U32 y, U8* p ) { p[0] = (U8)( x * 8 ); p[1] = (U8)( y * 19 ); p[2] = (U8)( x + y ); } );
	PngOptions interlaced; interlaced.interlaced = true;
	struct Case { const char* name; Bytes file; U32 minWidth, minHeight; U32 width, height; bool inOrder; };
	// For the last case, an eighth of 29 x 13 would be 4 x 2, too small for the 7 x 3 minimum. A
	// quarter is taken, and its size rounds up: 29 / 4 gives 8 and 13 / 4 gives 4.
	const Case cases[] =
	{
		{ "png", EncodePng( picture ), 0, 0, 29, 13, true },
		{ "interlaced png: seven passes of parts of rows", EncodePng( picture, interlaced ), 0, 0, 29, 13, false },
		{ "jpeg", EncodeJpeg( picture ), 0, 0, 29, 13, true },
		{ "jpeg at a quarter", EncodeJpeg( picture ), 7, 3, 8, 4, true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		Recorder sink;
		std::string error;
		ASSERT_TRUE( HostImage::DecodeRows( c.file.data(), c.file.size(), c.minWidth, c.minHeight, sink, error ) ) << error;
		EXPECT_EQ( 1u, sink.starts );
		EXPECT_EQ( c.width, sink.width );
		EXPECT_EQ( c.height, sink.height );
		EXPECT_EQ( 3u, sink.channels );
		EXPECT_EQ( std::vector< int >( (size_t)c.width * c.height, 1 ), sink.seen ) << "each pixel exactly once";
		// For the interlaced file this demands at least one partial row, so a decoder that
		// collected the passes and sent whole rows would fail here.
		EXPECT_EQ( c.inOrder, sink.wholeRows );
		// Interlaced passes come back to the same rows, so a strict order from top to bottom is
		// expected only where whole rows arrive.
		if ( c.inOrder )
		{
			std::vector< U32 > rows( c.height );
			for ( U32 y = 0; y < c.height; y++ ) { rows[y] = y; }
			EXPECT_EQ( rows, sink.rowOrder );
		}
		HostImage::Pixels whole;
		ASSERT_TRUE( HostImage::Decode( c.file.data(), c.file.size(), c.minWidth, c.minHeight, whole, error ) ) << error;
		// Even the JPEGs compare exactly here, because both sides are decodings of the same file
		// at the same minimum size and not the source picture.
		EXPECT_EQ( Bytes( whole.data.get(), whole.data.get() + sink.pixels.size() ), sink.pixels );
	}

	// A sink that cannot take the image fails the decoding without a pixel.
	struct Refuser : HostImage::RowSink
	{
		int taken = 0;
		// Refusing in Start() has to end the decoding before the first Take(), and the caller sees
		// it as an "out of memory" error.
		bool Start( U32, U32, U32 ) override { return false; }
		void Take( U32, U32, U32, U32, const U8* ) override { ++taken; }
	};
	for ( const Case& c : cases )
	{
		Refuser refuser;
		std::string error;
		EXPECT_FALSE( HostImage::DecodeRows( c.file.data(), c.file.size(), 0, 0, refuser, error ) ) << c.name;
		EXPECT_NE( std::string::npos, error.find( "out of memory" ) ) << c.name << ": " << error;
		EXPECT_EQ( 0, refuser.taken );
	}
}

TEST( HostImageDecoder, ExifOrientationFromJpegAndPng )
{
	const Image rgb = MakeImage( 16, 8, 3, []( U32 x, U32, U8* p ) { p[0] = p[1] = p[2] = (U8)( x * 16 ); } );
	for ( int code = 1; code <= 8; code++ )
	{
		JpegOptions j; j.exifOrientation = code;
		PngOptions p; p.exifOrientation = code;
		// The braced list keeps both encoded files alive for the whole loop, so the pointer given
		// to ReadInfo() stays valid.
		for ( const Bytes& file : { EncodeJpeg( rgb, j ), EncodePng( rgb, p ) } )
		{
			HostImage::Info info;
			std::string error;
			ASSERT_TRUE( HostImage::ReadInfo( file.data(), file.size(), info, error ) ) << error;
			EXPECT_EQ( code, info.exifOrientation ) << "kind " << info.kind;
		}
	}

	// Little-endian EXIF, a code outside 1..8, and a broken EXIF block.
	struct Case { const char* name; Bytes app1; int expected; };
	Bytes broken = ExifBlock( 6 );
	// Fourteen bytes hold the 6-byte EXIF identifier and the 8-byte TIFF header, whose offset then
	// points past the end of the block.
	broken.resize( 14 ); // the IFD is cut off
	// An unusable orientation isn't an error: ReadInfo() still succeeds and reports 1. The valid
	// codes are read in both byte orders.
	const Case cases[] =
	{
		{ "little-endian", ExifBlock( 6, false ), 6 },
		{ "full block, Intel order", LibexifBlock( 6, false ), 6 },
		{ "full block, Motorola order", LibexifBlock( 8, true ), 8 },
		{ "out of range", ExifBlock( 9 ), 1 },
		{ "zero", ExifBlock( 0 ), 1 },
		{ "cut off", broken, 1 },
		{ "not exif", { 'X', 'M', 'P', 0, 0, 0, 1, 2 }, 1 },
	};
	for ( const Case& c : cases )
	{
		// Put the APP1 segment right after the start-of-image marker of a plain JPEG.
		Bytes file = EncodeJpeg( rgb );
		// The segment length is big-endian and counts its own two bytes but not the marker. The
		// 8-byte "not exif" block therefore gets length 10, stored as 0x00 0x0A.
		Bytes segment = { 0xFF, 0xE1, (U8)( ( c.app1.size() + 2 ) >> 8 ), (U8)( c.app1.size() + 2 ) };
		segment.insert( segment.end(), c.app1.begin(), c.app1.end() );
		file.insert( file.begin() + 2, segment.begin(), segment.end() );
		HostImage::Info info;
		std::string error;
		ASSERT_TRUE( HostImage::ReadInfo( file.data(), file.size(), info, error ) ) << c.name << ": " << error;
		EXPECT_EQ( c.expected, info.exifOrientation ) << c.name;
	}
}

TEST( HostImageDecoder, BadInputFailsWithAMessage )
{
	const Image picture = MakeImage( 40, 30, 4, []( U32 x, U32 y, U8* p )
	{
		p[0] = (U8)( x * 6 ); p[1] = (U8)( y * 8 ); p[2] = (U8)( ( x * y ) & 255 ); p[3] = (U8)( 100 + x );
	} );
	const Bytes png = EncodePng( picture );
	// Large and busy enough that half of each JPEG lies well past its header.
	const Image rgb = MakeImage( 160, 120, 3, []( U32 x, U32 y, U8* p ) { p[0] = (U8)( x * 6 ); p[1] = (U8)( y * 8 ); p[2] = (U8)( ( x * 7 ) ^ ( y * 13 ) ); } );
	const Bytes jpeg = EncodeJpeg( rgb );
	JpegOptions progressive; progressive.progressive = true;
	const Bytes progressiveJpeg = EncodeJpeg( rgb, progressive );

	Bytes badCrc = png;
	// The signature takes 8 bytes, the chunk's length and type 4 each and the IHDR data 13, so the
	// CRC starts at 8 + 4 + 4 + 13 = 29.
	badCrc[29] ^= 0x01; // inside the IHDR chunk's CRC
	Bytes badData = png;
	// IHDR ends at byte 33 and the closing IEND chunk takes the last 12 bytes. Starting at 60 and
	// stopping 20 short of the end leaves both intact, so the header still reads and only decoding
	// fails.
	for ( size_t i = 60; i < badData.size() - 20; i += 7 ) { badData[i] ^= 0x5A; }
	Bytes zeroWidth = png; // IHDR width 0 (CRC left as is: the width is checked either way)
	// The width is the first IHDR field, in bytes 16 to 19.
	zeroWidth[16] = zeroWidth[17] = zeroWidth[18] = zeroWidth[19] = 0;
	// A chunk ahead of the image data whose length runs far past the end of the file.
	Bytes hugeChunk = png;
	// The first four bytes are the big-endian chunk length 0x5D00001A, about 1.5 billion, with
	// only a few bytes of content behind it. Offset 33 is right after IHDR, so the reader meets
	// this chunk before the image data.
	const Bytes chunk = { 0x5D, 0x00, 0x00, 0x1A, 'e', 'X', 'I', 'f', 'M', 'M', 0, 42 };
	hugeChunk.insert( hugeChunk.begin() + 33, chunk.begin(), chunk.end() );
	Bytes jpegGarbage = { 0xFF, 0xD8, 0xFF };
	for ( int i = 0; i < 200; i++ ) { jpegGarbage.push_back( (U8)( i * 37 ) ); }
	Bytes random;
	// The first byte is 7, which begins neither a PNG nor a JPEG signature.
	for ( int i = 0; i < 300; i++ ) { random.push_back( (U8)( i * 91 + 7 ) ); }

	// `headerReads` is the expected result of ReadInfo() alone: damage behind the header shows
	// only when the pixels are decoded. Decode() has to fail in every case.
	struct Case { const char* name; Bytes file; bool headerReads; };
	const Case cases[] =
	{
		{ "empty", {}, false },
		{ "not an image", random, false },
		{ "png signature only", Bytes( png.begin(), png.begin() + 8 ), false },
		{ "png cut in the header", Bytes( png.begin(), png.begin() + 20 ), false },
		{ "png with a bad header CRC", badCrc, false },
		{ "png with zero width", zeroWidth, false },
		{ "png with a chunk longer than the file", hugeChunk, false },
		{ "png cut in the image data", Bytes( png.begin(), png.begin() + png.size() / 2 ), true },
		{ "png with corrupt image data", badData, true },
		{ "jpeg start marker only", { 0xFF, 0xD8, 0xFF }, false },
		{ "jpeg garbage after the start", jpegGarbage, false },
		{ "jpeg cut in half", Bytes( jpeg.begin(), jpeg.begin() + jpeg.size() / 2 ), true },
		{ "progressive jpeg cut in half", Bytes( progressiveJpeg.begin(), progressiveJpeg.begin() + progressiveJpeg.size() / 2 ), true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		HostImage::Info info;
		std::string error;
		EXPECT_EQ( c.headerReads, HostImage::ReadInfo( c.file.data(), c.file.size(), info, error ) ) << error;
		EXPECT_EQ( c.headerReads, error.empty() );

		HostImage::Pixels pixels;
		// A failed ReadInfo() has already left its text here; clearing it makes sure that the
		// message checked below comes from Decode().
		error.clear();
		EXPECT_FALSE( HostImage::Decode( c.file.data(), c.file.size(), 0, 0, pixels, error ) );
		EXPECT_FALSE( error.empty() );
		// A file cut in the middle may have yielded some rows before the failure, but no partial
		// picture is handed out.
		EXPECT_EQ( nullptr, pixels.data.get() );
	}

	// Images over the pixel limit are refused before pixel memory is taken.
	struct Limit { const Bytes* file; U64 pixels; };
	// The limit is inclusive. The 40 x 30 PNG has 1200 pixels: a limit of 1199 refuses it in both
	// functions, and 1200 lets its header read.
	for ( const Limit& l : { Limit{ &png, 40 * 30 }, Limit{ &jpeg, 160 * 120 } } )
	{
		HostImage::Info info;
		std::string error;
		EXPECT_FALSE( HostImage::ReadInfo( l.file->data(), l.file->size(), info, error, l.pixels - 1 ) );
		EXPECT_NE( std::string::npos, error.find( "too large" ) ) << error;
		HostImage::Pixels pixels;
		EXPECT_FALSE( HostImage::Decode( l.file->data(), l.file->size(), 0, 0, pixels, error, l.pixels - 1 ) );
		EXPECT_TRUE( HostImage::ReadInfo( l.file->data(), l.file->size(), info, error, l.pixels ) ) << error;
	}
}
