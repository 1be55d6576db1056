#include "Events/Rtt_MEvent.h"

#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"

namespace Rtt
{

int
MEvent::Push( lua_State* L ) const
{
	Lua::NewEvent( L, Name() );
	return 1;
}

int
MEvent::PrepareDispatch( lua_State* L ) const
{
	Lua::PushRuntime( L );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		return 0;
	}
	lua_getfield( L, -1, "dispatchEvent" );
	if ( ! lua_isfunction( L, -1 ) )
	{
		lua_pop( L, 2 );
		return 0;
	}
	lua_insert( L, -2 ); // dispatchEvent, Runtime
	int pushed = Push( L );
	// The engine's dispatch: each listener is called by itself, so one that fails does not
	// keep the event from the others.
	lua_pushboolean( L, 1 );
	return 2 + pushed;
}

void
MEvent::Dispatch( lua_State* L, Runtime& ) const
{
	int narg = PrepareDispatch( L );
	if ( narg > 0 )
	{
		if ( 0 != LuaContext::DoCall( L, narg, 0 ) )
		{
			lua_pop( L, 1 ); // the error value, reported by the traceback handler
		}
	}
}

} // namespace Rtt
