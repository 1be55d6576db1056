/*
 * Holds the ownership and Lua handling that texture resources share. A resource enters its
 * registry on construction; its destructor lets go of the proxy, the byte count, the registry
 * entry, the bitmap and the texture, in that order. While the registry exists, proxy and texture
 * are queued for later release; with a null registry they are detached or deleted at once. The
 * adapters sit in one static table shared by the resources.
 */
#include "Display/Texture/Rtt_TextureResource.h"

#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "renderer/Rtt_Texture.h"

namespace Rtt
{

namespace
{

// Slots 0 to 3, one per kind. kAnyKind (4) is the array size, so setting an adapter for 4 is
// ignored and asking for it gives null.
const MUserdataAdapter* sAdapters[TextureResource::kAnyKind] = {};

} // namespace

void
TextureResource::SetAdapterForKind( U32 kind, const MUserdataAdapter* adapter )
{
	if ( kind < kAnyKind ) { sAdapters[kind] = adapter; }
}

const MUserdataAdapter*
TextureResource::AdapterForKind( U32 kind )
{
	return kind < kAnyKind ? sAdapters[kind] : nullptr;
}

TextureResource::TextureResource( TextureRegistry& registry, Texture* texture, BitmapSource* bitmap, U32 kind )
:	fRegistry( &registry ),
	fTexture( texture ),
	fBitmap( bitmap ),
	fName(),
	fProxy( nullptr ),
	fKind( kind ),
	fCountedBytes( 0 ),
	fTextureOwnsBitmap( false )
{
	// Runs before any subclass part is built: a virtual call on the resource from here would reach
	// the base version.
	registry.Adopt( *this );
	if ( fTexture )
	{
		registry.AddTextureBytes( *this );
	}
}

TextureResource::~TextureResource()
{
	ReleaseProxy();
	if ( fRegistry )
	{
		fRegistry->RemoveTextureBytes( *this );
		fRegistry->Forget( *this );
	}

	if ( ! fTextureOwnsBitmap )
	{
		delete fBitmap;
	}
	fBitmap = nullptr;

	if ( fTexture )
	{
		if ( fRegistry )
		{
			fRegistry->QueueRelease( fTexture );
		}
		else
		{
			// The display (and its deferred release) is gone: nothing draws any more.
			delete fTexture;
		}
		fTexture = nullptr;
	}
}

void
TextureResource::Render( Renderer& )
{
}

void
TextureResource::Teardown()
{
}

void
TextureResource::ReleaseLuaSide()
{
}

const MUserdataAdapter*
TextureResource::GetAdapter() const
{
	return AdapterForKind( fKind );
}

void
TextureResource::PushProxy( lua_State* L )
{
	LuaUserdataProxy::PushFor( L, *this, GetAdapter() );
}

void
TextureResource::ReleaseProxy()
{
	if ( LuaUserdataProxy* proxy = fProxy )
	{
		// Cleared first, so the destructor that may follow ReleaseSelf finds null and does not
		// release the proxy twice.
		fProxy = nullptr;
		if ( fRegistry ) { fRegistry->GetHost().QueueReleaseProxy( proxy ); }
		else { proxy->Detach(); }
	}
}

void
TextureResource::ReleaseSelf()
{
	ReleaseProxy();
	if ( fRegistry )
	{
		// The registry may hold the last reference: nothing of this object is used after.
		fRegistry->Release( fName.c_str() );
	}
}

U32
TextureResource::GetWidth() const
{
	if ( fBitmap ) { return fBitmap->Width(); }
	return fTexture ? fTexture->GetWidth() : 0;
}

U32
TextureResource::GetHeight() const
{
	if ( fBitmap ) { return fBitmap->Height(); }
	return fTexture ? fTexture->GetHeight() : 0;
}

} // namespace Rtt
