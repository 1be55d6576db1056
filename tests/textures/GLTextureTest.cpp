// Image files through the registry onto the GPU: a loaded image is preloaded by the GL
// renderer and its texels, read back through a frame buffer, are the file's pixels.
#include "TextureTestSupport.h"

#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "platform/host/gl/Rtt_HostGLContext.h"
#include "renderer/Rtt_FrameBufferObject.h"
#include "renderer/Rtt_GLFrameBufferObject.h"
#include "renderer/Rtt_GLRenderer.h"

#include <memory>
#include <vector>

using namespace Rtt;
using namespace TextureTest;

namespace
{

HostGLContext& Context()
{
	static HostGLContext* sContext = []()
	{
		HostGLContext* context = new HostGLContext;
		context->Create( 64, 64 );
		return context;
	}();
	return *sContext;
}

class GLRegistryTest : public RegistryTest
{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE( Context().IsValid() ) << Context().GetErrorMessage();
			ASSERT_TRUE( Context().MakeCurrent() );
			RegistryTest::SetUp();
			fGL.reset( new GLRenderer( nullptr ) );
			fGL->Initialize();
		}

		void TearDown() override
		{
			// Textures, then the renderer that destroys their GL twins.
			fRegistry.reset();
			if ( fHost ) { fHost->DeleteReleased(); }
			fGL.reset();
			RegistryTest::TearDown();
		}

		// The first row of a texture (width pixels of RGBA), read through a frame buffer.
		std::vector< uint8_t > FirstRow( Texture& texture, int width )
		{
			std::unique_ptr< FrameBufferObject > fbo( new FrameBufferObject( nullptr, &texture ) );
			fGL->QueueCreate( fbo.get() );
			fGL->Swap();
			GLFrameBufferObject* glFbo = static_cast< GLFrameBufferObject* >( fbo->GetGPUResource() );
			EXPECT_EQ( GLenum( GL_FRAMEBUFFER_COMPLETE ), glFbo->GetStatus() );
			std::vector< uint8_t > row( (size_t)width * 4, 0xEE );
			glFbo->Bind( false );
			glReadPixels( 0, 0, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data() );
			glBindFramebuffer( GL_FRAMEBUFFER, 0 );
			fbo.reset();
			fGL->Swap();
			return row;
		}

		std::unique_ptr< GLRenderer > fGL;
};

} // namespace

TEST_F( GLRegistryTest, PreloadedImageReachesTheGPUWithItsPixels )
{
	WritePng( ResourcePath( "row.png" ), 5, 3 );
	fHost->defaults.preloadTextures = true;
	TextureRegistry::Resource image = fRegistry->FindOrLoad( nullptr, "row.png", MPlatform::kResourceDir, 0, false );
	ASSERT_TRUE( image.NotNull() );

	fRegistry->Preload( *fGL );
	fGL->Swap();
	ASSERT_NE( nullptr, image->GetTexture()->GetGPUResource() );
	EXPECT_NE( 0u, image->GetTexture()->GetGPUResource()->GetHandle() );

	const std::vector< uint8_t > row = FirstRow( *image->GetTexture(), 5 );
	for ( int x = 0; x < 5; x++ )
	{
		EXPECT_EQ( ( std::vector< uint8_t >{ (uint8_t)x, (uint8_t)x, (uint8_t)x, 255 } ),
			std::vector< uint8_t >( row.begin() + x * 4, row.begin() + x * 4 + 4 ) ) << x;
	}
}

TEST_F( GLRegistryTest, ImageReleasedBeforeItsUploadIsStillUploadedFromIntactPixels )
{
	WritePng( ResourcePath( "early.png" ), 4, 2 );
	fHost->defaults.preloadTextures = true;
	TextureRegistry::Resource image = fRegistry->FindOrLoad( nullptr, "early.png", MPlatform::kResourceDir, 0, false );
	ASSERT_TRUE( image.NotNull() );
	Texture* texture = image->GetTexture();
	fRegistry->Preload( *fGL );

	// The last user lets go between the preload and the frame swap that uploads it.
	image.Reset();
	ASSERT_EQ( 1u, fHost->released.size() );
	fGL->Swap();
	ASSERT_NE( nullptr, texture->GetGPUResource() );
	const std::vector< uint8_t > row = FirstRow( *texture, 4 );
	EXPECT_EQ( 3, row[3 * 4] );

	// The deferred release then deletes it, and its GL twin goes at the next swap.
	fHost->DeleteReleased();
	EXPECT_EQ( 1u, fGL->GetDestroyQueueSize() );
	fGL->Swap();
	EXPECT_EQ( 0u, fGL->GetDestroyQueueSize() );
}
