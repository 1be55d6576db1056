/*
 * Passes directories to Lua as light userdata, using the addresses of kHandles as unique tokens
 * whose contents do not matter. Push replaces a directory out of range by the resource directory;
 * Read returns false and leaves outDirectory untouched for other Lua types.
 */
#include "Display/Lua/Rtt_LuaDirectoryArgument.h"

#include "Lua/Rtt_Lua.h"
#include "Runtime/Rtt_MPlatform.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

// The handles are the addresses of these bytes, one per directory.
const char kHandles[MPlatform::kNumDirs] = {};

} // namespace

void
LuaDirectoryArgument::Push( lua_State* L, int directory )
{
	if ( directory < 0 || directory >= MPlatform::kNumDirs ) { directory = MPlatform::kResourceDir; }
	lua_pushlightuserdata( L, Lua::ConstantHandle( kHandles, directory ) );
}

bool
LuaDirectoryArgument::Read( lua_State* L, int index, int& outDirectory )
{
	if ( ! lua_islightuserdata( L, index ) ) { return false; }
	outDirectory = Lua::ConstantHandleToIndex( kHandles, lua_touserdata( L, index ), MPlatform::kNumDirs,
		MPlatform::kResourceDir );
	return true;
}

} // namespace Rtt
