// A plug-in built as a shared object: found by the plug-in loader in a bundle's plug-ins
// directory, it calls back into the engine's exported C interface.
#include "Lua/Rtt_LumoraLibrary.h"
#include "Lua/Rtt_LumoraLua.h"

namespace
{

int
Add( lua_State* L )
{
	lua_pushnumber( L, luaL_checknumber( L, 1 ) + luaL_checknumber( L, 2 ) );
	return 1;
}

} // namespace

extern "C" __attribute__(( visibility( "default" ) )) int
luaopen_plugin_sotest( lua_State* L )
{
	static const luaL_Reg kFunctions[] = { { "add", &Add }, { nullptr, nullptr } };
	return LumoraLibraryNew( L, "plugin.sotest", "com.example", 1, 1, kFunctions, nullptr );
}
