// Bitmap texture resources: the volatile, white, camera and platform-bitmap factories.
#include "TextureTestSupport.h"

#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_BufferBitmap.h"
#include "Display/Texture/Rtt_TextureResourceBitmap.h"
#include "renderer/Rtt_TextureVolatile.h"
#include "renderer/Rtt_VideoTexture.h"

#include <memory>

using namespace Rtt;
using namespace TextureTest;

TEST_F( RegistryTest, VolatileTexturesKeepABitmapOfTheMatchingFormat )
{
	struct Case { int textureFormat; BitmapSource::Format bitmapFormat; };
	// The last three rows pair formats with no bitmap format of their own in this table, among
	// them the bare value 7, with an RGBA bitmap. The texture must still report the format that
	// was asked for, so only the bitmap falls back.
	const Case cases[] =
	{
		{ Texture::kRGB, BitmapSource::kRGB },
		{ Texture::kRGBA, BitmapSource::kRGBA },
		{ Texture::kARGB, BitmapSource::kARGB },
		{ Texture::kRGBA8888, BitmapSource::kRGBA },
		{ Texture::kBGRA, BitmapSource::kBGRA },
		{ 7, BitmapSource::kRGBA },
		{ Texture::kLuminance, BitmapSource::kRGBA },
		{ Texture::kUndefined, BitmapSource::kRGBA },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.textureFormat );
		// The final argument decides whether the resource keeps a bitmap: true here, false for the
		// second resource below.
		std::unique_ptr< TextureResourceBitmap > kept( TextureResourceBitmap::CreateVolatile( *fRegistry, 12, 5,
			(Texture::Format)c.textureFormat, Texture::kNearest, Texture::kMirroredRepeat, true ) );
		// This is an assertion rather than an expectation because the following checks dereference
		// the bitmap.
		ASSERT_NE( nullptr, kept->GetBitmap() );
		EXPECT_EQ( c.bitmapFormat, kept->GetBitmap()->GetFormat() );
		EXPECT_EQ( 12u, kept->GetBitmap()->Width() );
		EXPECT_EQ( 5u, kept->GetBitmap()->Height() );
		EXPECT_EQ( 1, kept->GetBitmap()->GetOrientation() );
		EXPECT_NE( nullptr, kept->GetBitmap()->GetBits( nullptr ) );

		Texture* texture = kept->GetTexture();
		ASSERT_NE( nullptr, dynamic_cast< TextureVolatile* >( texture ) );
		EXPECT_EQ( c.textureFormat, texture->GetFormat() );
		EXPECT_EQ( Texture::kNearest, texture->GetFilter() );
		EXPECT_EQ( Texture::kMirroredRepeat, texture->GetWrapX() );
		EXPECT_EQ( Texture::kMirroredRepeat, texture->GetWrapY() );
		EXPECT_EQ( (U32)TextureResource::kImage, kept->GetKind() );

		std::unique_ptr< TextureResourceBitmap > bare( TextureResourceBitmap::CreateVolatile( *fRegistry, 12, 5,
			(Texture::Format)c.textureFormat, Texture::kLinear, Texture::kClampToEdge, false ) );
		EXPECT_EQ( nullptr, bare->GetBitmap() );
		// With no bitmap to ask, the size has to come from the resource itself, and it must still
		// be the 12 x 5 passed in.
		EXPECT_EQ( 12u, bare->GetWidth() );
		EXPECT_EQ( 5u, bare->GetHeight() );
	}
}

TEST_F( RegistryTest, WhiteTexturesOfEveryFormatAreAllOnes )
{
	for ( int format : { Texture::kLuminance, Texture::kRGB, Texture::kRGBA, Texture::kBGRA } )
	{
		SCOPED_TRACE( format );
		std::unique_ptr< TextureResourceBitmap > white( TextureResourceBitmap::CreateWhite( *fRegistry,
			(Texture::Format)format, Texture::kLinear ) );
		Texture* texture = white->GetTexture();
		EXPECT_EQ( Texture::kLinear, texture->GetFilter() );
		const U32 size = texture->GetSizeInBytes();
		// A total size equal to the bytes of one pixel means the white texture is a single pixel,
		// whatever the format.
		EXPECT_EQ( Texture::BytesPerPixel( format ), size );
		const uint8_t* data = texture->GetData();
		ASSERT_NE( nullptr, data );
		// Comparing bytes rather than pixels covers alpha too, so white is also fully opaque in
		// the formats that carry it.
		for ( U32 i = 0; i < size; i++ ) { EXPECT_EQ( 255, data[i] ); }
	}
}

TEST_F( RegistryTest, PlatformBitmapTextures )
{
	// A null bitmap gives a null resource, not a resource without pixels.
	EXPECT_EQ( nullptr, TextureResourceBitmap::CreatePlatformBitmap( *fRegistry, nullptr, false ) );

	for ( bool suffixed : { false, true } )
	{
		SCOPED_TRACE( suffixed );
		BufferBitmap* bitmap = new BufferBitmap( fAllocator, 6, 3, BitmapSource::kMask, 1 );
		// The factory call takes no filter argument, so the kNearest expected below depends on
		// this setting, which has to be made before the call.
		bitmap->SetMagFilter( 1 );
		std::unique_ptr< TextureResourceBitmap > resource( TextureResourceBitmap::CreatePlatformBitmap( *fRegistry,
			bitmap, suffixed ) );
		EXPECT_EQ( bitmap, resource->GetBitmap() );
		Texture* texture = resource->GetTexture();
		EXPECT_EQ( suffixed, texture->IsScaled() );
		EXPECT_EQ( 6u, texture->GetWidth() );
		// A mask bitmap is expected to become a luminance texture.
		EXPECT_EQ( Texture::kLuminance, texture->GetFormat() );
		EXPECT_EQ( Texture::kNearest, texture->GetFilter() );
		// Equal addresses show that the texture exposes the bitmap's own pixels instead of a copy.
		EXPECT_EQ( bitmap->GetBits( nullptr ), (const void*)texture->GetData() );
	}
}

TEST_F( RegistryTest, CameraTextureResource )
{
	std::unique_ptr< TextureResourceBitmap > video( TextureResourceBitmap::CreateVideo( *fRegistry ) );
	ASSERT_NE( nullptr, dynamic_cast< VideoTexture* >( video->GetTexture() ) );
	EXPECT_EQ( nullptr, video->GetBitmap() );
	// The factory is given no size, so 100 is the width the resource reports before the test
	// supplies anything.
	EXPECT_EQ( 100u, video->GetWidth() );
}
