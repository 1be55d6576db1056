/*
 * Computes how many bytes a texture's pixels take from its size and format.
 */
#include "renderer/Rtt_Texture.h"

namespace Rtt
{

uint32_t Texture::BytesPerPixel( int format )
{
	switch ( format )
	{
		case kLuminance: return 1;
		case kRGB: return 3;
		case kRGBA:
		case kARGB:
		case kRGBA8888:
		case kBGRA:
			return 4;
		default:
			return 0;
	}
}

Texture::Texture( Rtt_Allocator* allocator )
:	Super( allocator ),
	fScale( 0 ),
	fTarget( 0 )
{
}

uint32_t Texture::GetSizeInBytes() const
{
	// 40000 x 40000 x 4 is 6.4 billion, which a 32-bit product would wrap to a smaller, wrong
	// size.
	const uint64_t size = uint64_t( GetWidth() ) * GetHeight() * BytesPerPixel( GetFormat() );
	return size <= 0xFFFFFFFFull ? uint32_t( size ) : 0;
}

} // namespace Rtt
