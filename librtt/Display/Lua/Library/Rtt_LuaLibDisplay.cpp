/*
 * Finishes the creation of display objects: a constructor reads its optional parent, makes the
 * object, then has it inserted and its proxy table pushed. An object that cannot be inserted goes
 * to the orphanage instead of being deleted on the spot.
 */
#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"

#include "Display/Rtt_Display.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Lua/Rtt_LuaProxy.h"

#include <lua.hpp>

namespace Rtt
{

int
LuaLibDisplay::InsertAndPushObject( lua_State* L, Display& display, DisplayObject* object, GroupObject* parent )
{
	if ( ! object )
	{
		lua_pushnil( L );
		return 1;
	}

	GroupObject* group = parent ? parent : &display.GetStage();
	if ( ! group->Insert( -1, object, false ) )
	{
		// The parent already sits at the deepest level a tree allows.
		DiscardObject( display, object );
		// The error jumps out of this function, so the object has to be handed over before it is
		// raised.
		return luaL_error( L, "ERROR: attempt to nest display objects more than %d levels deep", (int)GroupObject::kMaxDepth );
	}
	object->AddedToParent( L, group );
	object->InitProxy( L );

	const DisplayDefaultValues& defaults = display.GetDefaults();
	object->SetV1Compatibility( defaults.IsV1Compatibility() );
	// Default anchors are applied only outside the compatibility mode.
	if ( ! defaults.IsV1Compatibility() )
	{
		object->SetAnchorX( defaults.GetAnchorX() );
		object->SetAnchorY( defaults.GetAnchorY() );
	}
	object->SetProperty( DisplayObject::kSkipsCulling, defaults.SkipsCulling() );
	object->SetProperty( DisplayObject::kSkipsHitTesting, defaults.SkipsHitTesting() );

	LuaProxy* proxy = object->GetProxy();
	// One value is pushed in either case, which keeps the answer of 1 true.
	if ( proxy ) { proxy->PushTable( L ); } else { lua_pushnil( L ); }
	return 1;
}

void
LuaLibDisplay::DiscardObject( Display& display, DisplayObject* object )
{
	if ( object ) { display.GetOrphanage().Insert( -1, object, false ); }
}

GroupObject*
LuaLibDisplay::ReadParent( lua_State* L, int& nextArg )
{
	if ( lua_istable( L, nextArg ) && LuaProxy::IsProxy( L, nextArg ) )
	{
		DisplayObject* object = dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L, nextArg ) );
		// A proxy of a non-group object is not consumed, so the constructor reads it as its own
		// first argument.
		if ( GroupObject* group = object ? object->AsGroupObject() : nullptr )
		{
			++nextArg;
			return group;
		}
	}
	return nullptr;
}

} // namespace Rtt
