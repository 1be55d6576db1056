/*
 * Allocates and frees the pixel buffer that derived bitmaps fill.
 */
#include "Rtt_AppleBitmap.h"

#include <cstdlib>

namespace Rtt
{

AppleBitmap::AppleBitmap()
:	fData( nullptr )
{
}

AppleBitmap::~AppleBitmap()
{
	free( fData );
}

void
AppleBitmap::FreeBits()
{
	free( fData );
	fData = nullptr;
}

U8*
AppleBitmap::AllocateBits( size_t size )
{
	FreeBits();
	// Size 0 still asks for one byte, because calloc may return null for zero bytes.
	fData = static_cast< U8* >( calloc( size > 0 ? size : 1, 1 ) );
	return fData;
}

} // namespace Rtt
