// Pixel operations: alpha premultiplication both ways, grey conversion, resampling and the
// eight EXIF rearrangements.
#include "platform/host/image/Rtt_HostPixels.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Rtt;

namespace
{

typedef std::vector< U8 > Bytes;

} // namespace

TEST( HostPixels, PremultiplyAndUnpremultiplyKnownPixels )
{
	struct Case { U8 straight[4]; U8 premultiplied[4]; };
	const Case cases[] =
	{
		{ { 255, 0, 0, 255 }, { 255, 0, 0, 255 } }, // opaque: unchanged
		{ { 200, 100, 50, 128 }, { 100, 50, 25, 128 } }, // half: rounded products
		{ { 255, 255, 255, 1 }, { 1, 1, 1, 1 } }, // nearly clear white
		{ { 255, 255, 255, 0 }, { 0, 0, 0, 0 } }, // clear: no colour left
	};
	for ( const Case& c : cases )
	{
		Bytes p( c.straight, c.straight + 4 );
		HostPixels::Premultiply( p.data(), 1 );
		EXPECT_EQ( Bytes( c.premultiplied, c.premultiplied + 4 ), p ) << int( c.straight[0] ) << "," << int( c.straight[3] );
	}

	// Unpremultiplying: alpha 0 stays as it is; colour bytes above alpha (not valid
	// premultiplied data) saturate at 255 instead of wrapping.
	struct Back { U8 in[4]; U8 out[4]; };
	const Back backs[] =
	{
		{ { 64, 32, 0, 128 }, { 128, 64, 0, 128 } },
		{ { 100, 50, 25, 128 }, { 199, 100, 50, 128 } },
		{ { 9, 9, 9, 0 }, { 9, 9, 9, 0 } },
		{ { 200, 10, 0, 100 }, { 255, 26, 0, 100 } },
		{ { 255, 255, 255, 1 }, { 255, 255, 255, 1 } },
	};
	for ( const Back& b : backs )
	{
		Bytes p( b.in, b.in + 4 );
		HostPixels::Unpremultiply( p.data(), 1 );
		EXPECT_EQ( Bytes( b.out, b.out + 4 ), p ) << int( b.in[0] ) << "," << int( b.in[3] );
	}
}

TEST( HostPixels, UnpremultiplyingPremultipliedDataRoundTrips )
{
	// For every colour and alpha: premultiplied values survive straight-alpha storage.
	for ( unsigned a = 1; a < 256; a++ )
	{
		Bytes p( 256 * 4 );
		for ( unsigned c = 0; c < 256; c++ )
		{
			p[c * 4] = (U8)c; p[c * 4 + 1] = 0; p[c * 4 + 2] = 255; p[c * 4 + 3] = (U8)a;
		}
		HostPixels::Premultiply( p.data(), 256 );
		Bytes premultiplied = p;
		HostPixels::Unpremultiply( p.data(), 256 );
		HostPixels::Premultiply( p.data(), 256 );
		ASSERT_EQ( premultiplied, p ) << "alpha " << a;
	}
}

TEST( HostPixels, ConversionsToPremultipliedColourAndGrey )
{
	struct Case { U32 channels; Bytes in; Bytes rgba; U8 grey; };
	const Case cases[] =
	{
		{ 1, { 77 }, { 77, 77, 77, 255 }, 77 }, // grey passes through exactly
		{ 3, { 255, 0, 0 }, { 255, 0, 0, 255 }, 76 }, // luminance of red: 0.299 x 255
		{ 3, { 0, 255, 0 }, { 0, 255, 0, 255 }, 150 },
		{ 3, { 255, 255, 255 }, { 255, 255, 255, 255 }, 255 },
		{ 4, { 255, 255, 255, 128 }, { 128, 128, 128, 128 }, 128 }, // over black
		{ 4, { 10, 20, 30, 0 }, { 0, 0, 0, 0 }, 0 },
	};
	for ( const Case& c : cases )
	{
		Bytes rgba( 4 );
		HostPixels::ToPremultipliedRGBA( c.in.data(), c.channels, 1, rgba.data() );
		EXPECT_EQ( c.rgba, rgba ) << "channels " << c.channels << " first " << int( c.in[0] );
		U8 grey = 0;
		HostPixels::ToGrey( c.in.data(), c.channels, 1, &grey );
		EXPECT_EQ( c.grey, grey ) << "channels " << c.channels << " first " << int( c.in[0] );
	}
}

TEST( HostPixels, ResampleAveragesTheCoveredArea )
{
	// 4 x 2 grey to 2 x 1: each output pixel is the mean of a 2 x 2 block.
	const Bytes blocks = { 0, 40, 100, 100, 80, 120, 200, 0 };
	Bytes out( 2 );
	HostPixels::Resample( blocks.data(), 4, 2, 1, out.data(), 2, 1 );
	EXPECT_EQ( Bytes( { 60, 100 } ), out );

	// 3 to 2: the middle pixel is shared half and half.
	const Bytes row = { 0, 90, 180 };
	HostPixels::Resample( row.data(), 3, 1, 1, out.data(), 2, 1 );
	EXPECT_EQ( Bytes( { 30, 150 } ), out );

	// A uniform image stays uniform at any ratio, every channel on its own.
	Bytes flat( 7 * 5 * 4 );
	for ( size_t i = 0; i < flat.size(); i += 4 )
	{
		flat[i] = 200; flat[i + 1] = 10; flat[i + 2] = 0; flat[i + 3] = 255;
	}
	Bytes small( 3 * 2 * 4 );
	HostPixels::Resample( flat.data(), 7, 5, 4, small.data(), 3, 2 );
	for ( size_t i = 0; i < small.size(); i += 4 )
	{
		EXPECT_EQ( Bytes( { 200, 10, 0, 255 } ), Bytes( small.begin() + i, small.begin() + i + 4 ) ) << i;
	}
}

TEST( HostPixels, AreaResamplerTakesPixelsInAnyOrder )
{
	// 23 x 17 RGBA of varied values to 7 x 5 (and up to 31 x 20), fed as whole rows bottom
	// up and as the parts of rows an interlaced file gives: the same as resampling the whole.
	const U32 w = 23, h = 17, channels = 4;
	Bytes src( (size_t)w * h * channels );
	for ( size_t i = 0; i < src.size(); i++ ) { src[i] = (U8)( ( i * 37 + i / 5 ) % 256 ); }
	struct Size { U32 width, height; };
	for ( const Size& size : { Size{ 7, 5 }, Size{ 31, 20 }, Size{ 1, 1 } } )
	{
		SCOPED_TRACE( testing::Message() << size.width << " x " << size.height );
		Bytes whole( (size_t)size.width * size.height * channels );
		HostPixels::Resample( src.data(), w, h, channels, whole.data(), size.width, size.height );

		HostPixels::AreaResampler upward( w, h, channels, size.width, size.height );
		for ( U32 y = h; y-- > 0; ) { upward.Add( y, 0, 1, w, &src[(size_t)y * w * channels] ); }

		// Even rows, then odd ones; each in three strided runs: columns 0, 4, 8 ...; 2, 6 ...;
		// then the odd ones.
		HostPixels::AreaResampler parts( w, h, channels, size.width, size.height );
		struct Run { U32 x0, step; };
		const Run runs[] = { { 0, 4 }, { 2, 4 }, { 1, 2 } };
		for ( U32 parity : { 0u, 1u } )
		{
			for ( U32 y = parity; y < h; y += 2 )
			{
				for ( const Run& run : runs )
				{
					Bytes pixels;
					for ( U32 x = run.x0; x < w; x += run.step )
					{
						pixels.insert( pixels.end(), &src[( (size_t)y * w + x ) * channels], &src[( (size_t)y * w + x + 1 ) * channels] );
					}
					parts.Add( y, run.x0, run.step, (U32)( pixels.size() / channels ), pixels.data() );
				}
			}
		}

		for ( HostPixels::AreaResampler* r : { &upward, &parts } )
		{
			Bytes out( whole.size() );
			r->Finish( out.data() );
			for ( size_t i = 0; i < out.size(); i++ )
			{
				ASSERT_NEAR( whole[i], out[i], 1 ) << "byte " << i; // float sums in another order
			}
		}
	}
}

TEST( HostPixels, OrientFollowsTheExifCodes )
{
	// Stored 3 x 2:   0 1 2
	//                 3 4 5
	const Bytes stored = { 0, 1, 2, 3, 4, 5 };
	struct Case { int code; U32 width; Bytes shown; };
	const Case cases[] =
	{
		{ 1, 3, { 0, 1, 2, 3, 4, 5 } },
		{ 2, 3, { 2, 1, 0, 5, 4, 3 } }, // mirrored left-right
		{ 3, 3, { 5, 4, 3, 2, 1, 0 } }, // half turn
		{ 4, 3, { 3, 4, 5, 0, 1, 2 } }, // mirrored top-bottom
		{ 5, 2, { 0, 3, 1, 4, 2, 5 } }, // transposed
		{ 6, 2, { 3, 0, 4, 1, 5, 2 } }, // clockwise: the left column becomes the top row
		{ 7, 2, { 5, 2, 4, 1, 3, 0 } }, // transverse
		{ 8, 2, { 2, 5, 1, 4, 0, 3 } }, // counter-clockwise
		{ 9, 3, { 0, 1, 2, 3, 4, 5 } }, // unknown code: as stored
	};
	for ( const Case& c : cases )
	{
		Bytes shown( 6 );
		HostPixels::Orient( stored.data(), 3, 2, 1, c.code, shown.data() );
		EXPECT_EQ( c.shown, shown ) << "code " << c.code;
		EXPECT_EQ( c.width == 2, HostPixels::OrientSwapsSides( c.code ) ) << "code " << c.code;
	}

	// Pixels of several bytes move whole.
	const Bytes pairs = { 1, 2, 3, 4 }; // two 2-byte pixels side by side
	Bytes turned( 4 );
	HostPixels::Orient( pairs.data(), 2, 1, 2, 6, turned.data() );
	EXPECT_EQ( Bytes( { 1, 2, 3, 4 } ), turned ); // now one above the other
	HostPixels::Orient( pairs.data(), 2, 1, 2, 2, turned.data() );
	EXPECT_EQ( Bytes( { 3, 4, 1, 2 } ), turned );
}
