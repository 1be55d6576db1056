// The property tables of display objects, groups and stages: what Lua reads and writes
// through a display object's proxy. Each table is a stateless singleton that answers its
// own keys and hands the rest to the table it extends; every key list is switched on
// through a PerfectKeyHash built on first use.
#ifndef _Rtt_DisplayObjectProxyVTable_H__
#define _Rtt_DisplayObjectProxyVTable_H__

#include "Core/Rtt_Types.h"
#include "Lua/Rtt_LuaProxyVTable.h"

struct lua_State;

namespace Rtt
{

class DisplayObject;
class GroupObject;

// The keys shared by all display objects: position, alpha, visibility, anchors, bounds,
// masks and the methods translate, scale, rotate, removeSelf, toFront, ...
class DisplayObjectProxyVTable : public LuaProxyVTable
{
	public:
		static const DisplayObjectProxyVTable& Instance();

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override;
		const LuaProxyVTable& Parent() const override;

	public:
		// The live display object behind the proxy table at index (null for a table that is
		// no proxy, or whose object is gone). A value that is not a table raises the Lua
		// error of a method called with '.' instead of ':', so methods take their object
		// with it; other arguments are checked to be tables first.
		static DisplayObject* ToDisplayObject( lua_State* L, int index );

		// Pushes the "_properties" description of a display object (the common part that
		// every kind's description ends with).
		static void PushProperties( lua_State* L, DisplayObject& object );

		// Removes child from group as Lua's remove and removeSelf do: the child goes to the
		// orphanage (or the holding group while a dispatch refers to it). Pushes the child's
		// proxy table, or nil when group does not list child (or it is null). Raises a Lua
		// error when the group is no longer on a stage.
		static int RemoveChild( lua_State* L, GroupObject& group, DisplayObject* child );

	protected:
		DisplayObjectProxyVTable() {}
};

// Groups and containers: insert, remove, numChildren, anchorChildren and child reads by
// number.
class GroupProxyVTable : public DisplayObjectProxyVTable
{
	public:
		static const GroupProxyVTable& Instance();

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override;
		const LuaProxyVTable& Parent() const override;

	protected:
		// The group keys without the "_properties" wrapping (the stage adds its own).
		int GroupValueForKey( lua_State* L, GroupObject& group, const char key[] ) const;

	protected:
		GroupProxyVTable() {}
};

// The stage: setFocus, then everything of a group.
class StageProxyVTable : public GroupProxyVTable
{
	public:
		static const StageProxyVTable& Instance();

	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const override;
		const LuaProxyVTable& Parent() const override;

	protected:
		StageProxyVTable() {}
};

} // namespace Rtt

#endif // _Rtt_DisplayObjectProxyVTable_H__
