/*
 * Builds image-kind resources through static factories, which differ mainly in who owns the
 * bitmap. CreateVolatile leaves an optional bitmap with the resource, whose destructor deletes it.
 * CreatePlatformBitmap gives it to the texture, which can outlive the resource. The white and
 * video textures have no bitmap, so their resources report the texture's own size.
 */
#include "Display/Texture/Rtt_TextureResourceBitmap.h"

#include "Core/Rtt_Allocator.h"
#include "Display/Texture/Rtt_BitmapSourceTexture.h"
#include "Display/Texture/Rtt_BufferBitmap.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "renderer/Rtt_TextureBitmap.h"
#include "renderer/Rtt_TextureVolatile.h"
#include "renderer/Rtt_VideoTexture.h"

#include <cstring>

namespace Rtt
{

namespace
{

// A bitmap texture that owns its bitmap: the texture outlives its resource until the
// deferred release deletes it, and reads the bitmap's pixels until then.
class OwningBitmapSourceTexture : public BitmapSourceTexture
{
	public:
		OwningBitmapSourceTexture( Rtt_Allocator* allocator, BitmapSource* bitmap )
		:	BitmapSourceTexture( allocator, *bitmap ),
			fOwned( bitmap )
		{
		}

		// Runs when the texture is deleted, either by the registry's deferred release or directly
		// by the resource's destructor once the registry is gone.
		~OwningBitmapSourceTexture() override
		{
			delete fOwned;
		}

	private:
		// The same object the base class was given by reference; this pointer is kept for the
		// delete.
		BitmapSource* fOwned;
};

} // namespace

TextureResourceBitmap::TextureResourceBitmap( TextureRegistry& registry, Texture* texture, BitmapSource* bitmap )
:	Super( registry, texture, bitmap, kImage )
{
}

// Falls back to kRGBA, so a texture format without a case of its own still gets a usable bitmap
// format.
BitmapSource::Format
TextureResourceBitmap::BitmapFormatForTexture( int textureFormat )
{
	switch ( textureFormat )
	{
		case Texture::kRGB: return BitmapSource::kRGB;
		case Texture::kARGB: return BitmapSource::kARGB;
		case Texture::kBGRA: return BitmapSource::kBGRA;
		default: return BitmapSource::kRGBA; // 3, 5 and anything else
	}
}

TextureResourceBitmap*
TextureResourceBitmap::CreateVolatile( TextureRegistry& registry, U32 width, U32 height, Texture::Format format,
	Texture::Filter filter, Texture::Wrap wrap, bool keepBitmap )
{
	Rtt_Allocator* allocator = registry.GetAllocator();
	// The single wrap argument is passed twice, once for each axis.
	Texture* texture = Rtt_NEW( allocator, TextureVolatile( allocator, width, height, format, filter, wrap, wrap ) );
	BitmapSource* bitmap = nullptr;
	if ( keepBitmap )
	{
		// HandBitmapToTexture is not called for this bitmap: the volatile texture knows nothing of
		// it, and the resource must delete it.
		bitmap = Rtt_NEW( allocator, BufferBitmap( allocator, width, height, BitmapFormatForTexture( format ),
			BitmapSource::kUprightOrientation ) );
	}
	return Rtt_NEW( allocator, TextureResourceBitmap( registry, texture, bitmap ) );
}

TextureResourceBitmap*
TextureResourceBitmap::CreateWhite( TextureRegistry& registry, Texture::Format format, Texture::Filter filter )
{
	Rtt_Allocator* allocator = registry.GetAllocator();
	TextureBitmap* texture = Rtt_NEW( allocator, TextureBitmap( allocator, 1, 1, format, filter ) );
	// Without write access the fill is skipped, and the resource is still returned.
	if ( uint8_t* bytes = texture->WriteAccess() )
	{
		// With every byte at 255 the order of the channels does not matter: a four-byte pixel
		// becomes 255, 255, 255, 255.
		memset( bytes, 0xFF, texture->GetSizeInBytes() );
	}
	return Rtt_NEW( allocator, TextureResourceBitmap( registry, texture, nullptr ) );
}

TextureResourceBitmap*
TextureResourceBitmap::CreateVideo( TextureRegistry& registry )
{
	Rtt_Allocator* allocator = registry.GetAllocator();
	Texture* texture = Rtt_NEW( allocator, VideoTexture( allocator ) );
	return Rtt_NEW( allocator, TextureResourceBitmap( registry, texture, nullptr ) );
}

TextureResourceBitmap*
TextureResourceBitmap::CreatePlatformBitmap( TextureRegistry& registry, BitmapSource* bitmap, bool suffixed )
{
	// Null in, null out: callers must check the result before using it.
	if ( ! bitmap ) { return nullptr; }

	Rtt_Allocator* allocator = registry.GetAllocator();
	Texture* texture = Rtt_NEW( allocator, OwningBitmapSourceTexture( allocator, bitmap ) );
	texture->SetScaled( suffixed );
	TextureResourceBitmap* resource = Rtt_NEW( allocator, TextureResourceBitmap( registry, texture, bitmap ) );
	// Both the resource and the texture now point at the bitmap. Without this call each would
	// delete it.
	resource->HandBitmapToTexture();
	return resource;
}

} // namespace Rtt
