/*
 * Keeps the size, format and sampling state of a texture that holds no pixel data; the setters
 * store first and then call Invalidate, even when the value is unchanged.
 */
#include "renderer/Rtt_TextureVolatile.h"

namespace Rtt
{

TextureVolatile::TextureVolatile( Rtt_Allocator* allocator, uint32_t width, uint32_t height, Format format,
	Filter filter, Wrap wrapX, Wrap wrapY )
:	Super( allocator ),
	fWidth( width ),
	fHeight( height ),
	fFormat( format ),
	fFilter( filter ),
	fWrapX( wrapX ),
	fWrapY( wrapY )
{
}

void TextureVolatile::SetFilter( Filter filter )
{
	fFilter = filter;
	Invalidate();
}

void TextureVolatile::SetWrapX( Wrap wrap )
{
	fWrapX = wrap;
	Invalidate();
}

void TextureVolatile::SetWrapY( Wrap wrap )
{
	fWrapY = wrap;
	Invalidate();
}

} // namespace Rtt
