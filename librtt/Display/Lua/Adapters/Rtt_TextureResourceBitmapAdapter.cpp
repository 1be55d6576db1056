/*
 * Answers Lua reads and writes on image texture objects. A key is looked up in a small hash of the
 * names known here, and one that is not found goes on to the base adapter, as do all writes. Wrap
 * modes are read from the resource's texture at the moment of the call. The method preload
 * re-enters through ResourceAt and queues the texture's name in its registry.
 */
#include "Display/Lua/Adapters/Rtt_TextureResourceBitmapAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Lua/Rtt_Lua.h"
#include "renderer/Rtt_RenderTypes.h"
#include "renderer/Rtt_Texture.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

const char* kKeys[] = { "preload", "wrapX", "wrapY" };
// The values are positions in kKeys, which Lookup gives back, so both lists must change together.
enum { kPreload = 0, kWrapX, kWrapY };

} // namespace

const TextureResourceBitmapAdapter&
TextureResourceBitmapAdapter::Constant()
{
	static const TextureResourceBitmapAdapter sAdapter;
	return sAdapter;
}

const PerfectKeyHash&
TextureResourceBitmapAdapter::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 1, 1 );
	return sHash;
}

int
TextureResourceBitmapAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	const TextureResource* resource = ResourceOf( proxy );
	if ( ! resource ) { return 0; }
	// The qualified call bypasses virtual dispatch, so the index fits these constants even if a
	// derived adapter has its own hash.
	const S32 index = TextureResourceBitmapAdapter::GetHash( L ).Lookup( key );
	if ( kPreload == index )
	{
		Lua::PushCachedCFunction( L, &Preload );
		return 1;
	}
	if ( kWrapX == index || kWrapY == index )
	{
		const Texture* texture = resource->GetTexture();
		// A resource may have no texture yet; the key then answers no value.
		if ( ! texture ) { return 0; }
		const Texture::Wrap wrap = ( kWrapX == index ) ? texture->GetWrapX() : texture->GetWrapY();
		lua_pushstring( L, RenderTypes::StringForTextureWrap( RenderTypes::Convert( wrap ) ) );
		return 1;
	}
	return TextureResourceAdapter::ValueForKey( proxy, L, key );
}

bool
TextureResourceBitmapAdapter::SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const
{
	return TextureResourceAdapter::SetValueForKey( proxy, L, key, valueIndex );
}

// texture:preload(): the texture is made on the GPU before the next frame is drawn.
int
TextureResourceBitmapAdapter::Preload( lua_State* L )
{
	TextureResource* resource = ResourceAt< TextureResourceBitmapAdapter >( L, 1, "TextureResourceBitmap" );
	if ( resource && resource->GetRegistry() ) { resource->GetRegistry()->QueuePreload( resource->GetName().c_str() ); }
	return 0;
}

} // namespace Rtt
