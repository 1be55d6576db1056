/*
 * Supplies the format arithmetic, alpha conversion and default answers that concrete bitmaps build
 * on. Byte sizes, channel offsets and texture formats depend on the format number alone, while the
 * byte size and the mask test of a bitmap go through its virtual Width, Height, GetFormat and
 * GetBits. A subclass therefore overrides only what differs from an upright, unscaled bitmap
 * without properties.
 */
#include "Display/Texture/Rtt_BitmapSource.h"

#include "Core/Rtt_Allocator.h"

#include <cstdlib>

namespace Rtt
{

namespace
{

// One format's channel table: byte offsets of alpha and of the first, second and
// third colour channel (-1 where absent).
struct ChannelBytes
{
	int alpha;
	int first;
	int second;
	int third;
};

// Indexed by format minus kRGB, so the rows must stay in the order of the format numbers.
const ChannelBytes kChannelTable[] =
{
	{ -1, 2, 1, 0 }, // 2
	{ 0, 3, 2, 1 }, // 3
	{ 0, 1, 2, 3 }, // 4
	{ 3, 0, 1, 2 }, // 5
	{ 3, 2, 1, 0 }, // 6
};

// Float 255 / alpha times a byte may land a hair above the truth; never past 255.
U8 Unpremultiplied( U8 channel, float scale )
{
	const float v = scale * (float)channel;
	return v >= 255.0f ? 255 : (U8)v;
}

} // namespace

size_t BitmapSource::BytesPerPixel( int format )
{
	switch ( format )
	{
		case kMask: return 1;
		case kRGB: return 3;
		case kRGBA:
		case kARGB:
		case kRGBA8888:
		case kBGRA: return 4;
		case kTwoByte: return 2;
		default: return 0;
	}
}

bool BitmapSource::GetColorByteIndexes( int format, int* alpha, int* first, int* second, int* third )
{
	ChannelBytes bytes = { -1, -1, -1, -1 };
	// The range test guards the table index; formats outside it keep the -1 defaults.
	if ( format >= kRGB && format <= kBGRA ) { bytes = kChannelTable[format - kRGB]; }

	if ( alpha ) { *alpha = bytes.alpha; }
	if ( first ) { *first = bytes.first; }
	if ( second ) { *second = bytes.second; }
	if ( third ) { *third = bytes.third; }
	return alpha || first || second || third;
}

int BitmapSource::ToTextureFormat( int format )
{
	switch ( format )
	{
		case kMask: return 1;
		case kRGB: return 2;
		case kRGBA: return 3;
		case kARGB: return 4;
		case kRGBA8888: return 3;
		case kBGRA: return 6;
		case kTwoByte: return 7;
		default: return 3;
	}
}

int BitmapSource::RotationBetween( int from, int to )
{
	// Orientation 4 to 1 gives d = -3, three quarter turns one way, which the switch answers as a
	// single turn the other way, 90.
	const S8 d = (S8)(U8)( to - from );
	switch ( d )
	{
		case 1: case 2: case -1: case -2: return d * 90;
		case 3: return -90;
		case -3: return 90;
		default: return 0;
	}
}

void BitmapSource::PremultiplyPixels( U8* pixels, size_t pixelCount )
{
	if ( ! pixels ) { return; }
	for ( size_t i = 0; i < pixelCount; i++ )
	{
		U8* p = pixels + 4 * i;
		const unsigned a = p[3];
		if ( 255 == a ) { continue; }
		// Adding 127 rounds to nearest: 201 at alpha 128 gives 25855 / 255 = 101, where plain
		// truncation would give 100.
		for ( int k = 0; k < 3; k++ ) { p[k] = (U8)( ( p[k] * a + 127 ) / 255 ); }
	}
}

void BitmapSource::UnpremultiplyPixels( U8* pixels, size_t pixelCount )
{
	if ( ! pixels ) { return; }
	for ( size_t i = 0; i < pixelCount; i++ )
	{
		U8* p = pixels + 4 * i;
		const U8 a = p[3];
		// Also keeps the division below from dividing by zero.
		if ( 0 == a ) { continue; }
		const float scale = 255.0f / (float)a;
		// Truncation loses a little: 50 at alpha 128 scales to 99.6 and is stored as 99. A colour
		// byte larger than its alpha ends at 255.
		for ( int k = 0; k < 3; k++ ) { p[k] = Unpremultiplied( p[k], scale ); }
	}
}

BitmapSource::BitmapSource()
:	fMagFilter( 0 ),
	fMinFilter( 0 ),
	fWrapX( 0 ),
	fWrapY( 0 ),
	fUScale( 0.0f ),
	fVScale( 0.0f )
{
}

BitmapSource::~BitmapSource()
{
}

U32 BitmapSource::UprightWidth() const
{
	return Width();
}

U32 BitmapSource::UprightHeight() const
{
	return Height();
}

bool BitmapSource::WasScaled() const
{
	const float scale = GetScale();
	return scale > 1.0000009536743164f || scale < 0.9999989867210388f;
}

float BitmapSource::GetScale() const
{
	return 1.0f;
}

bool BitmapSource::IsProperty( U8 mask ) const
{
	return false;
}

void BitmapSource::SetProperty( U8 mask, bool value )
{
}

S8 BitmapSource::GetOrientation() const
{
	return kUprightOrientation;
}

U8 BitmapSource::GetByteAlignment() const
{
	return 4;
}

void BitmapSource::Lock()
{
}

void BitmapSource::Unlock()
{
}

size_t BitmapSource::SizeInBytes() const
{
	// BytesPerPixel answers 0 for an unknown format, which makes the whole size 0.
	return BytesPerPixel( GetFormat() ) * (size_t)Width() * (size_t)Height();
}

bool BitmapSource::IsPixelAbove( Rtt_Allocator* allocator, S32 x, S32 y, U8 threshold )
{
	// The signs are tested before the casts, since a negative coordinate would become a huge
	// unsigned one.
	if ( x < 0 || y < 0 || (U32)x >= Width() || (U32)y >= Height() ) { return false; }

	bool result = false;
	Lock();
	const U8* bits = static_cast< const U8* >( GetBits( allocator ) );
	if ( bits && kMask == GetFormat() )
	{
		result = bits[(size_t)y * Width() + (size_t)x] > threshold;
	}
	Unlock();
	return result;
}

int BitmapSource::DegreesToUpright() const
{
	// The property wins over whatever orientation the bitmap reports.
	if ( IsProperty( kUpright ) ) { return 0; }
	const S8 orientation = GetOrientation();
	if ( kUprightOrientation == orientation ) { return 0; }

	return RotationBetween( orientation, kUprightOrientation );
}

} // namespace Rtt
