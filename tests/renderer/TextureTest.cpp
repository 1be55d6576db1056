// Textures: formats and sizes, the GL upload rules (alignment, full or partial upload,
// refused and converted formats), sampling modes and frame buffers.
#include "RenderTestSupport.h"

#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_GLFrameBufferObject.h"
#include "renderer/Rtt_GLRenderer.h"
#include "renderer/Rtt_GLTexture.h"
#include "renderer/Rtt_TextureBitmap.h"
#include "renderer/Rtt_TextureVolatile.h"
#include "renderer/Rtt_VideoTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Rtt;

namespace
{

typedef RenderTest::PixelTexture TestTexture;

// What the upload entry points were called with.
struct UploadLog
{
	std::vector<GLint> alignments;
	int texImageCalls = 0;
	int texSubImageCalls = 0;
	const void* lastData = nullptr;
	GLenum lastFormat = 0;
};
// A global, because the GL entry points are plain function pointers with no room for a context
// argument. SetUp resets it for each test.
UploadLog gUploads;

// Logs the unpack alignment alone, in call order, but forwards each setting so that the real
// upload still reads its rows correctly.
void GL_APIENTRY RecordPixelStore( GLenum pname, GLint param )
{
	if ( GL_UNPACK_ALIGNMENT == pname )
	{
		gUploads.alignments.push_back( param );
	}
	glPixelStorei( pname, param );
}

// Forwards to GL after logging, so tests can check both the call and the resulting texture. The
// logged format is that of the source pixels, not the internal format.
void GL_APIENTRY RecordTexImage( GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
	GLint border, GLenum format, GLenum type, const void* pixels )
{
	++gUploads.texImageCalls;
	gUploads.lastData = pixels;
	gUploads.lastFormat = format;
	glTexImage2D( target, level, internalformat, width, height, border, format, type, pixels );
}

// Leaves lastFormat as it was: after a partial upload it still holds the format of the last full
// one.
void GL_APIENTRY RecordTexSubImage( GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
	GLenum format, GLenum type, const void* pixels )
{
	++gUploads.texSubImageCalls;
	gUploads.lastData = pixels;
	glTexSubImage2D( target, level, x, y, width, height, format, type, pixels );
}

class GLTextureTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			REQUIRE_GL();
			// The log is cleared and the recorders installed before the renderer exists, so an
			// upload made during Initialize would count in the tests' totals too.
			gUploads = UploadLog();
			GL().PixelStorei = &RecordPixelStore;
			GL().TexImage2D = &RecordTexImage;
			GL().TexSubImage2D = &RecordTexSubImage;
			fRenderer.reset( new GLRenderer( nullptr ) );
			fRenderer->Initialize();
		}

		void TearDown() override
		{
			fResources.clear(); // before the renderer, which destroys their twins
			if ( fRenderer )
			{
				// Runs while the renderer still exists, to give it a chance to deal with the twins
				// of the resources just cleared. The null check covers a SetUp that ended before
				// creating it.
				fRenderer->Swap();
			}
			fRenderer.reset();
		}

		// Creates the texture's GL twin now.
		void Upload( Texture& texture )
		{
			// Queueing alone creates nothing; the twin is made when Swap works off the queue.
			fRenderer->QueueCreate( &texture );
			fRenderer->Swap();
		}

		// The first pixels of a texture, read back through a frame buffer.
		std::vector<uint8_t> ReadBack( Texture& texture, int pixels )
		{
			// The texture must already have its GL twin, or the frame buffer has nothing to
			// attach. The frame buffer goes into fResources and so lives until TearDown.
			FrameBufferObject* fbo = new FrameBufferObject( nullptr, &texture );
			fResources.emplace_back( fbo );
			fRenderer->QueueCreate( fbo );
			fRenderer->Swap();
			GLFrameBufferObject* glFbo = static_cast<GLFrameBufferObject*>( fbo->GetGPUResource() );
			EXPECT_EQ( GLenum( GL_FRAMEBUFFER_COMPLETE ), glFbo->GetStatus() );
			// Four bytes per pixel, to match GL_RGBA with unsigned bytes. The 0xEE filler differs
			// from the values the tests expect, so a read that wrote nothing shows up. One row is
			// read, so pixels should not exceed the texture's width.
			std::vector<uint8_t> out( size_t( pixels ) * 4, 0xEE );
			glFbo->Bind( false );
			glReadPixels( 0, 0, pixels, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data() );
			glBindFramebuffer( GL_FRAMEBUFFER, 0 );
			return out;
		}

		// Declared first and therefore destroyed last, after the renderer and the resources.
		RenderTest::GLTableGuard fGuard;
		std::unique_ptr<GLRenderer> fRenderer;
		std::vector<std::unique_ptr<CPUResource>> fResources;
};

} // anonymous namespace

TEST( TextureTest, FormatsAndSizes )
{
	// Codes 1 to 6 have a size and can be uploaded. The others tried here, 0, 7 and 99, fall back
	// to zero bytes and GL_ALPHA.
	const struct { int format; uint32_t bytes; GLenum gl; bool uploadable; } cases[] =
	{
		{ 0, 0, GL_ALPHA, false }, { 1, 1, GL_LUMINANCE, true }, { 2, 3, GL_RGB, true }, { 3, 4, GL_RGBA, true },
		{ 4, 4, GL_RGBA, true }, { 5, 4, GL_RGBA, true }, { 6, 4, GL_RGBA, true }, { 7, 0, GL_ALPHA, false },
		{ 99, 0, GL_ALPHA, false },
	};
	for ( const auto& c : cases )
	{
		EXPECT_EQ( c.bytes, Texture::BytesPerPixel( c.format ) ) << c.format;
		EXPECT_EQ( c.gl, GLTexture::GLFormatForFormat( c.format ) ) << c.format;
		EXPECT_EQ( c.uploadable, GLTexture::IsUploadableFormat( c.format ) ) << c.format;
		TextureBitmap bitmap( nullptr, 3, 2, Texture::Format( c.format ), Texture::kLinear );
		// 3 x 2 is 6 pixels with no row padding: RGB takes 18 bytes, where rows padded to four
		// bytes would take 24.
		EXPECT_EQ( 6 * c.bytes, bitmap.GetSizeInBytes() ) << c.format;
		EXPECT_EQ( c.bytes != 0, bitmap.GetData() != nullptr ) << "a format without bytes has no storage: " << c.format;
	}
}

TEST( TextureTest, HugeSizesDoNotWrap )
{
	// 70000 x 70000 x 4 is 19,600,000,000, which 32 bits would wrap to a believable 2,420,130,816.
	// The size must be 0 instead, and no storage may be allocated.
	TextureBitmap bitmap( nullptr, 70000, 70000, Texture::kRGBA, Texture::kLinear );
	EXPECT_EQ( 0u, bitmap.GetSizeInBytes() );
	EXPECT_EQ( nullptr, bitmap.GetData() );
}

TEST( TextureTest, BitmapKeepsItsPixelsAndDefaults )
{
	TextureBitmap bitmap( nullptr, 2, 2, Texture::kLuminance, Texture::kNearest );
	ASSERT_NE( nullptr, bitmap.WriteAccess() );
	bitmap.WriteAccess()[3] = 7;
	// ReleaseData leaves a bitmap's pixels in place, so the 7 written to the last of the four
	// one-byte pixels is still there. Deallocate, further down, is what drops the storage.
	bitmap.ReleaseData();
	ASSERT_NE( nullptr, bitmap.GetData() );
	EXPECT_EQ( 7, bitmap.GetData()[3] );
	EXPECT_EQ( Texture::kClampToEdge, bitmap.GetWrapX() );
	EXPECT_EQ( 4, bitmap.GetByteAlignment() );
	EXPECT_EQ( CPUResource::kTexture, bitmap.GetType() );
	EXPECT_FALSE( bitmap.IsScaled() );
	bitmap.SetScaled( true );
	EXPECT_TRUE( bitmap.IsScaled() );
	bitmap.SetFilter( Texture::kLinear ); // ignored by bitmaps
	EXPECT_EQ( Texture::kNearest, bitmap.GetFilter() );
	bitmap.Deallocate();
	EXPECT_EQ( nullptr, bitmap.GetData() );
	bitmap.Allocate();
	EXPECT_NE( nullptr, bitmap.GetData() );
}

TEST( TextureTest, VolatileAndVideoTextures )
{
	// The two wrap modes differ so that swapping X and Y would be noticed. No pixels exist on the
	// CPU side.
	TextureVolatile target( nullptr, 8, 4, Texture::kRGBA, Texture::kLinear, Texture::kRepeat, Texture::kMirroredRepeat );
	EXPECT_EQ( nullptr, target.GetData() );
	EXPECT_EQ( Texture::kRepeat, target.GetWrapX() );
	EXPECT_EQ( Texture::kMirroredRepeat, target.GetWrapY() );
	target.SetFilter( Texture::kNearest );
	target.SetWrapY( Texture::kClampToEdge );
	EXPECT_EQ( Texture::kNearest, target.GetFilter() );
	EXPECT_EQ( Texture::kClampToEdge, target.GetWrapY() );

	VideoTexture video( nullptr );
	// The source number is stored as given, and the size stays 100 x 100 for each one tried.
	for ( int source : { 0, 1, 7 } )
	{
		video.SetSource( source );
		EXPECT_EQ( source, video.GetSource() );
		EXPECT_EQ( 100u, video.GetWidth() );
		EXPECT_EQ( 100u, video.GetHeight() );
	}
	EXPECT_EQ( Texture::kLuminance, video.GetFormat() );
	EXPECT_EQ( Texture::kLinear, video.GetFilter() );
	EXPECT_EQ( CPUResource::kVideoTexture, video.GetType() );
}

TEST( TextureTest, UnpackAlignment )
{
	// The expected value is the largest of 8, 4, 2 and 1 that divides the row's byte count: 16
	// bytes give 8, 6 give 2, 9 give 1. An empty row divides by anything and gives 8. Too large a
	// value would make GL skip bytes between tightly packed rows.
	const struct { uint32_t width; GLenum format; GLint alignment; } cases[] =
	{
		{ 3, GL_RGB, 1 },      // 9 bytes
		{ 2, GL_RGB, 2 },      // 6 bytes
		{ 2, GL_RGBA, 8 },     // 8 bytes
		{ 1, GL_RGBA, 4 },
		{ 4, GL_LUMINANCE, 4 },
		{ 6, GL_ALPHA, 2 },
		{ 16, GL_LUMINANCE, 8 },
		{ 0, GL_RGB, 8 },
	};
	for ( const auto& c : cases )
	{
		EXPECT_EQ( c.alignment, GLTexture::CalculateOptimalAlignment( c.width, c.format ) ) << c.width << " " << c.format;
	}
}

TEST_F( GLTextureTest, UploadUsesTheRowAlignment )
{
	const struct { uint32_t width; Texture::Format format; GLint alignment; } cases[] =
	{
		{ 3, Texture::kRGB, 1 }, { 2, Texture::kRGB, 2 }, { 2, Texture::kRGBA, 8 },
	};
	for ( const auto& c : cases )
	{
		TextureBitmap bitmap( nullptr, c.width, 1, c.format, Texture::kNearest );
		// Cleared for each case, so the size check below means exactly one alignment call per
		// upload.
		gUploads.alignments.clear();
		Upload( bitmap );
		ASSERT_EQ( 1u, gUploads.alignments.size() );
		EXPECT_EQ( c.alignment, gUploads.alignments[0] ) << c.width;
		// The bitmap's own pointer reaches GL, so these formats are uploaded without a converted
		// copy.
		EXPECT_EQ( bitmap.GetData(), gUploads.lastData );
	}
}

TEST_F( GLTextureTest, SameSizeReuploadsInPlaceAndAResizeReallocates )
{
	TestTexture texture( 2, 2, Texture::kRGBA, std::vector<uint8_t>( 16, 0x40 ) );
	Upload( texture );
	EXPECT_EQ( 1, gUploads.texImageCalls );
	EXPECT_EQ( 0, gUploads.texSubImageCalls );
	EXPECT_EQ( 1, texture.fReleases );

	// Invalidate marks the pixels as changed and Swap sends them. With the size unchanged the
	// existing GL storage is refilled through TexSubImage2D.
	texture.Invalidate();
	fRenderer->Swap();
	EXPECT_EQ( 1, gUploads.texImageCalls );
	EXPECT_EQ( 1, gUploads.texSubImageCalls );

	// Width and pixels have to change together before the Swap: 4 x 2 x 4 is 32 bytes. The 2 x 2
	// storage cannot hold them, so a second TexImage2D is expected. Three uploads so far also mean
	// three releases of the pixels.
	texture.fWidth = 4;
	texture.fPixels.assign( 32, 0x80 );
	texture.Invalidate();
	fRenderer->Swap();
	EXPECT_EQ( 2, gUploads.texImageCalls );
	EXPECT_EQ( 1, gUploads.texSubImageCalls );
	EXPECT_EQ( 3, texture.fReleases );

	// Byte 15 is the alpha of the fourth pixel, which lies beyond the old width of 2 and so proves
	// that the storage grew.
	const std::vector<uint8_t> pixels = ReadBack( texture, 4 );
	EXPECT_EQ( 0x80, pixels[0] );
	EXPECT_EQ( 0x80, pixels[15] );
}

TEST_F( GLTextureTest, FourByteLayoutsAreConvertedToRGBA )
{
	// Each entry is the same colour, 10, 20, 30 with alpha 255, in its format's byte order; kARGB
	// puts the 255 first. The four values differ, so any misplaced channel fails the comparison.
	const struct { Texture::Format format; std::vector<uint8_t> pixel; } cases[] =
	{
		{ Texture::kRGBA, { 10, 20, 30, 255 } },
		{ Texture::kARGB, { 255, 10, 20, 30 } },
		{ Texture::kRGBA8888, { 10, 20, 30, 255 } },
		{ Texture::kBGRA, { 30, 20, 10, 255 } },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( int( c.format ) );
		// Kept in fResources because the frame buffer that ReadBack builds on it also lives until
		// TearDown.
		TestTexture* texture = new TestTexture( 1, 1, c.format, c.pixel );
		fResources.emplace_back( texture );
		Upload( *texture );
		EXPECT_EQ( GLenum( GL_RGBA ), gUploads.lastFormat );
		const std::vector<uint8_t> pixels = ReadBack( *texture, 1 );
		EXPECT_EQ( ( std::vector<uint8_t>{ 10, 20, 30, 255 } ), pixels );
	}
}

TEST_F( GLTextureTest, FormatsWithoutUploadAreRefused )
{
	for ( Texture::Format format : { Texture::kUndefined, Texture::Format( 7 ) } )
	{
		// A new capture for each format, so that the first format's message cannot satisfy the
		// check for the second.
		RenderTest::LogCapture log;
		TestTexture texture( 2, 2, format, std::vector<uint8_t>( 4, 0xFF ) );
		// Any non-null pointer will do here: finding null afterwards proves that TexImage2D was
		// called, and without pixels.
		gUploads.lastData = &gUploads;
		Upload( texture );
		EXPECT_EQ( nullptr, gUploads.lastData ) << "no pixels read for format " << int( format );
		EXPECT_TRUE( log.Contains( "cannot be uploaded" ) );
		ASSERT_NE( nullptr, texture.GetGPUResource() );
		EXPECT_NE( 0u, static_cast<GLTexture*>( texture.GetGPUResource() )->GetName() ) << "the texture still exists";
		// The texture is a local of the loop body, so its twin is given up before it goes out of
		// scope.
		texture.ReleaseGPUResource();
	}
}

TEST_F( GLTextureTest, VolatileFilterChangeReachesGLAtTheNextSwap )
{
	TextureVolatile texture( nullptr, 4, 4, Texture::kRGBA, Texture::kLinear, Texture::kRepeat, Texture::kClampToEdge );
	Upload( texture );
	const GLuint name = static_cast<GLTexture*>( texture.GetGPUResource() )->GetName();
	// Asks GL itself instead of the texture object, and binds by name each time because a Swap may
	// leave another binding.
	auto parameter = [&]( GLenum pname )
	{
		GLint value = 0;
		glBindTexture( GL_TEXTURE_2D, name );
		glGetTexParameteriv( GL_TEXTURE_2D, pname, &value );
		return value;
	};
	EXPECT_EQ( GL_LINEAR, parameter( GL_TEXTURE_MIN_FILTER ) );
	EXPECT_EQ( GL_REPEAT, parameter( GL_TEXTURE_WRAP_S ) );
	EXPECT_EQ( 1, gUploads.texImageCalls );
	EXPECT_EQ( nullptr, gUploads.lastData ) << "volatile textures are allocated empty";

	// The setters change the texture object at once, but GL keeps the old sampling state until the
	// Swap. The one filter value then drives both the minifying and the magnifying filter.
	texture.SetFilter( Texture::kNearest );
	texture.SetWrapY( Texture::kMirroredRepeat );
	EXPECT_EQ( GL_LINEAR, parameter( GL_TEXTURE_MIN_FILTER ) ) << "not before the swap";
	fRenderer->Swap();
	EXPECT_EQ( GL_NEAREST, parameter( GL_TEXTURE_MIN_FILTER ) );
	EXPECT_EQ( GL_NEAREST, parameter( GL_TEXTURE_MAG_FILTER ) );
	EXPECT_EQ( GL_MIRRORED_REPEAT, parameter( GL_TEXTURE_WRAP_T ) );
	EXPECT_EQ( 1, gUploads.texImageCalls ) << "no pixels: no new upload";
}

TEST_F( GLTextureTest, FrameBufferAttachesItsTexture )
{
	TextureVolatile* texture = new TextureVolatile( nullptr, 8, 8, Texture::kRGBA, Texture::kNearest,
		Texture::kClampToEdge, Texture::kClampToEdge );
	fResources.emplace_back( texture );
	FrameBufferObject* fbo = new FrameBufferObject( nullptr, texture );
	fResources.emplace_back( fbo );
	fRenderer->QueueCreate( texture ); // the texture's twin is created first
	fRenderer->QueueCreate( fbo );
	fRenderer->Swap();

	GLFrameBufferObject* glFbo = static_cast<GLFrameBufferObject*>( fbo->GetGPUResource() );
	ASSERT_NE( nullptr, glFbo );
	EXPECT_NE( 0u, glFbo->GetName() );
	EXPECT_EQ( GLenum( GL_FRAMEBUFFER_COMPLETE ), glFbo->GetStatus() );
	EXPECT_EQ( static_cast<GLTexture*>( texture->GetGPUResource() )->GetName(), glFbo->GetTextureName() );
	// Starts at -1 so that the expected 0 can only come from GL.
	GLint bound = -1;
	glGetIntegerv( GL_FRAMEBUFFER_BINDING, &bound );
	EXPECT_EQ( 0, bound ) << "creation leaves the previous binding";

	// Starts as true so that the false below shows the call wrote to it. A null pointer is
	// accepted as well.
	bool scaled = true;
	EXPECT_FALSE( GLFrameBufferObject::HasFramebufferBlit( &scaled ) );
	EXPECT_FALSE( scaled );
	EXPECT_FALSE( GLFrameBufferObject::HasFramebufferBlit( nullptr ) );
}

TEST_F( GLTextureTest, FrameBufferWithoutATextureOnTheGPUReportsIt )
{
	RenderTest::LogCapture log;
	// This texture is never queued, so it has no twin when the frame buffer is created. The frame
	// buffer still gets its own GPU object, which reports an incomplete status.
	TextureVolatile texture( nullptr, 8, 8, Texture::kRGBA, Texture::kNearest, Texture::kClampToEdge, Texture::kClampToEdge );
	FrameBufferObject fbo( nullptr, &texture );
	fRenderer->QueueCreate( &fbo );
	fRenderer->Swap();
	EXPECT_TRUE( log.Contains( "has no texture on the GPU" ) );
	EXPECT_NE( GLenum( GL_FRAMEBUFFER_COMPLETE ), static_cast<GLFrameBufferObject*>( fbo.GetGPUResource() )->GetStatus() );
	fbo.ReleaseGPUResource();
}
