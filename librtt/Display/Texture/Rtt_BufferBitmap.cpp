/*
 * Holds a bitmap's pixels in one buffer that is allocated in the constructor and freed in the
 * destructor, so GetBits can hand out the same pointer at any time and FreeBits has nothing to do.
 * The orientation only affects the reported upright size; the stored pixels are not turned.
 */
#include "Display/Texture/Rtt_BufferBitmap.h"

#include "Core/Rtt_Allocator.h"

namespace Rtt
{

BufferBitmap::BufferBitmap( Rtt_Allocator* allocator, U32 width, U32 height, Format format, S8 orientation )
:	Super(),
	fPixels( nullptr ),
	fWidth( width ),
	fHeight( height ),
	fProperties( 0 ),
	fFormat( format ),
	fOrientation( orientation )
{
	const size_t pixels = Rtt_CheckedMultiply( width, height );
	fPixels = static_cast< U8* >( Rtt_Malloc( allocator, Rtt_CheckedMultiply( pixels, BytesPerPixel( format ) ) ) );
}

BufferBitmap::~BufferBitmap()
{
	Rtt_Free( nullptr, fPixels );
}

void* BufferBitmap::GetBits( Rtt_Allocator* allocator )
{
	return fPixels;
}

void BufferBitmap::FreeBits()
{
}

bool BufferBitmap::IsQuarterTurned() const
{
	// Orientations 2 and 4 give -90 and 90 and swap the sides, 3 gives -180 and does not. The
	// unknown orientation 0 gives 90 and so counts as a quarter turn.
	const int r = RotationBetween( fOrientation, kUprightOrientation );
	return ! ( 0 == r || 180 == r || -180 == r );
}

U32 BufferBitmap::UprightWidth() const
{
	return IsQuarterTurned() ? fHeight : fWidth;
}

U32 BufferBitmap::UprightHeight() const
{
	return IsQuarterTurned() ? fWidth : fHeight;
}

bool BufferBitmap::IsProperty( U8 mask ) const
{
	return 0 != ( fProperties & mask );
}

void BufferBitmap::SetProperty( U8 mask, bool value )
{
	if ( value ) { fProperties |= (U8)mask; }
	else { fProperties &= (U8)~mask; }
}

bool BufferBitmap::HasFourBytePixels() const
{
	// The pixel loops below step four bytes at a time: any other layout would be misread
	// and overrun the buffer.
	return 4 == BytesPerPixel( fFormat );
}

void BufferBitmap::PremultiplyAlpha()
{
	// The cast makes the multiplication run in size_t instead of 32 bits.
	if ( HasFourBytePixels() ) { PremultiplyPixels( fPixels, (size_t)fWidth * fHeight ); }
}

void BufferBitmap::UnpremultiplyAlpha()
{
	if ( HasFourBytePixels() ) { UnpremultiplyPixels( fPixels, (size_t)fWidth * fHeight ); }
}

} // namespace Rtt
