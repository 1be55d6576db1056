/*
 * Builds a two-colour gradient as a small bitmap and lets its end texels be read and changed
 * later. New goes through NewBitmap, which has ComputeTexels fill the texels, then registers the
 * bitmap and wraps the resource in a paint. The colours are not kept in the paint: the getters and
 * setters work on the bitmap's memory, where the first colour is the last texel and the second
 * colour is texel 0.
 */
#include "Display/Paint/Rtt_GradientPaint.h"

#include "Display/Texture/Rtt_BufferBitmap.h"
#include "Display/Paint/Rtt_PaintObserver.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "renderer/Rtt_Texture.h"

#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

// Red, green and blue scaled by alpha / 255 in single precision, truncated; alpha kept.
RGBA
PremultiplyForGradient( Color color )
{
	RGBA c = RGBA::FromColor( color );
	// With alpha 128 a channel of 200 becomes 100.39 and is stored as 100.
	const float p = float( c.a ) / 255.0f;
	c.r = U8( p * float( c.r ) );
	c.g = U8( p * float( c.g ) );
	c.b = U8( p * float( c.b ) );
	return c;
}

// One channel of an inner texel: truncate(fma(k/31, c1, c2 x (31 - k)/31)) in single
// precision. The result lies between the two channels, so it fits in a byte.
U8
Interpolate( float t1, float t2, U8 c1, U8 c2 )
{
	const float v = std::fmaf( t1, float( c1 ), float( c2 ) * t2 );
	return U8( v );
}

} // namespace

GradientPaint::Direction
GradientPaint::DirectionForString( const char* name )
{
	if ( name )
	{
		if ( 0 == strcmp( name, "up" ) ) { return kUp; }
		if ( 0 == strcmp( name, "right" ) ) { return kRight; }
		if ( 0 == strcmp( name, "left" ) ) { return kLeft; }
	}
	return kDown;
}

S8
GradientPaint::OrientationForDirection( int direction )
{
	// Indexed by the Direction values in their order up, right, down, left, so a change to that
	// enum needs the same change here. Out-of-range directions are brought to the nearest end
	// first: -5 reads as up and gives 1, 9 reads as left and gives 2.
	static const S8 kOrientations[kNumDirections] = { 1, 0, 3, 2 };
	if ( direction < 0 ) { direction = kUp; }
	if ( direction >= kNumDirections ) { direction = kLeft; }
	return kOrientations[direction];
}

void
GradientPaint::ComputeTexels( Color color1, Color color2, Color out[kTexelCount] )
{
	const RGBA p1 = PremultiplyForGradient( color1 );
	const RGBA p2 = PremultiplyForGradient( color2 );
	const int last = kTexelCount - 1;

	// The two ends are copied, not interpolated, so they hold exactly the premultiplied colours.
	out[0] = p2.ToColor();
	out[last] = p1.ToColor();
	for ( int k = 1; k < last; k++ )
	{
		// The weights are k/31 for the first colour and (31 - k)/31 for the second. For k = 1,
		// with a first channel of 0 and a second of 255, the value is 246.77 and the texel gets
		// 246.
		const float t1 = float( k ) / float( last );
		const float t2 = float( last - k ) / float( last );
		RGBA texel;
		texel.r = Interpolate( t1, t2, p1.r, p2.r );
		texel.g = Interpolate( t1, t2, p1.g, p2.g );
		texel.b = Interpolate( t1, t2, p1.b, p2.b );
		texel.a = Interpolate( t1, t2, p1.a, p2.a );
		out[k] = texel.ToColor();
	}
}

BufferBitmap*
GradientPaint::NewBitmap( Rtt_Allocator* allocator, Color color1, Color color2, int direction )
{
	BufferBitmap* bitmap = Rtt_NEW( allocator,
		BufferBitmap( allocator, 1, kTexelCount, BitmapSource::kRGBA, OrientationForDirection( direction ) ) );
	bitmap->SetProperty( BitmapSource::kGradient, true );
	// The last texel's far half is never sampled.
	bitmap->SetVScale( float( kTexelCount - 1 ) / float( kTexelCount ) );

	Color texels[kTexelCount];
	ComputeTexels( color1, color2, texels );
	// Copies the whole array in one go, which relies on the bitmap's 32 one-texel rows lying one
	// after another without padding.
	memcpy( bitmap->WriteAccess(), texels, sizeof( texels ) );
	return bitmap;
}

GradientPaint*
GradientPaint::New( TextureRegistry& registry, Color color1, Color color2, int direction, float angle )
{
	BufferBitmap* bitmap = NewBitmap( registry.GetAllocator(), color1, color2, direction );
	SharedPtr< TextureResource > resource = registry.RegisterBitmap( bitmap, true );
	if ( resource.IsNull() )
	{
		delete bitmap;
		return nullptr;
	}

	GradientPaint* paint = Rtt_NEW( registry.GetAllocator(), GradientPaint( resource ) );
	// An angle too close to zero leaves the transform untouched, and so does NaN, which fails the
	// comparison.
	if ( std::fabs( angle ) >= Matrix::kEpsilon )
	{
		paint->GetTransform().SetProperty( Transform::kRotation, angle );
	}
	// The paint's transform may have just changed, and the texture coordinates follow it only
	// after this flag is set.
	paint->Invalidate( kTextureTransformFlag );
	return paint;
}

GradientPaint::GradientPaint( const SharedPtr< TextureResource >& texture )
:	Super( texture )
{
	SetType( kGradient );
}

Paint*
GradientPaint::AsPaint( Type kind ) const
{
	// It also answers as a bitmap paint, so code that asks for kBitmap can use a gradient through
	// its base class.
	return ( kGradient == kind || kBitmap == kind ) ? const_cast< GradientPaint* >( this ) : nullptr;
}

const MUserdataAdapter*
GradientPaint::GetAdapter() const
{
	return AdapterForKind( kGradientPaintAdapter );
}

Color
GradientPaint::GetColor1() const
{
	return GetTexel( kTexelCount - 1 );
}

Color
GradientPaint::GetColor2() const
{
	return GetTexel( 0 );
}

void
GradientPaint::SetColor1( Color color )
{
	SetTexel( kTexelCount - 1, color );
}

void
GradientPaint::SetColor2( Color color )
{
	SetTexel( 0, color );
}

Color
GradientPaint::GetTexel( int index ) const
{
	BitmapSource* bitmap = GetBitmap();
	const U8* bits = bitmap ? static_cast< const U8* >( bitmap->GetBits( nullptr ) ) : nullptr;
	// The size test keeps the access at index 31 inside the buffer. Without readable texels the
	// result is ColorZero, which a caller cannot tell from a stored zero.
	if ( ! bits || bitmap->SizeInBytes() < size_t( kTexelCount ) * sizeof( Color ) ) { return ColorZero(); }

	Color result;
	memcpy( &result, bits + index * sizeof( Color ), sizeof( result ) );
	return result;
}

void
GradientPaint::SetTexel( int index, Color color )
{
	BitmapSource* bitmap = GetBitmap();
	U8* bits = bitmap ? static_cast< U8* >( bitmap->GetBits( nullptr ) ) : nullptr;
	if ( ! bits || bitmap->SizeInBytes() < size_t( kTexelCount ) * sizeof( Color ) ) { return; }

	// The colour goes in as given, without the premultiplying that ComputeTexels does.
	memcpy( bits + index * sizeof( Color ), &color, sizeof( color ) );

	// The write above changes only the bitmap in memory, so the texture has to be marked as out of
	// date and the scene told to draw again. A paint without an observer skips the second step.
	if ( Texture* texture = GetTexture() ) { texture->Invalidate(); }
	if ( GetObserver() ) { GetObserver()->InvalidateScene(); }
}

} // namespace Rtt
