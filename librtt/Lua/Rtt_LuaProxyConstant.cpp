/*
 * Lets Lua read a property table that has no engine object behind it. Push looks for the
 * constant's userdata in a registry cache keyed by address and makes one when there is none. Reads
 * then go from Index to the property table with a shared placeholder object, and Finalize removes
 * the cache entry and deletes the constant.
 */
#include "Lua/Rtt_LuaProxyConstant.h"

#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxyVTable.h"
#include "Lua/Rtt_MLuaProxyable.h"

namespace Rtt
{

const char LuaProxyConstant::kMetatableName[] = "ProxyConstant";

namespace
{

// registry[kCacheKey]: constant address -> its userdata, with weak values.
const char kCacheKey[] = "ProxyConstant.cache";

// The object that constants answer their keys against: it has no proxy.
class NullProxyable : public MLuaProxyable
{
	public:
		void InitProxy( lua_State* ) override {}
		LuaProxy* GetProxy() const override { return nullptr; }
		void ReleaseProxy() override {}
};

const NullProxyable&
NullObject()
{
	static const NullProxyable sObject;
	return sObject;
}

void
PushCache( lua_State* L )
{
	lua_getfield( L, LUA_REGISTRYINDEX, kCacheKey );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		// Weak values let the cache find a live userdata without keeping it from being collected.
		// The table is left on the stack for the caller to remove.
		lua_newtable( L );
		lua_createtable( L, 0, 1 );
		lua_pushstring( L, "v" );
		lua_setfield( L, -2, "__mode" );
		lua_setmetatable( L, -2 );
		lua_pushvalue( L, -1 );
		lua_setfield( L, LUA_REGISTRYINDEX, kCacheKey );
	}
}

// The constant of a "ProxyConstant" userdata, or null for anything else.
LuaProxyConstant*
ToConstant( lua_State* L, int index )
{
	return static_cast< LuaProxyConstant* >( Lua::ToUserdata( L, index, LuaProxyConstant::kMetatableName ) );
}

} // namespace

void
LuaProxyConstant::InitializeMetatable( lua_State* L )
{
	static const luaL_Reg kMethods[] =
	{
		{ "__index", &Index },
		{ "__gc", &Finalize },
		{ nullptr, nullptr }
	};
	Lua::InitializeMetatable( L, kMetatableName, kMethods );
}

LuaProxyConstant*
LuaProxyConstant::Check( lua_State* L, int index )
{
	return static_cast< LuaProxyConstant* >( Lua::CheckUserdata( L, index, kMetatableName ) );
}

int
LuaProxyConstant::Index( lua_State* L )
{
	LuaProxyConstant* constant = ToConstant( L, 1 );
	// Keys that are not strings, numbers included, read as nil.
	if ( ! constant || LUA_TSTRING != lua_type( L, 2 ) ) { return 0; }
	return constant->Delegate().ValueForKey( L, NullObject(), lua_tostring( L, 2 ) );
}

int
LuaProxyConstant::Finalize( lua_State* L )
{
	LuaProxyConstant* constant = ToConstant( L, 1 );
	if ( constant )
	{
		*static_cast< void** >( lua_touserdata( L, 1 ) ) = nullptr;
		// The entry goes before the delete, because the key is a bare address that a later
		// constant may be given.
		PushCache( L );
		lua_pushlightuserdata( L, constant );
		lua_pushnil( L );
		lua_rawset( L, -3 );
		lua_pop( L, 1 );
		delete constant;
	}
	return 0;
}

// Only a reference is kept, so the property table has to outlive the constant.
LuaProxyConstant::LuaProxyConstant( const LuaProxyVTable& delegate )
:	fDelegate( delegate )
{
}

LuaProxyConstant::~LuaProxyConstant()
{
}

void
LuaProxyConstant::Push( lua_State* L )
{
	PushCache( L );
	lua_pushlightuserdata( L, this );
	lua_rawget( L, -2 );
	if ( ! lua_isuserdata( L, -1 ) )
	{
		lua_pop( L, 1 );
		Lua::PushUserdata( L, this, kMetatableName );
		lua_pushlightuserdata( L, this );
		lua_pushvalue( L, -2 );
		// The key and the copied userdata lie above the original, which puts the cache at -4. The
		// original stays as the result.
		lua_rawset( L, -4 );
	}
	lua_remove( L, -2 ); // the cache
}

} // namespace Rtt
