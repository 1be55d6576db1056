/*
 * Carries reads, writes and collection of a Lua userdata over to the engine object behind it. A
 * key read or written in Lua reaches the proxy through the metatable, and the proxy passes it to
 * its adapter together with itself. Both object and adapter must be set for that; once either is
 * cleared, reads give nothing and writes are dropped. The registry reference decides how long the
 * userdata lives, and the finalizer ends the proxy.
 */
#include "Display/Lua/Proxies/Rtt_LuaUserdataProxy.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Lua/Adapters/Rtt_MUserdataAdapter.h"
#include "Lua/Rtt_Lua.h"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace Rtt
{

namespace
{

// luaL_ref returns no such value, so it can mark a proxy without a reference.
const int kNoRef = -2;
const size_t kDescriptionFragmentSize = 10240;

} // namespace

const char LuaUserdataProxy::kMetatableName[] = "librtt/Rtt_LuaUserdataProxy";

LuaUserdataProxy::LuaUserdataProxy( void* object )
:	fObject( object ),
	fAdapter( nullptr ),
	fRef( kNoRef )
{
}

LuaUserdataProxy::~LuaUserdataProxy()
{
}

LuaUserdataProxy*
LuaUserdataProxy::New( lua_State* L, void* object )
{
	LuaUserdataProxy* proxy = new LuaUserdataProxy( object );
	Lua::PushUserdata( L, proxy, kMetatableName );
	proxy->fRef = luaL_ref( L, LUA_REGISTRYINDEX );
	return proxy;
}

LuaUserdataProxy*
LuaUserdataProxy::ToProxy( lua_State* L, int index )
{
	return static_cast< LuaUserdataProxy* >( Lua::ToUserdata( L, index, kMetatableName ) );
}

void
LuaUserdataProxy::RaiseKindError( lua_State* L, int index, const char* expected )
{
	luaL_typerror( L, index, expected );
}

void
LuaUserdataProxy::PushNil( lua_State* L )
{
	lua_pushnil( L );
}

void
LuaUserdataProxy::Push( lua_State* L ) const
{
	if ( kNoRef == fRef ) { lua_pushnil( L ); return; }
	lua_rawgeti( L, LUA_REGISTRYINDEX, fRef );
}

void
LuaUserdataProxy::Detach()
{
	// The adapter is told while the object pointer is still set. Clearing both fields afterwards
	// makes a second Detach, such as the one in ReleaseRef, skip the call.
	if ( IsAttached() ) { fAdapter->WillFinalize( *this ); }
	fObject = nullptr;
	fAdapter = nullptr;
}

void
LuaUserdataProxy::ReleaseRef( lua_State* L )
{
	Detach();
	if ( kNoRef != fRef )
	{
		// Without a Lua state the reference is just forgotten.
		if ( L ) { luaL_unref( L, LUA_REGISTRYINDEX, fRef ); }
		fRef = kNoRef;
	}
}

void
LuaUserdataProxy::Initialize( lua_State* L )
{
	static const luaL_Reg kMethods[] =
	{
		{ "__index", &Index },
		{ "__newindex", &NewIndex },
		{ "__gc", &Finalize },
		{ nullptr, nullptr }
	};
	Lua::InitializeMetatable( L, kMetatableName, kMethods );
	// Property descriptions (Lua::PropertyToJSON) read proxies through the same body.
	Lua::SetUserdataIndexBody( &PushValue );
}

int
LuaUserdataProxy::PushValue( lua_State* L, int offset )
{
	LuaUserdataProxy* proxy = ToProxy( L, offset + 1 );
	// The type is tested before lua_tostring, which turns a number into a string in its stack
	// slot: key 1 reaches the adapter as "1".
	const int keyType = lua_type( L, offset + 2 );
	if ( ! proxy || ( LUA_TSTRING != keyType && LUA_TNUMBER != keyType ) ) { return 0; }
	const char* key = lua_tostring( L, offset + 2 );
	if ( ! proxy->IsAttached() || ! key ) { return 0; }

	int n = proxy->fAdapter->ValueForKey( *proxy, L, key );
	if ( n > 0 ) { return n; }
	if ( 0 == strcmp( key, "_properties" ) ) { return PushDescription( L, *proxy ); }
	return 0;
}

int
LuaUserdataProxy::PushDescription( lua_State* L, LuaUserdataProxy& proxy )
{
	const PerfectKeyHash& hash = proxy.fAdapter->GetHash( L );
	const char* const* keys = hash.GetKeys();
	std::string text;
	char* fragment = new char[kDescriptionFragmentSize];
	// Attachment is tested again before each key because the body goes through the adapter
	// pointer.
	for ( U32 i = 0; keys && i < hash.GetKeyCount() && proxy.IsAttached(); i++ )
	{
		const char* key = keys[i];
		if ( ! key || strchr( key, '#' ) ) { continue; }
		int top = lua_gettop( L );
		int n = proxy.fAdapter->ValueForKey( proxy, L, key );
		if ( n > 0 )
		{
			fragment[0] = '\0';
			Lua::PropertyToJSON( L, -1, key, fragment, kDescriptionFragmentSize, 0 );
			// The separator goes in between non-empty fragments: "a", "" and "b" give "a, b".
			if ( ! text.empty() && fragment[0] ) { text += ", "; }
			text += fragment;
		}
		lua_settop( L, top );
	}
	delete[] fragment;
	if ( text.empty() ) { return 0; }
	lua_pushlstring( L, text.data(), text.size() );
	return 1;
}

int
LuaUserdataProxy::Index( lua_State* L )
{
	return PushValue( L, 0 );
}

int
LuaUserdataProxy::NewIndex( lua_State* L )
{
	LuaUserdataProxy* proxy = ToProxy( L, 1 );
	// Unlike a read, a write with a number key is ignored.
	if ( proxy && proxy->IsAttached() && LUA_TSTRING == lua_type( L, 2 ) )
	{
		proxy->fAdapter->SetValueForKey( *proxy, L, lua_tostring( L, 2 ), 3 );
	}
	return 0;
}

int
LuaUserdataProxy::Finalize( lua_State* L )
{
	// A finalizer: another kind's userdata given this metatable is left alone.
	void** box = static_cast< void** >( Lua::FinalizedKind( L, kMetatableName ) );
	LuaUserdataProxy* proxy = box ? static_cast< LuaUserdataProxy* >( *box ) : nullptr;
	if ( ! proxy ) { return 0; }
	if ( proxy->IsAttached() ) { proxy->fAdapter->WillFinalize( *proxy ); }
	proxy->fObject = nullptr;
	proxy->fAdapter = nullptr;
	// A held reference keeps the userdata reachable, so this applies for instance when lua_close
	// finalizes what is left.
	if ( kNoRef != proxy->fRef )
	{
		luaL_unref( L, LUA_REGISTRYINDEX, proxy->fRef );
		proxy->fRef = kNoRef;
	}
	// The userdata may be finalized again only if resurrected; never delete twice.
	*static_cast< void** >( lua_touserdata( L, 1 ) ) = nullptr;
	delete proxy;
	return 0;
}

} // namespace Rtt
