// The display library's shared steps of object creation.
#ifndef _Rtt_LuaLibDisplay_H__
#define _Rtt_LuaLibDisplay_H__

struct lua_State;

namespace Rtt
{

class Display;
class DisplayObject;
class GroupObject;
class Paint;

class LuaLibDisplay
{
	public:
		// Puts a new object at the end of parent (null: the current stage), tells it
		// AddedToParent, makes its proxy, applies the display defaults (compatibility,
		// anchors, culling and hit-test switches) and pushes its proxy table. Answers 1.
		static int InsertAndPushObject( lua_State* L, Display& display, DisplayObject* object, GroupObject* parent );
		// Hands a new object that a constructor will not hand out (its construction failed)
		// to the orphanage, whose collection finalizes it (a plug-in object's plug-in hears
		// of it) and deletes it.
		static void DiscardObject( Display& display, DisplayObject* object );

		// The optional parent of a constructor: the group whose proxy is the argument at
		// nextArg, which then moves on by one; null (nextArg unchanged) for anything else.
		static GroupObject* ReadParent( lua_State* L, int& nextArg );

		// A new image object filled with paint (taken over), of the paint's bitmap size
		// (else its texture's), in parent (null: the current stage), as display.newImage
		// makes one. Answers 1 with its proxy pushed, or 0 with nothing pushed when no
		// object could be made (the paint is then deleted).
		static int PushImage( lua_State* L, Paint* paint, Display& display, GroupObject* parent );
};

} // namespace Rtt

#endif // _Rtt_LuaLibDisplay_H__
