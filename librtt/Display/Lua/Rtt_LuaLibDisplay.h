// The display library's shared steps of object creation.
#ifndef _Rtt_LuaLibDisplay_H__
#define _Rtt_LuaLibDisplay_H__

struct lua_State;

namespace Rtt
{

class Display;
class DisplayObject;
class GroupObject;

class LuaLibDisplay
{
	public:
		// Puts a new object at the end of parent (null: the current stage), tells it
		// AddedToParent, makes its proxy, applies the display defaults (compatibility,
		// anchors, culling and hit-test switches) and pushes its proxy table. Answers 1.
		static int InsertAndPushObject( lua_State* L, Display& display, DisplayObject* object, GroupObject* parent );
};

} // namespace Rtt

#endif // _Rtt_LuaLibDisplay_H__
