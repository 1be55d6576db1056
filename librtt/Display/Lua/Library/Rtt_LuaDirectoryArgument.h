// Base-directory arguments of the display and graphics functions: the system library's
// directory constants. Every Lua call that takes a base directory reads it here. Any other
// light userdata stands for the resource directory.
#ifndef _Rtt_LuaDirectoryArgument_H__
#define _Rtt_LuaDirectoryArgument_H__

struct lua_State;

namespace Rtt
{

class LuaDirectoryArgument
{
	public:
		// Pushes the handle of a directory (an MPlatform::Directory).
		static void Push( lua_State* L, int directory );

		// When the value at index is a light userdata: its directory in outDirectory, and
		// true. Otherwise false, outDirectory unchanged.
		static bool Read( lua_State* L, int index, int& outDirectory );
};

} // namespace Rtt

#endif // _Rtt_LuaDirectoryArgument_H__
