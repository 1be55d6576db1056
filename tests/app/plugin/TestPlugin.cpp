// A plug-in built as a shared object: found by the plug-in loader in a bundle's plug-ins
// directory, it calls back into the engine's exported C interface.
#include "Lua/Rtt_LumoraExport.h"
#include "Lua/Rtt_LumoraLibrary.h"
#include "Lua/Rtt_LumoraLua.h"
#include "renderer/LumoraGraphicsTypes.h"

#include <cstring>

namespace
{

int
Add( lua_State* L )
{
	lua_pushnumber( L, luaL_checknumber( L, 1 ) + luaL_checknumber( L, 2 ) );
	return 1;
}

// registerExtension( name [, variant] ): registers a vertex extension of one float pair
// "glow" under name. Variants that must be refused: "null" (no description), "empty" (no
// attributes), "size" (a wrong size field). Answers the engine's 1 or 0.
int
RegisterExtension( lua_State* L )
{
	static const LumoraVertexAttribute kGlow = { "glow", 1, 0, 2, 0, 0 };
	LumoraVertexExtension extension = { 24, 0, 0, 1, &kGlow };
	const char* variant = luaL_optstring( L, 2, "" );
	if ( 0 == strcmp( variant, "empty" ) ) { extension.count = 0; }
	if ( 0 == strcmp( variant, "size" ) ) { extension.size = 16; }
	const bool none = ( 0 == strcmp( variant, "null" ) );
	lua_pushinteger( L, LumoraGeometryRegisterVertexExtension( L, luaL_optstring( L, 1, nullptr ), none ? nullptr : &extension ) );
	return 1;
}

int
UnregisterExtension( lua_State* L )
{
	lua_pushinteger( L, LumoraGeometryUnregisterVertexExtension( L, luaL_optstring( L, 1, nullptr ) ) );
	return 1;
}

} // namespace

extern "C" __attribute__(( visibility( "default" ) )) int
luaopen_plugin_sotest( lua_State* L )
{
	static const luaL_Reg kFunctions[] = { { "add", &Add }, { "registerExtension", &RegisterExtension },
		{ "unregisterExtension", &UnregisterExtension }, { nullptr, nullptr } };
	return LumoraLibraryNew( L, "plugin.sotest", "com.example", 1, 1, kFunctions, nullptr );
}
