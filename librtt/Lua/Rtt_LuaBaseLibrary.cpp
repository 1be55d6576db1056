/*
 * Registers a print function for Lua that builds its whole line through the current global
 * tostring before logging, so a failed conversion logs nothing.
 */
#include "Lua/Rtt_LuaBaseLibrary.h"

#include "Log/Rtt_Log.h"

#include <lua.hpp>

#include <string>

namespace Rtt
{

const char LuaBaseLibrary::kName[] = "lumorabaselib";

int
LuaBaseLibrary::Open( lua_State* L )
{
	static const luaL_Reg kFunctions[] =
	{
		{ "print", &LuaBaseLibrary::Print },
		{ nullptr, nullptr }
	};
	luaL_register( L, kName, kFunctions );
	return 1;
}

int
LuaBaseLibrary::Print( lua_State* L )
{
	int n = lua_gettop( L );
	std::string line;
	lua_getglobal( L, "tostring" );
	for ( int i = 1; i <= n; i++ )
	{
		// The call consumes this copy, so tostring itself stays at index n + 1 for the next
		// argument.
		lua_pushvalue( L, -1 );
		lua_pushvalue( L, i );
		lua_call( L, 1, 1 );
		size_t length = 0;
		const char* s = ( LUA_TSTRING == lua_type( L, -1 ) || LUA_TNUMBER == lua_type( L, -1 ) ) ? lua_tolstring( L, -1, &length ) : nullptr;
		if ( ! s )
		{
			return luaL_error( L, "'tostring' must return a string to 'print'" );
		}
		if ( i > 1 ) { line += '\t'; }
		// Copy before the pop: afterwards Lua may collect the string that s points into.
		line.append( s, length );
		lua_pop( L, 1 );
	}
	Rtt_LogSystem( line.c_str() );
	return 0;
}

} // namespace Rtt
