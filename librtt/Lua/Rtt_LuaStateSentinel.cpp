/*
 * Ties a shared atomic flag to the life of a Lua state through a registry userdata that holds a
 * shared_ptr to it. Acquire finds or builds that userdata and hands out copies of the pointer, and
 * the finalizer's store of false reaches them all.
 */
#include "Lua/Rtt_LuaStateSentinel.h"

#include "Lua/Rtt_Lua.h"

#include <lua.hpp>

#include <new>

namespace Rtt
{

namespace
{

const char kSentinelKey[] = "_lumora.stateSentinel";

typedef std::shared_ptr< std::atomic< bool > > MutableFlag;

int
FinalizeSentinel( lua_State* L )
{
	MutableFlag* flag = static_cast< MutableFlag* >( Lua::ToKind( L, 1, kSentinelKey ) );
	if ( flag && *flag )
	{
		( *flag )->store( false, std::memory_order_release );
		flag->~MutableFlag();
		// An empty pointer is put back so that a repeated finalizer call does nothing and Acquire
		// can still read the object.
		new ( flag ) MutableFlag();
	}
	return 0;
}

} // namespace

LuaStateSentinel::Flag
LuaStateSentinel::Acquire( lua_State* L )
{
	if ( ! L ) { return std::make_shared< std::atomic< bool > >( false ); }

	lua_getfield( L, LUA_REGISTRYINDEX, kSentinelKey );
	MutableFlag* flag = static_cast< MutableFlag* >( Lua::ToKind( L, -1, kSentinelKey ) );
	if ( ! flag )
	{
		lua_pop( L, 1 );
		flag = static_cast< MutableFlag* >( Lua::NewUserdata( L, sizeof( MutableFlag ), kSentinelKey ) );
		new ( flag ) MutableFlag( std::make_shared< std::atomic< bool > >( true ) );
		// The metatable is attached only after the pointer is constructed, so the finalizer cannot
		// meet raw memory.
		lua_createtable( L, 0, 1 );
		lua_pushcfunction( L, &FinalizeSentinel );
		lua_setfield( L, -2, "__gc" );
		lua_setmetatable( L, -2 );
		lua_pushvalue( L, -1 );
		lua_setfield( L, LUA_REGISTRYINDEX, kSentinelKey );
	}
	Flag result = *flag;
	lua_pop( L, 1 );
	return result ? result : std::make_shared< std::atomic< bool > >( false );
}

} // namespace Rtt
