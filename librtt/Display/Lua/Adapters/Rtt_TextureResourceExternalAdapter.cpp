/*
 * Connects textures whose pixels come from a plug-in to Lua. The exported push function checks the
 * plug-in's callback structure, registers a resource under a generated name and pushes its proxy.
 * Reads on that proxy then try the keys known here, the base adapter and finally the plug-in's own
 * callback. Another exported function gives the plug-in back its user data from the texture at
 * stack index 1.
 */
#include "Display/Lua/Adapters/Rtt_TextureResourceExternalAdapter.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"
#include "Display/Rtt_Display.h"
#include "Display/Texture/Rtt_ExternalBitmapSource.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResourceExternal.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <cstdio>

namespace Rtt
{

namespace
{

const char* kKeys[] = { "width", "height", "invalidate" };
enum { kWidth = 0, kHeight, kInvalidate };

Display*
DisplayOf( lua_State* L )
{
	// A null state or a state without a runtime gives null, so callers must test the result.
	Runtime* runtime = L ? LuaContext::GetRuntime( L ) : nullptr;
	return runtime ? static_cast< Display* >( runtime->GetDisplay() ) : nullptr;
}

} // namespace

const TextureResourceExternalAdapter&
TextureResourceExternalAdapter::Constant()
{
	static const TextureResourceExternalAdapter sAdapter;
	return sAdapter;
}

const PerfectKeyHash&
TextureResourceExternalAdapter::GetHash( lua_State* ) const
{
	static const PerfectKeyHash sHash( nullptr, kKeys, (U32)( sizeof( kKeys ) / sizeof( kKeys[0] ) ), 1, 1 );
	return sHash;
}

TextureResourceExternal*
TextureResourceExternalAdapter::ExternalAt( lua_State* L, int index )
{
	LuaUserdataProxy* proxy = LuaUserdataProxy::ToProxy( L, index );
	// The adapter is a single shared instance, so its address tells external textures from other
	// userdata. The cast below relies on this test, which raises no error, unlike ResourceAt.
	if ( ! proxy || proxy->GetAdapter() != &Constant() ) { return nullptr; }
	return static_cast< TextureResourceExternal* >( ResourceOf( *proxy ) );
}

int
TextureResourceExternalAdapter::ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const
{
	TextureResourceExternal* resource = static_cast< TextureResourceExternal* >( ResourceOf( proxy ) );
	if ( ! resource || ! key ) { return 0; }
	switch ( TextureResourceExternalAdapter::GetHash( L ).Lookup( key ) )
	{
		case kWidth:
			lua_pushnumber( L, resource->GetSource().Width() );
			return 1;
		case kHeight:
			lua_pushnumber( L, resource->GetSource().Height() );
			return 1;
		case kInvalidate:
			Lua::PushCachedCFunction( L, &Invalidate );
			return 1;
		default:
			break;
	}
	const int count = TextureResourceAdapter::ValueForKey( proxy, L, key );
	// The plug-in is asked last, so it cannot replace width, height, invalidate or a key that the
	// base adapter answers.
	if ( count > 0 ) { return count; }
	const ExternalBitmapSource& source = resource->GetSource();
	LumoraExternalGetField getField = source.GetCallbacks().getField;
	// This callback is optional, unlike the three that LumoraExternalPushTexture insists on.
	if ( ! getField ) { return 0; }
	const int top = lua_gettop( L );
	// The reported count is compared with the real growth of the stack: if the callback says 2 but
	// has pushed 1 value, the key answers nothing.
	const int pushed = getField( L, key, source.GetUserData() );
	// Only what the plug-in really left on the stack is answered.
	return ( pushed > 0 && lua_gettop( L ) - top >= pushed ) ? pushed : 0;
}

// texture:invalidate(): the display redraws and the pixels are asked for again.
int
TextureResourceExternalAdapter::Invalidate( lua_State* L )
{
	TextureResourceExternal* resource = static_cast< TextureResourceExternal* >(
		ResourceAt< TextureResourceExternalAdapter >( L, 1, "TextureResourceExternal" ) );
	if ( ! resource ) { return 0; }
	// The display may be missing; the pixels are invalidated in either case.
	if ( Display* display = DisplayOf( L ) ) { display->Invalidate(); }
	resource->InvalidatePixels();
	return 0;
}

} // namespace Rtt

// The exported functions live beside the adapter, which the userdata library registers, so
// that the executable always carries them.

int
LumoraExternalPushTexture( lua_State* L, const LumoraExternalTextureSource* source, void* userData )
{
	if ( ! L ) { return 0; }
	// The size field must equal the size compiled in here, which catches a plug-in built with a
	// structure of another size before its callbacks are read.
	if ( ! source || sizeof( LumoraExternalTextureSource ) != source->size )
	{
		LumoraLuaError( L, "TextureResourceExternal - invalid binary version for callback structure; size value isn't valid" );
		return 0;
	}
	if ( ! source->requestBitmap || ! source->width || ! source->height )
	{
		LumoraLuaError( L, "TextureResourceExternal - bitmap, width and height callbacks are required" );
		return 0;
	}
	Rtt::Display* display = Rtt::DisplayOf( L );
	if ( ! display ) { return 0; }

	// Shared by all displays in the process, so successive calls get different numbers.
	static unsigned sNextId = 1;
	char name[30];
	// The fixed text has 15 characters and a 32-bit number at most 10 digits, so with the
	// terminator 26 of the 30 bytes are used.
	snprintf( name, sizeof( name ), "lumora://exTex_%u", sNextId++ );

	Rtt::TextureRegistry& registry = display->GetTextureRegistry();
	Rtt::TextureRegistry::Resource resource = registry.FindByName( name );
	if ( resource.IsNull() )
	{
		resource = Rtt::TextureRegistry::Resource(
			Rtt::TextureResourceExternal::Create( registry, name, *source, userData ) );
		registry.Insert( name, resource );
		registry.QueueTeardown( name );
	}
	registry.Retain( resource );
	// Nothing has been pushed when 0 is returned, so the plug-in must look at the result before it
	// uses the stack top.
	if ( resource.IsNull() || ! resource->GetTexture() ) { return 0; }
	resource->PushProxy( L );
	return 1;
}

void*
LumoraExternalGetUserData( lua_State* L )
{
	// Any other value at index 1, or a null state, gives null instead of an error.
	Rtt::TextureResourceExternal* resource = L ? Rtt::TextureResourceExternalAdapter::ExternalAt( L, 1 ) : nullptr;
	return resource ? resource->GetSource().GetUserData() : nullptr;
}

int
LumoraExternalFormatBPP( int format )
{
	// Bytes for each pixel: format 1 gives 1, format 2 gives 3, and any other value, known or not,
	// gives 4.
	return 1 == format ? 1 : ( 2 == format ? 3 : 4 );
}
