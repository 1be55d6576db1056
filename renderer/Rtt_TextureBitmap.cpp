/*
 * Owns a bitmap's pixels as one zeroed heap block, made on construction.
 */
#include "renderer/Rtt_TextureBitmap.h"

namespace Rtt
{

TextureBitmap::TextureBitmap( Rtt_Allocator* allocator, uint32_t width, uint32_t height, Format format, Filter filter )
:	Super( allocator ),
	fWidth( width ),
	fHeight( height ),
	fFormat( format ),
	fFilter( filter ),
	fData( nullptr )
{
	Allocate();
}

TextureBitmap::~TextureBitmap()
{
	Deallocate();
}

void TextureBitmap::Allocate()
{
	const uint32_t size = GetSizeInBytes();
	// A repeated call keeps the existing pixels.
	if ( ! fData && size > 0 )
	{
		fData = new uint8_t[size]();
	}
}

void TextureBitmap::Deallocate()
{
	delete[] fData;
	// Null lets Allocate make a new block later.
	fData = nullptr;
}

} // namespace Rtt
