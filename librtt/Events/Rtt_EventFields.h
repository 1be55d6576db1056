// Field setters used by the events' Push: each sets one field of the event table on the
// stack top. A null string sets nothing, so the key stays absent in Lua.
#ifndef _Rtt_EventFields_H__
#define _Rtt_EventFields_H__

#include "Events/Rtt_MEventInputDevice.h"

#include <lua.hpp>

namespace Rtt
{

namespace EventFields
{

inline void
SetString( lua_State* L, const char* key, const char* value )
{
	if ( value )
	{
		lua_pushstring( L, value );
		lua_setfield( L, -2, key );
	}
}

// An empty string in place of null.
inline void
SetStringOrEmpty( lua_State* L, const char* key, const char* value )
{
	lua_pushstring( L, value ? value : "" );
	lua_setfield( L, -2, key );
}

inline void
SetNumber( lua_State* L, const char* key, double value )
{
	lua_pushnumber( L, value );
	lua_setfield( L, -2, key );
}

inline void
SetInteger( lua_State* L, const char* key, lua_Integer value )
{
	lua_pushinteger( L, value );
	lua_setfield( L, -2, key );
}

inline void
SetBoolean( lua_State* L, const char* key, bool value )
{
	lua_pushboolean( L, value );
	lua_setfield( L, -2, key );
}

// "device": the input device's Lua value, when a device is set.
inline void
SetDevice( lua_State* L, const MEventInputDevice* device )
{
	if ( device )
	{
		device->PushTo( L );
		lua_setfield( L, -2, "device" );
	}
}

} // namespace EventFields

} // namespace Rtt

#endif // _Rtt_EventFields_H__
