// The Lua entry points of text: display.newText, display.newEmbossedText and
// graphics.getFontMetrics. Each takes the Display as its upvalue 1 (light userdata).
#ifndef _Rtt_LuaLibText_H__
#define _Rtt_LuaLibText_H__

struct lua_State;

namespace Rtt
{

class LuaLibText
{
	public:
		static int newText( lua_State* L );
		static int newEmbossedText( lua_State* L );
		static int getFontMetrics( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaLibText_H__
