/*
 * Reads numbers through the Lua API and passes them to the saturating conversions.
 */
#include "Core/Rtt_NumberConversion.h"

#include <lua.hpp>

S32 Rtt_LuaToInt32( lua_State* L, int index )
{
	return Rtt_ToInt32( lua_tonumber( L, index ) );
}

U32 Rtt_LuaToUInt32( lua_State* L, int index )
{
	return Rtt_ToUInt32( lua_tonumber( L, index ) );
}

S64 Rtt_LuaToInt64( lua_State* L, int index )
{
	return Rtt_ToInt64( lua_tonumber( L, index ) );
}

size_t Rtt_LuaToSize( lua_State* L, int index )
{
	return Rtt_ToSize( lua_tonumber( L, index ) );
}

S32 Rtt_LuaCheckInt32( lua_State* L, int index )
{
	return Rtt_ToInt32( luaL_checknumber( L, index ) );
}

U32 Rtt_LuaCheckUInt32( lua_State* L, int index )
{
	return Rtt_ToUInt32( luaL_checknumber( L, index ) );
}

S32 Rtt_LuaOptInt32( lua_State* L, int index, S32 defaultValue )
{
	// The default also travels through a double, which holds each 32-bit integer exactly, so it
	// comes back unchanged.
	return Rtt_ToInt32( luaL_optnumber( L, index, defaultValue ) );
}
