/*
 * Wraps a plug-in's pixel callbacks in a bitmap source, a texture that reads from it and a
 * resource over both. The texture owns the source, since it can outlive the resource. Teardown
 * finalizes the source without deleting it, so the texture still has a valid object to refer to.
 */
#include "Display/Texture/Rtt_TextureResourceExternal.h"

#include "Display/Texture/Rtt_BitmapSourceTexture.h"
#include "Display/Texture/Rtt_ExternalBitmapSource.h"
#include "Display/Texture/Rtt_TextureRegistry.h"

namespace Rtt
{

namespace
{

// The texture deletes its bitmap: it may outlive the resource until the deferred release.
class ExternalTexture : public BitmapSourceTexture
{
	public:
		ExternalTexture( Rtt_Allocator* allocator, ExternalBitmapSource* source )
		:	BitmapSourceTexture( allocator, *source ),
			fOwned( source )
		{
		}

		~ExternalTexture() override { delete fOwned; }

	private:
		ExternalBitmapSource* fOwned;
};

} // namespace

TextureResourceExternal*
TextureResourceExternal::Create( TextureRegistry& registry, const char* name,
	const LumoraExternalTextureSource& callbacks, void* userData )
{
	ExternalBitmapSource* source = new ExternalBitmapSource( callbacks, userData );
	const MTextureRegistryHost::TextureDefaults defaults = registry.GetHost().GetTextureDefaults();
	// The host's default filters and wraps are put on the source before the texture is built over
	// it.
	source->SetMagFilter( defaults.magFilter );
	source->SetMinFilter( defaults.minFilter );
	source->SetWrapX( defaults.wrapX );
	source->SetWrapY( defaults.wrapY );

	Rtt_Allocator* allocator = registry.GetAllocator();
	Texture* texture = new ExternalTexture( allocator, source );
	texture->SetScaled( defaults.externalTextureRetina );
	TextureResourceExternal* resource = new TextureResourceExternal( registry, texture, *source );
	// Keeps the base destructor from deleting the source, which ExternalTexture deletes itself.
	resource->HandBitmapToTexture();
	return resource;
}

// The fSource reference stays valid for the resource's whole life: the texture that deletes the
// source is let go only in the base destructor.
TextureResourceExternal::TextureResourceExternal( TextureRegistry& registry, Texture* texture,
	ExternalBitmapSource& source )
:	Super( registry, texture, &source, kExternal ),
	fSource( source )
{
}

TextureResourceExternal::~TextureResourceExternal()
{
	// The base part, with the name and registry, is still intact here. Taking the name off the
	// list keeps teardown from looking for a resource that has gone.
	if ( GetRegistry() ) { GetRegistry()->UnqueueTeardown( GetName().c_str() ); }
}

void
TextureResourceExternal::Teardown()
{
	fSource.Finalize();
}

void
TextureResourceExternal::InvalidatePixels()
{
	if ( GetTexture() ) { GetTexture()->Invalidate(); }
}

} // namespace Rtt
