// Typed reads of a field of a Lua table for plug-ins: each answers false, and leaves out
// untouched, when the field is missing or of another type (no conversion, no error).
#ifndef _LumoraLuaFields_H__
#define _LumoraLuaFields_H__

#include <lua.hpp>

#include <string>

namespace Lumora
{

inline bool
StringField( lua_State* L, int index, const char* key, std::string& out )
{
	lua_getfield( L, index, key );
	bool ok = LUA_TSTRING == lua_type( L, -1 );
	if ( ok )
	{
		size_t n = 0;
		const char* s = lua_tolstring( L, -1, &n );
		out.assign( s, n );
	}
	lua_pop( L, 1 );
	return ok;
}

inline bool
NumberField( lua_State* L, int index, const char* key, double& out )
{
	lua_getfield( L, index, key );
	bool ok = LUA_TNUMBER == lua_type( L, -1 );
	if ( ok ) { out = lua_tonumber( L, -1 ); }
	lua_pop( L, 1 );
	return ok;
}

inline bool
BooleanField( lua_State* L, int index, const char* key, bool& out )
{
	lua_getfield( L, index, key );
	bool ok = LUA_TBOOLEAN == lua_type( L, -1 );
	if ( ok ) { out = lua_toboolean( L, -1 ); }
	lua_pop( L, 1 );
	return ok;
}

} // namespace Lumora

#endif // _LumoraLuaFields_H__
