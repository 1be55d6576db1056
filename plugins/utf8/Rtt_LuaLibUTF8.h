// The "plugin.utf8" Lua module: UTF-8 strings measured, cut, searched and changed by code
// point. Byte positions are used where the functions of the same name in newer Lua
// versions take them (len, codepoint, offset, codes); sub, byte, find, match, gmatch and
// gsub count in code points. Text that is not well-formed UTF-8 is an error ("invalid
// UTF-8 code"), except for len, which answers nil and the byte position of the fault.
#ifndef _Rtt_LuaLibUTF8_H__
#define _Rtt_LuaLibUTF8_H__

struct lua_State;

namespace Rtt
{

class LuaLibUTF8
{
	public:
		// Pushes the module table.
		static int Open( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaLibUTF8_H__
