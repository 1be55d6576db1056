// Bitmaps: the format table, the interface's base behaviour, the in-memory bitmap,
// orientation, mask look-ups, alpha premultiplication and the bitmap texture.
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_BitmapSourceTexture.h"
#include "Display/Texture/Rtt_BufferBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Rtt;

namespace
{

// A bitmap over a caller's buffer that counts how it is used; everything else is the
// interface's base behaviour.
class ProbeBitmap : public BitmapSource
{
	public:
		// The probe stores the pointer without copying or owning it, so the buffer must outlive
		// the probe. A null pointer stands for a bitmap without pixels.
		ProbeBitmap( U32 w, U32 h, Format format, U8* bits ) : fW( w ), fH( h ), fFormat( format ), fBits( bits ) {}

		void* GetBits( Rtt_Allocator* ) override { ++fGets; return fBits; }
		void FreeBits() override { ++fFrees; }
		U32 Width() const override { return fW; }
		U32 Height() const override { return fH; }
		Format GetFormat() const override { return fFormat; }
		void Lock() override { ++fLocks; }
		void Unlock() override { ++fUnlocks; }

		U32 fW, fH;
		Format fFormat;
		U8* fBits;
		int fGets = 0, fFrees = 0, fLocks = 0, fUnlocks = 0;
};

// Replaces only the scale, so WasScaled runs as the base class has it, on a chosen value. The
// pixels are null because the test that uses it never reads them.
class ScaledBitmap : public ProbeBitmap
{
	public:
		explicit ScaledBitmap( float scale ) : ProbeBitmap( 1, 1, kMask, nullptr ), fScale( scale ) {}
		float GetScale() const override { return fScale; }
		float fScale;
};

// Replaces only the orientation, which the base DegreesToUpright turns into an angle.
class OrientedBitmap : public ProbeBitmap
{
	public:
		explicit OrientedBitmap( S8 orientation ) : ProbeBitmap( 1, 1, kMask, nullptr ), fOrientation( orientation ) {}
		S8 GetOrientation() const override { return fOrientation; }
		S8 fOrientation;
};

} // namespace

TEST( BitmapSource, FormatTable )
{
	struct Case { int format; size_t bytes; int texture; bool channels; int alpha, first, second, third; };
	// The last four numbers are byte positions inside one pixel, -1 for a channel the format does
	// not report. Format 3, for example, has alpha in byte 0 and its first colour in byte 3, while
	// format 5 has alpha in byte 3 and its first colour in byte 0. Numbers outside 1 to 7 give 0
	// bytes per pixel and texture format 3.
	const Case cases[] =
	{
		{ 0, 0, 3, false, -1, -1, -1, -1 },
		{ 1, 1, 1, false, -1, -1, -1, -1 },
		{ 2, 3, 2, true, -1, 2, 1, 0 },
		{ 3, 4, 3, true, 0, 3, 2, 1 },
		{ 4, 4, 4, true, 0, 1, 2, 3 },
		{ 5, 4, 3, true, 3, 0, 1, 2 },
		{ 6, 4, 6, true, 3, 2, 1, 0 },
		{ 7, 2, 7, false, -1, -1, -1, -1 },
		{ 8, 0, 3, false, -1, -1, -1, -1 },
		{ 9, 0, 3, false, -1, -1, -1, -1 },
		{ -1, 0, 3, false, -1, -1, -1, -1 },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.bytes, BitmapSource::BytesPerPixel( c.format ) ) << c.format;
		EXPECT_EQ( c.texture, BitmapSource::ToTextureFormat( c.format ) ) << c.format;
		// 99 appears nowhere in the table, so an output left unwritten fails the comparison even
		// where -1 is expected.
		int alpha = 99, first = 99, second = 99, third = 99;
		// True here means that an output was asked for, not that the format has channels: formats
		// whose positions are all -1 answer true as well.
		EXPECT_TRUE( BitmapSource::GetColorByteIndexes( c.format, &alpha, &first, &second, &third ) );
		EXPECT_EQ( c.alpha, alpha ) << c.format;
		EXPECT_EQ( c.first, first ) << c.format;
		EXPECT_EQ( c.second, second ) << c.format;
		EXPECT_EQ( c.third, third ) << c.format;
	}

	// Only the given outputs are written; none given answers false.
	int alpha = 99;
	EXPECT_TRUE( BitmapSource::GetColorByteIndexes( 6, &alpha, nullptr, nullptr, nullptr ) );
	EXPECT_EQ( 3, alpha );
	EXPECT_FALSE( BitmapSource::GetColorByteIndexes( 6, nullptr, nullptr, nullptr, nullptr ) );
}

TEST( BitmapSource, BaseBehaviour )
{
	U8 pixels[6 * 4] = {};
	ProbeBitmap b( 6, 4, BitmapSource::kMask, pixels );
	EXPECT_EQ( 6u, b.UprightWidth() );
	EXPECT_EQ( 4u, b.UprightHeight() );
	EXPECT_EQ( 1.0f, b.GetScale() );
	EXPECT_FALSE( b.WasScaled() );
	EXPECT_EQ( 1, b.GetOrientation() );
	EXPECT_EQ( 4, b.GetByteAlignment() );
	EXPECT_EQ( 0, b.DegreesToUpright() );
	// 6 x 4 pixels of one byte each, with no padding added for the alignment of 4.
	EXPECT_EQ( 24u, b.SizeInBytes() );
	// The base class accepts a property but does not keep it; BufferBitmap, tested further down,
	// does.
	b.SetProperty( BitmapSource::kUpright, true );
	EXPECT_FALSE( b.IsProperty( BitmapSource::kUpright ) );

	// The texture settings start at 0 and are plain fields.
	EXPECT_EQ( 0, b.GetMagFilter() );
	EXPECT_EQ( 0.0f, b.GetVScale() );
	b.SetWrapY( 2 );
	// 0.96875 is 31/32, which a float holds exactly, so the comparison below can be exact.
	b.SetVScale( 0.96875f );
	EXPECT_EQ( 2, b.GetWrapY() );
	EXPECT_EQ( 0.96875f, b.GetVScale() );
}

TEST( BitmapSource, WasScaledAllowsOnePartInAMillion )
{
	struct Case { float scale; bool scaled; };
	// The values sit close to both limits. Above 1, a difference of about 0.95 millionths passes
	// and 1.19 counts as scaled. Below 1, about 1.01 millionths still passes and 1.13 does not, so
	// the lower limit lies slightly beyond one millionth.
	const Case cases[] =
	{
		{ 1.0f, false },
		{ 1.0000009536743164f, false },
		{ 1.0000011920928955f, true },
		{ 0.9999989867210388f, false },
		{ 0.9999988675117493f, true },
		{ 0.5f, true },
		{ 2.0f, true },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.scaled, ScaledBitmap( c.scale ).WasScaled() ) << c.scale;
	}
}

TEST( BitmapSource, Orientation )
{
	struct Rotation { int from; int to; int degrees; };
	// Each step between orientations is a quarter turn, and three quarters become one the other
	// way: 1 to 4 is 270 degrees, answered as -90. Half turns keep their sign, 180 from 1 to 3 and
	// -180 back. Orientation 0 turns like 4, and numbers such as 6 or 200 answer 0.
	const Rotation rotations[] =
	{
		{ 1, 1, 0 }, { 1, 2, 90 }, { 1, 3, 180 }, { 1, 4, -90 }, { 4, 1, 90 },
		{ 2, 1, -90 }, { 3, 1, -180 }, { 0, 1, 90 }, { 1, 6, 0 }, { 6, 1, 0 }, { 200, 1, 0 },
	};
	for ( const Rotation& r : rotations )
	{
		EXPECT_EQ( r.degrees, BitmapSource::RotationBetween( r.from, r.to ) ) << r.from << " -> " << r.to;
	}

	struct Case { S8 orientation; int degrees; };
	// The angles are those of a rotation to orientation 1; values outside 0 to 4, negative ones
	// included, give 0.
	const Case cases[] = { { 1, 0 }, { 0, 90 }, { 2, -90 }, { 3, -180 }, { 4, 90 }, { 5, 0 }, { -3, 0 } };
	for ( const Case& c : cases )
	{
		// The cast makes a failure print a number; an S8 would be printed as a character.
		EXPECT_EQ( c.degrees, OrientedBitmap( c.orientation ).DegreesToUpright() ) << (int)c.orientation;
	}
}

TEST( BufferBitmap, UprightSizeAndProperties )
{
	struct Case { S8 orientation; U32 uprightWidth; U32 uprightHeight; int degrees; };
	// A quarter turn swaps the sides, so 1 x 32 stands upright as 32 x 1, while a half turn keeps
	// them. Width and Height go on describing the stored pixels, and the size stays 1 x 32 x 4 =
	// 128 bytes in every case.
	const Case cases[] = { { 1, 1, 32, 0 }, { 0, 32, 1, 90 }, { 2, 32, 1, -90 }, { 3, 1, 32, -180 }, { 4, 32, 1, 90 } };
	for ( const Case& c : cases )
	{
		BufferBitmap b( nullptr, 1, 32, BitmapSource::kRGBA, c.orientation );
		EXPECT_EQ( 1u, b.Width() );
		EXPECT_EQ( 32u, b.Height() );
		EXPECT_EQ( c.uprightWidth, b.UprightWidth() ) << (int)c.orientation;
		EXPECT_EQ( c.uprightHeight, b.UprightHeight() ) << (int)c.orientation;
		EXPECT_EQ( c.degrees, b.DegreesToUpright() ) << (int)c.orientation;
		EXPECT_EQ( 128u, b.SizeInBytes() );
		EXPECT_EQ( b.WriteAccess(), b.GetBits( nullptr ) );
	}

	BufferBitmap b( nullptr, 2, 2, BitmapSource::kMask, 0 );
	EXPECT_EQ( 90, b.DegreesToUpright() );
	b.SetProperty( BitmapSource::kUpright, true );
	b.SetProperty( BitmapSource::kGradient, true );
	EXPECT_TRUE( b.IsProperty( BitmapSource::kUpright ) );
	EXPECT_TRUE( b.IsProperty( BitmapSource::kGradient ) );
	EXPECT_FALSE( b.IsProperty( BitmapSource::kFullResolution ) );
	// The upright property overrides the orientation: the same bitmap answered 90 before it was
	// set.
	EXPECT_EQ( 0, b.DegreesToUpright() );
	// Clearing one property must leave the others as they were, which the gradient check below
	// shows.
	b.SetProperty( BitmapSource::kUpright, false );
	EXPECT_FALSE( b.IsProperty( BitmapSource::kUpright ) );
	EXPECT_TRUE( b.IsProperty( BitmapSource::kGradient ) );

	// The pixels live as long as the bitmap.
	const void* bits = b.GetBits( nullptr );
	b.FreeBits();
	EXPECT_EQ( bits, b.GetBits( nullptr ) );

	// A bitmap of no pixels is allowed; unpremultiplying it has to return without touching memory.
	BufferBitmap empty( nullptr, 0, 0, BitmapSource::kRGBA, 1 );
	EXPECT_EQ( 0u, empty.SizeInBytes() );
	empty.UnpremultiplyAlpha();
}

TEST( BitmapSource, IsPixelAboveReadsMasksOnly )
{
	BufferBitmap mask( nullptr, 4, 4, BitmapSource::kMask, 1 );
	memset( mask.WriteAccess(), 200, 16 );
	// Pixels are stored row by row, so (x, y) is byte y * 4 + x: 9 here and 14 for (2, 3).
	mask.WriteAccess()[2 * 4 + 1] = 0; // (1, 2)
	mask.WriteAccess()[3 * 4 + 2] = 10; // (2, 3)

	struct Case { S32 x; S32 y; U8 threshold; bool above; };
	// The comparison is strict: the pixel of value 10 is above 9 but not above 10. Coordinates
	// outside the 4 x 4 mask, negative or past the edge, answer false.
	const Case cases[] =
	{
		{ 1, 2, 0, false }, { 2, 1, 0, true }, { 0, 0, 0, true },
		{ 2, 3, 9, true }, { 2, 3, 10, false }, { 3, 3, 199, true }, { 3, 3, 200, false },
		{ 4, 0, 0, false }, { 0, 4, 0, false }, { -1, 0, 0, false }, { 0, -1, 0, false },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.above, mask.IsPixelAbove( nullptr, c.x, c.y, c.threshold ) ) << c.x << ", " << c.y;
	}

	BufferBitmap colour( nullptr, 4, 4, BitmapSource::kRGBA, 1 );
	// Fills all 64 bytes with the highest value, so the false below can come only from the format
	// and not from a low pixel.
	memset( colour.WriteAccess(), 255, 64 );
	EXPECT_FALSE( colour.IsPixelAbove( nullptr, 1, 1, 0 ) );

	// The lock brackets the read, also when there are no pixels; outside reads never lock.
	ProbeBitmap none( 4, 4, BitmapSource::kMask, nullptr );
	EXPECT_FALSE( none.IsPixelAbove( nullptr, 1, 1, 0 ) );
	EXPECT_EQ( 1, none.fLocks );
	EXPECT_EQ( 1, none.fUnlocks );
	EXPECT_FALSE( none.IsPixelAbove( nullptr, 9, 1, 0 ) );
	EXPECT_EQ( 1, none.fLocks );
}

TEST( BufferBitmap, UnpremultiplyAlpha )
{
	struct Case { U8 in[4]; U8 out[4]; };
	// Each colour becomes colour * 255 / alpha, cut down to a whole number: 64 at alpha 128 gives
	// 127.5, stored as 127, and 10 at alpha 100 gives 25.5, stored as 25. For 200 at alpha 100 the
	// result would be 510, so it stops at 255. Alpha itself never changes.
	const Case cases[] =
	{
		{ { 64, 32, 0, 128 }, { 127, 63, 0, 128 } },
		{ { 10, 20, 30, 0 }, { 10, 20, 30, 0 } }, // alpha 0: left alone
		{ { 10, 20, 30, 255 }, { 10, 20, 30, 255 } },
		{ { 100, 100, 100, 100 }, { 255, 255, 255, 100 } },
		// Colour above alpha is not valid premultiplied data: capped, never wrapped.
		{ { 200, 10, 255, 100 }, { 255, 25, 255, 100 } },
		{ { 255, 255, 255, 1 }, { 255, 255, 255, 1 } },
	};
	BufferBitmap b( nullptr, 1, sizeof( cases ) / sizeof( cases[0] ), BitmapSource::kRGBA, 1 );
	for ( size_t i = 0; i < sizeof( cases ) / sizeof( cases[0] ); i++ ) { memcpy( b.WriteAccess() + 4 * i, cases[i].in, 4 ); }
	b.UnpremultiplyAlpha();
	for ( size_t i = 0; i < sizeof( cases ) / sizeof( cases[0] ); i++ )
	{
		for ( int k = 0; k < 4; k++ ) { EXPECT_EQ( cases[i].out[k], b.WriteAccess()[4 * i + k] ) << "pixel " << i << " byte " << k; }
	}

	// Other pixel sizes are left alone (and never read past their buffer).
	BufferBitmap mask( nullptr, 3, 1, BitmapSource::kMask, 1 );
	memset( mask.WriteAccess(), 7, 3 );
	mask.UnpremultiplyAlpha();
	mask.PremultiplyAlpha();
	EXPECT_EQ( 7, mask.WriteAccess()[2] );
}

TEST( BufferBitmap, PremultiplyRoundTrip )
{
	// Every colour and alpha: premultiply, then unpremultiply.
	BufferBitmap b( nullptr, 256, 255, BitmapSource::kRGBA8888, 1 );
	U8* p = b.WriteAccess();
	for ( int a = 1; a <= 255; a++ )
	{
		for ( int c = 0; c < 256; c++ )
		{
			U8* px = p + 4 * ( ( a - 1 ) * 256 + c );
			// The three channels run differently, so one taken for another would show up: column
			// 200 holds 200, 55 and 100.
			px[0] = (U8)c; px[1] = (U8)( 255 - c ); px[2] = (U8)( c / 2 ); px[3] = (U8)a;
		}
	}
	b.PremultiplyAlpha();
	for ( int a = 1; a <= 255; a++ )
	{
		for ( int c = 0; c < 256; c++ )
		{
			const U8* px = p + 4 * ( ( a - 1 ) * 256 + c );
			// A colour of at most 255 scaled by a / 255 cannot exceed a. Unpremultiplying relies
			// on this, since a larger value would be capped and the original lost.
			ASSERT_LE( px[0], a ) << "premultiplied colour above alpha";
			ASSERT_EQ( a, px[3] );
		}
	}
	b.UnpremultiplyAlpha();
	for ( int a = 1; a <= 255; a++ )
	{
		// Premultiplying rounds to within half a step of c a / 255; unpremultiplying
		// truncates: together at most 255 / (2a) + 1 away, and exact when opaque.
		const double tolerance = a == 255 ? 0.0 : 255.0 / ( 2.0 * a ) + 1.0;
		for ( int c = 0; c < 256; c++ )
		{
			const U8* px = p + 4 * ( ( a - 1 ) * 256 + c );
			const int original[3] = { c, 255 - c, c / 2 };
			for ( int k = 0; k < 3; k++ )
			{
				// At low alpha much is lost. With alpha 2, colour 100 premultiplies to 1 and comes
				// back as 127, which is 27 away and within the tolerance of 64.75.
				ASSERT_LE( std::abs( px[k] - original[k] ), tolerance ) << "alpha " << a << " colour " << original[k];
			}
			ASSERT_EQ( a, px[3] );
		}
	}

	// Opaque and transparent pixels are untouched by premultiplying.
	U8 pixels[8] = { 10, 20, 30, 255, 40, 50, 60, 0 };
	// The count is in pixels, not bytes: 2 covers all eight.
	BitmapSource::PremultiplyPixels( pixels, 2 );
	// The opaque pixel keeps its bytes, while the one with alpha 0 becomes all zeros, as each
	// colour is scaled by 0.
	const U8 expected[8] = { 10, 20, 30, 255, 0, 0, 0, 0 };
	EXPECT_EQ( 0, memcmp( expected, pixels, 8 ) );
	// A null pointer must be tolerated even with a count above zero; the check is simply that both
	// calls return.
	BitmapSource::PremultiplyPixels( nullptr, 5 );
	BitmapSource::UnpremultiplyPixels( nullptr, 5 );
}

TEST( BitmapSourceTexture, ReadsEverythingFromTheBitmap )
{
	U8 pixels[3 * 2 * 4] = {};
	ProbeBitmap b( 3, 2, BitmapSource::kRGBA8888, pixels );
	BitmapSourceTexture t( nullptr, b );
	EXPECT_EQ( 3u, t.GetWidth() );
	EXPECT_EQ( 2u, t.GetHeight() );
	EXPECT_EQ( Texture::kRGBA, t.GetFormat() ); // format 5 reaches the renderer as 3
	EXPECT_EQ( 24u, t.GetSizeInBytes() );
	EXPECT_EQ( 4, t.GetByteAlignment() );
	EXPECT_EQ( pixels, t.GetData() ); // no copy
	// The size and format questions above did not fetch the pixels; only GetData did, once.
	// ReleaseData then passes on to FreeBits, so the bitmap sees a matched pair.
	EXPECT_EQ( 1, b.fGets );
	t.ReleaseData();
	EXPECT_EQ( 1, b.fFrees );

	struct Case { U8 filter; U8 wrap; Texture::Filter textureFilter; Texture::Wrap textureWrap; };
	const Case cases[] =
	{
		{ 0, 0, Texture::kLinear, Texture::kClampToEdge },
		{ 1, 1, Texture::kNearest, Texture::kRepeat },
		{ 0, 2, Texture::kLinear, Texture::kMirroredRepeat },
		{ 7, 9, Texture::kLinear, Texture::kClampToEdge }, // unknown bytes
	};
	// The same texture serves all cases. It reads filter and wrap from the bitmap at each call, so
	// settings changed after its construction still take effect.
	for ( const Case& c : cases )
	{
		b.SetMagFilter( c.filter );
		b.SetWrapX( c.wrap );
		b.SetWrapY( c.wrap );
		EXPECT_EQ( c.textureFilter, t.GetFilter() ) << (int)c.filter;
		EXPECT_EQ( c.textureWrap, t.GetWrapX() ) << (int)c.wrap;
		EXPECT_EQ( c.textureWrap, t.GetWrapY() ) << (int)c.wrap;
	}

	// The byte size comes from the dimensions and format alone, 5 x 5 x 1, so it is known even for
	// a bitmap without pixels, whose null pointer GetData passes on.
	ProbeBitmap mask( 5, 5, BitmapSource::kMask, nullptr );
	BitmapSourceTexture maskTexture( nullptr, mask );
	EXPECT_EQ( Texture::kLuminance, maskTexture.GetFormat() );
	EXPECT_EQ( 25u, maskTexture.GetSizeInBytes() );
	EXPECT_EQ( nullptr, maskTexture.GetData() );
}
