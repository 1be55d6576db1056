/*
 * Creates and destroys named textures that receive screen copies, each with an optional frame
 * buffer to copy into. Create returns an existing entry of that name unchanged, or builds the
 * capture, gives it a weak reference to itself and registers it. No drawing is done here.
 */
#include "Display/Texture/Rtt_TextureResourceCapture.h"

#include "Display/Lua/Adapters/Rtt_TextureResourceCaptureAdapter.h"
#include "Display/Rtt_Display.h"
#include "renderer/Rtt_FrameBufferObject.h"

namespace Rtt
{

TextureRegistry::Resource
TextureResourceCapture::Create( Display& display, const char* name, float width, float height, S32 pixelWidth,
	S32 pixelHeight )
{
	TextureRegistry& registry = display.GetTextureRegistry();
	TextureRegistry::Resource found = registry.FindByName( name );
	if ( found.NotNull() ) { return found; }

	Rtt_Allocator* allocator = registry.GetAllocator();
	Texture* texture = registry.NewTargetTexture( (U32)pixelWidth, (U32)pixelHeight, Texture::kRGB );
	TextureResourceCapture* capture = Rtt_NEW( allocator, TextureResourceCapture( display, texture, width, height,
		pixelWidth, pixelHeight ) );
	TextureRegistry::Resource resource( capture );
	// Set here because a weak reference needs the shared one, which does not exist while the
	// constructor runs. Being weak, it does not keep the capture alive.
	capture->fSelf = resource;
	registry.Insert( name, resource );
	return resource;
}

// Without framebuffer blit support the frame buffer stays null, so users of GetFrameBuffer must
// allow for that.
TextureResourceCapture::TextureResourceCapture( Display& display, Texture* texture, float width, float height,
	S32 pixelWidth, S32 pixelHeight )
:	Super( display.GetTextureRegistry(), texture, nullptr, kCapture ),
	fDisplay( display ),
	fFrameBuffer( display.HasFramebufferBlit( nullptr ) ? new FrameBufferObject( display.GetAllocator(), texture ) : nullptr ),
	fSelf(),
	fWidth( width ),
	fHeight( height ),
	fPixelWidth( pixelWidth ),
	fPixelHeight( pixelHeight )
{
}

TextureResourceCapture::~TextureResourceCapture()
{
	// The renderer may still copy into the frame buffer this frame; without a registry the
	// display is gone and nothing draws any more.
	if ( fFrameBuffer && GetRegistry() ) { fDisplay.QueueRelease( fFrameBuffer ); }
	else { delete fFrameBuffer; }
	fSelf.Reset();
}

const MUserdataAdapter*
TextureResourceCapture::GetAdapter() const
{
	return &TextureResourceCaptureAdapter::Constant();
}

} // namespace Rtt
