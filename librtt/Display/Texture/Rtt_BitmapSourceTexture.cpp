/*
 * Presents a borrowed bitmap to the renderer as a texture, translating the bitmap's format, filter
 * and wrap numbers into the renderer's. It keeps no copy of the settings: each query asks the
 * bitmap anew, so a changed setting shows at the next call. GetData opens the bitmap's pixels and
 * ReleaseData ends that use, so the pointer must not be used after the release.
 */
#include "Display/Texture/Rtt_BitmapSourceTexture.h"

#include "Display/Texture/Rtt_BitmapSource.h"

#include <limits>

namespace Rtt
{

namespace
{

// The bitmap keeps the display library's numbering (filter 0 "linear", 1 "nearest");
// unknown bytes fall back to linear filtering and clamping.
Texture::Filter TextureFilterOf( U8 filter )
{
	return 1 == filter ? Texture::kNearest : Texture::kLinear;
}

Texture::Wrap TextureWrapOf( U8 wrap )
{
	switch ( wrap )
	{
		case 1: return Texture::kRepeat;
		case 2: return Texture::kMirroredRepeat;
		default: return Texture::kClampToEdge;
	}
}

} // namespace

BitmapSourceTexture::BitmapSourceTexture( Rtt_Allocator* allocator, BitmapSource& bitmap )
:	Super( allocator ),
	fBitmap( bitmap )
{
}

// Nothing to allocate, as the pixels belong to the bitmap.
void BitmapSourceTexture::Allocate()
{
}

void BitmapSourceTexture::Deallocate()
{
}

uint32_t BitmapSourceTexture::GetWidth() const
{
	return fBitmap.Width();
}

uint32_t BitmapSourceTexture::GetHeight() const
{
	return fBitmap.Height();
}

Texture::Format BitmapSourceTexture::GetFormat() const
{
	return (Format)BitmapSource::ToTextureFormat( fBitmap.GetFormat() );
}

Texture::Filter BitmapSourceTexture::GetFilter() const
{
	// The texture reports one filter, taken from the bitmap's magnification setting.
	return TextureFilterOf( fBitmap.GetMagFilter() );
}

Texture::Wrap BitmapSourceTexture::GetWrapX() const
{
	return TextureWrapOf( fBitmap.GetWrapX() );
}

Texture::Wrap BitmapSourceTexture::GetWrapY() const
{
	return TextureWrapOf( fBitmap.GetWrapY() );
}

uint32_t BitmapSourceTexture::GetSizeInBytes() const
{
	// The renderer counts texture memory in 32 bits; 0 marks a size beyond that.
	const size_t size = fBitmap.SizeInBytes();
	// With a 64-bit size_t, 32768 x 32768 pixels of 4 bytes make 2^32, one more than fits, and
	// answer 0.
	return size > std::numeric_limits< uint32_t >::max() ? 0 : (uint32_t)size;
}

uint8_t BitmapSourceTexture::GetByteAlignment() const
{
	return fBitmap.GetByteAlignment();
}

const uint8_t* BitmapSourceTexture::GetData() const
{
	return static_cast< const uint8_t* >( fBitmap.GetBits( GetAllocator() ) );
}

void BitmapSourceTexture::ReleaseData()
{
	fBitmap.FreeBits();
}

} // namespace Rtt
