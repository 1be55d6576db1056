/*
 * Ties a heap object's deletion to a userdata, so that a Lua error which skips the C++ destructors
 * still leaves the collector to free it.
 */
#include "Lua/Rtt_LuaPendingDelete.h"

#include <lua.hpp>

namespace Rtt
{

LuaPendingDelete::LuaPendingDelete( lua_State* L, void* object, Deleter deleter )
:	fBox( static_cast< Box* >( lua_newuserdata( L, sizeof( Box ) ) ) )
{
	fBox->object = object;
	fBox->deleter = deleter;
	if ( luaL_newmetatable( L, "Rtt.LuaPendingDelete" ) )
	{
		lua_pushcfunction( L, &Collect );
		lua_setfield( L, -2, "__gc" );
	}
	lua_setmetatable( L, -2 );
}

void
LuaPendingDelete::Release()
{
	fBox->object = nullptr;
}

int
LuaPendingDelete::Collect( lua_State* L )
{
	Box* box = static_cast< Box* >( lua_touserdata( L, 1 ) );
	if ( box && box->object )
	{
		void* object = box->object;
		// Cleared before the deleter runs, so a second collection of this box finds nothing.
		box->object = nullptr;
		box->deleter( object );
	}
	return 0;
}

} // namespace Rtt
