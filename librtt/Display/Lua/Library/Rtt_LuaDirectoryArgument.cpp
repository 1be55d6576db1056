/*
 * Translates base directories to and from Lua values through LuaLibSystem; the only decision made
 * here is that anything but a light userdata is refused.
 */
#include "Display/Lua/Library/Rtt_LuaDirectoryArgument.h"

#include "Lua/Rtt_LuaLibSystem.h"
#include "Runtime/Rtt_MPlatform.h"

#include <lua.hpp>

namespace Rtt
{

void
LuaDirectoryArgument::Push( lua_State* L, int directory )
{
	LuaLibSystem::PushDirectory( L, directory );
}

bool
LuaDirectoryArgument::Read( lua_State* L, int index, int& outDirectory )
{
	if ( ! lua_islightuserdata( L, index ) ) { return false; }
	outDirectory = LuaLibSystem::ToDirectory( L, index );
	return true;
}

} // namespace Rtt
