/*
 * Exposes a texture resource to Lua as a read-only object with one method, releaseSelf, and lets
 * other code fetch the resource from a Lua stack slot. Reads go from the proxy to the resource and
 * yield nothing once the proxy is detached. Releasing and finalizing are the two ways the link
 * between them ends here.
 */
#include "Display/Lua/Adapters/Rtt_TextureResourceAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Library/Rtt_LuaDirectoryArgument.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Lua/Rtt_Lua.h"
#include "Runtime/Rtt_MPlatform.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

const char* kKeys[] = { "filename", "baseDir", "type", "releaseSelf" };
enum { kFilename = 0, kBaseDir, kType, kReleaseSelf };

// The names are in order of the kind's number: 1 gives "canvas", and 4 or more gives "unknown".
const char*
NameForKind( U32 kind )
{
	static const char* const kNames[] = { "image", "canvas", "capture", "external" };
	return kind < 4 ? kNames[kind] : "unknown";
}

} // namespace

const TextureResourceAdapter&
TextureResourceAdapter::Constant()
{
	static const TextureResourceAdapter sAdapter;
	return sAdapter;
}

TextureResource*
TextureResourceAdapter::TextureAt( lua_State* L, int index )
{
	const LuaUserdataProxy* proxy = LuaUserdataProxy::ToProxy( L, index );
	// The proxy's adapter identifies the kind of object behind it. ResourceOf casts without a
	// check, so this test has to come first; a value that is no texture gives null.
	const bool isTexture = proxy && dynamic_cast< const TextureResourceAdapter* >( proxy->GetAdapter() );
	return isTexture ? ResourceOf( *proxy ) : nullptr;
}

TextureResource*
TextureResourceAdapter::ResourceOf( const LuaUserdataProxy& proxy )
{
	return proxy.IsAttached() ? static_cast< TextureResource* >( proxy.GetObject() ) : nullptr;
}

const PerfectKeyHash&
TextureResourceAdapter::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 1, 1 );
	return sHash;
}

int
TextureResourceAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	const TextureResource* resource = ResourceOf( proxy );
	if ( ! resource ) { return 0; }
	switch ( TextureResourceAdapter::GetHash( L ).Lookup( key ) )
	{
		case kFilename:
			// Lua copies the string, so the script's value outlives the resource.
			lua_pushstring( L, resource->GetName().c_str() );
			return 1;
		case kType:
			lua_pushstring( L, NameForKind( resource->GetKind() ) );
			return 1;
		case kReleaseSelf:
			Lua::PushCachedCFunction( L, &ReleaseSelf );
			return 1;
		case kBaseDir:
			// The answer is the same directory for every texture, whatever its kind.
			LuaDirectoryArgument::Push( L, MPlatform::kVirtualTexturesDir );
			return 1;
		default:
			return 0;
	}
}

bool
TextureResourceAdapter::SetValueForKey( LuaUserdataProxy&, lua_State*, const char*, int ) const
{
	return false;
}

void
TextureResourceAdapter::WillFinalize( LuaUserdataProxy& proxy ) const
{
	if ( TextureResource* resource = ResourceOf( proxy ) ) { resource->DetachProxy(); }
}

// texture:releaseSelf(): the registry lets go of the texture (objects that show it keep it);
// the texture object reads nil from then on, so a second call does nothing.
int
TextureResourceAdapter::ReleaseSelf( lua_State* L )
{
	TextureResource* resource = ResourceAt< TextureResourceAdapter >( L, 1, "TextureResource" );
	if ( resource )
	{
		// The Lua side has to be released first, because the resource may no longer exist after
		// the next call. Nothing may use the pointer after that.
		resource->ReleaseLuaSide();
		resource->ReleaseSelf(); // may delete the resource
	}
	return 0;
}

} // namespace Rtt
