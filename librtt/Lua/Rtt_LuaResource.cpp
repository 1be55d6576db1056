/*
 * Holds a Lua value in the registry under an integer reference and calls it as an event listener.
 * A dispatch pushes the listener, then the event, hands the count pushed to LuaContext::DoCall as
 * the argument count, and passes the call's status back. The handle is asked for a live state
 * before Lua is touched, and a reference of LUA_NOREF means there is nothing to push or release.
 */
#include "Lua/Rtt_LuaResource.h"

#include "Events/Rtt_MEvent.h"
#include "Lua/Rtt_Lua.h"
#include "Runtime/Rtt_Runtime.h"
#include "Runtime/Rtt_RuntimeGuard.h"

namespace Rtt
{

LuaResource::LuaResource( const LuaStateHandle& handle, int index )
:	fHandle( handle ),
	fRef( LUA_NOREF )
{
	lua_State* L = fHandle.Dereference();
	if ( L && LUA_NOREF != index )
	{
		lua_pushvalue( L, index );
		// luaL_ref pops the copy, so the stack ends as it began. A nil value gives LUA_REFNIL,
		// which PushListener turns away.
		fRef = luaL_ref( L, LUA_REGISTRYINDEX );
	}
}

LuaResource::LuaResource( const LuaStateHandle& handle, lua_State* L, int index )
:	fHandle( handle ),
	fRef( LUA_NOREF )
{
	if ( L && fHandle.Dereference() && LUA_NOREF != index )
	{
		lua_pushvalue( L, index );
		fRef = luaL_ref( L, LUA_REGISTRYINDEX );
	}
}

LuaResource::~LuaResource()
{
	lua_State* L = fHandle.Dereference();
	if ( L && LUA_NOREF != fRef )
	{
		luaL_unref( L, LUA_REGISTRYINDEX, fRef );
	}
	fRef = LUA_NOREF;
}

int
LuaResource::PushListener( lua_State* L, const char* name ) const
{
	if ( ! L || ! fHandle.IsValid() || LUA_NOREF == fRef || LUA_REFNIL == fRef ) { return 0; }

	lua_rawgeti( L, LUA_REGISTRYINDEX, fRef );
	if ( lua_isfunction( L, -1 ) ) { return 1; }
	if ( lua_istable( L, -1 ) )
	{
		// A lookup that raised was reported as the listener's error: nothing to call.
		if ( ! name ) { lua_pushnil( L ); }
		else if ( ! Lua::PushListenerMethod( L, -1, name ) ) { lua_pop( L, 1 ); return 0; }
		lua_insert( L, -2 ); // method, table
		return 2;
	}
	lua_pop( L, 1 );
	return 0;
}

bool
LuaResource::PushRef( lua_State* L ) const
{
	if ( ! L || ! fHandle.IsValid() || LUA_NOREF == fRef ) { return false; }
	lua_rawgeti( L, LUA_REGISTRYINDEX, fRef );
	return true;
}

int
LuaResource::PushListenerAndEvent( const MEvent& event ) const
{
	lua_State* L = GetLuaState();
	int n = PushListener( L, event.Name() );
	if ( n > 0 )
	{
		// A function takes the event as its one argument; a method takes the table too.
		event.Push( L );
	}
	// The count fits the call: a function alone is 1 and takes the event; method and table are 2,
	// and the arguments are table and event.
	return n;
}

int
LuaResource::DispatchEventWithResults( const MEvent& event, int nresults ) const
{
	// LUA_MULTRET is negative too and becomes 0, so the number of values left is known beforehand.
	if ( nresults < 0 ) { nresults = 0; }
	int narg = PushListenerAndEvent( event );
	if ( 0 == narg ) { return 0; }

	lua_State* L = GetLuaState();
	Runtime* runtime = LuaContext::GetRuntime( L );
	int status;
	if ( runtime )
	{
		RuntimeGuard guard( *runtime );
		status = LuaContext::DoCall( L, narg, nresults );
	}
	else
	{
		status = LuaContext::DoCall( L, narg, nresults );
	}

	// With nresults 2, the one error value makes way for two nils, the same height as after
	// success.
	if ( 0 != status )
	{
		lua_pop( L, 1 ); // the error value, already reported by the traceback handler
		for ( int i = 0; i < nresults; i++ ) { lua_pushnil( L ); }
	}
	return status;
}

int
LuaResource::DispatchEvent( const MEvent& event ) const
{
	return DispatchEventWithResults( event, 0 );
}

} // namespace Rtt
