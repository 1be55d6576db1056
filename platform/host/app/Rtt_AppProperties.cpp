/*
 * Runs the bundle's settings script in a Lua state made for this one call, then follows the global
 * table settings through iphone to plist and converts what it finds. The result starts as an empty
 * dictionary and is replaced only when each step of that path is a table, so the early returns
 * need no special value.
 */
#include "Rtt_AppProperties.h"

#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraLuaObjC.h"

#include <lua.hpp>

#include <cstdio>
#include <sys/stat.h>

namespace Rtt
{

namespace
{

// The count hook fires after this many virtual machine instructions, which ends a script that
// loops forever.
const int kInstructionBudget = 10000000;

void
OutOfInstructions( lua_State* L, lua_Debug* )
{
	// The error unwinds out of the running script to lua_pcall, which returns it as an ordinary
	// failure.
	luaL_error( L, "build.settings runs too long" );
}

// Called through lua_cpcall, so an error while the libraries open comes back as a status instead
// of reaching Lua's panic function.
int
Open( lua_State* L )
{
	static const luaL_Reg kLibraries[] = {
		{ "", luaopen_base }, { LUA_TABLIBNAME, luaopen_table }, { LUA_STRLIBNAME, luaopen_string },
		{ LUA_MATHLIBNAME, luaopen_math } };
	for ( const luaL_Reg& lib : kLibraries )
	{
		lua_pushcfunction( L, lib.func );
		lua_pushstring( L, lib.name );
		lua_call( L, 1, 0 );
	}
	// No file or code loading from the settings.
	for ( const char* name : { "dofile", "loadfile", "load", "loadstring", "require" } )
	{
		lua_pushnil( L );
		lua_setglobal( L, name );
	}
	return 0;
}

} // namespace

NativeValue
ReadAppProperties( const std::string& bundle )
{
	NativeValue properties = NativeValue::NewDictionary();
	std::string path = bundle + "/build.settings";
	struct stat st;
	if ( 0 != stat( path.c_str(), &st ) || ! S_ISREG( st.st_mode ) ) { return properties; }

	lua_State* L = luaL_newstate();
	if ( ! L ) { return properties; }
	if ( 0 != lua_cpcall( L, &Open, nullptr ) )
	{
		lua_close( L );
		return properties;
	}
	lua_sethook( L, &OutOfInstructions, LUA_MASKCOUNT, kInstructionBudget );
	if ( 0 != Lua::LoadSourceFile( L, path.c_str() ) || 0 != lua_pcall( L, 0, 0, 0 ) )
	{
		fprintf( stderr, "lumora: build.settings: %s\n", lua_isstring( L, -1 ) ? lua_tostring( L, -1 ) : "failed" );
		lua_close( L );
		return properties;
	}
	lua_sethook( L, nullptr, 0, 0 );
	lua_getglobal( L, "settings" );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "iphone" );
		if ( lua_istable( L, -1 ) )
		{
			lua_getfield( L, -1, "plist" );
			// The tables pushed on the way are not popped, since closing the state discards its
			// stack.
			if ( lua_istable( L, -1 ) ) { properties = LumoraLuaObjC::ToDictionary( L, -1 ); }
		}
	}
	lua_close( L );
	return properties;
}

} // namespace Rtt
