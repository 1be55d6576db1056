// Texture resources of the image kind: textures of image files and platform bitmaps, the
// render targets of captures and snapshots, the white texture of colour paints and the
// camera texture. Each factory makes the texture on the registry's allocator and the
// resource over it.
#ifndef _Rtt_TextureResourceBitmap_H__
#define _Rtt_TextureResourceBitmap_H__

#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "renderer/Rtt_Texture.h"

namespace Rtt
{

class TextureResourceBitmap : public TextureResource
{
	public:
		typedef TextureResource Super;

		// A GPU-only texture (TextureVolatile) of the size, format, filter and wrap (both
		// axes). With keepBitmap, an in-memory bitmap of the same size is kept beside it,
		// in the bitmap format that matches the texture format.
		static TextureResourceBitmap* CreateVolatile( TextureRegistry& registry, U32 width, U32 height,
			Texture::Format format, Texture::Filter filter, Texture::Wrap wrap, bool keepBitmap );

		// A 1 x 1 texture of the format whose bytes are all 255.
		static TextureResourceBitmap* CreateWhite( TextureRegistry& registry, Texture::Format format,
			Texture::Filter filter );

		// The camera texture.
		static TextureResourceBitmap* CreateVideo( TextureRegistry& registry );

		// A texture that reads its size, settings and pixels from the bitmap (taken over);
		// suffixed marks the texture as made from an image variant for the content scale.
		static TextureResourceBitmap* CreatePlatformBitmap( TextureRegistry& registry, BitmapSource* bitmap,
			bool suffixed );

		// Bitmap format kept beside a volatile texture: texture formats 2, 3, 4, 5, 6 give
		// bitmap formats 2, 3, 4, 3, 6; any other gives 3.
		static BitmapSource::Format BitmapFormatForTexture( int textureFormat );

	private:
		TextureResourceBitmap( TextureRegistry& registry, Texture* texture, BitmapSource* bitmap );
};

} // namespace Rtt

#endif // _Rtt_TextureResourceBitmap_H__
