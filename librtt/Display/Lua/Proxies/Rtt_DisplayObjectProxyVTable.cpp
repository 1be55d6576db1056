/*
 * Answers Lua's reads and writes of fields on display objects, groups and the stage. A read tries
 * the most special table first, from stage to group to display object, and a result of 0 values
 * means that the key is unknown there. Fixed keys are found through a hash over a key list, and
 * the position found selects the case through an enum that runs parallel to the list. Methods are
 * pushed as C functions that look up their object again from argument 1 when they run, so each of
 * them has to cope with an object that is gone.
 */
#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"

#include "Core/Rtt_NumberConversion.h"
#include "Core/Rtt_PerfectKeyHash.h"
#include "Core/Rtt_String.h"
#include "Display/Rtt_Display.h"
#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Lua/Adapters/Rtt_TextureResourceAdapter.h"
#include "Display/Lua/Library/Rtt_LuaArguments.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplayConstructors.h"
#include "Display/Paint/Rtt_PaintMask.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "File/Rtt_FilePath.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_MPlatformDevice.h"
#include "Runtime/Rtt_Runtime.h"
#include "renderer/Rtt_Color.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Rtt
{

namespace
{

// ----------------------------------------------------------------------------
// Helpers
// ----------------------------------------------------------------------------

DisplayObject&
AsDisplayObject( const MLuaProxyable& object )
{
	// The static_cast checks nothing, so the proxyable must really be a display object. Const is
	// dropped because reads share helpers, such as VisibleParent, that take a mutable object.
	return const_cast< DisplayObject& >( static_cast< const DisplayObject& >( object ) );
}

// The Display of the running Runtime.
Display*
DisplayOf( lua_State* L )
{
	// Null without a runtime, or when its display is of another class; callers have to handle
	// that.
	Runtime* runtime = LuaContext::GetRuntime( L );
	return runtime ? dynamic_cast< Display* >( runtime->GetDisplay() ) : nullptr;
}

bool
IsKey( const char* key, const char* name )
{
	return key && 0 == strcmp( key, name );
}

// A number key, or a string that reads as a number.
bool
IsNumericKey( lua_State* L, int index )
{
	// The type is tested before lua_tostring is used, because that function would turn a number on
	// the stack into a string.
	if ( LUA_TNUMBER == lua_type( L, index ) ) { return true; }
	if ( LUA_TSTRING != lua_type( L, index ) ) { return false; }
	const char* s = lua_tostring( L, index );
	char* end = nullptr;
	strtod( s, &end );
	// The whole string has to be consumed: "12" counts as a number, "12px" and "" do not.
	return end != s && '\0' == *end;
}

// The parent that Lua may see: nil when the object has no stage, is a render-target
// root, or has no parent.
GroupObject*
VisibleParent( DisplayObject& object )
{
	if ( ! object.GetStage() || object.IsRenderTargetRoot() ) { return nullptr; }
	return object.GetParent();
}

// The stage of the object when it is the display's current stage.
StageObject*
CurrentStageOf( const DisplayObject& object )
{
	// A render target's root is therefore not answered here unless it is the current stage.
	StageObject* stage = object.GetStage();
	return ( stage && stage->IsCurrentStage() ) ? stage : nullptr;
}

void
PushBounds( lua_State* L, const Rect& r )
{
	// An empty rectangle is reported as four zeros, not as its raw edges.
	bool empty = ! r.NotEmpty();
	lua_createtable( L, 0, 4 );
	lua_pushnumber( L, empty ? 0.0 : r.xMin ); lua_setfield( L, -2, "xMin" );
	lua_pushnumber( L, empty ? 0.0 : r.yMin ); lua_setfield( L, -2, "yMin" );
	lua_pushnumber( L, empty ? 0.0 : r.xMax ); lua_setfield( L, -2, "xMax" );
	lua_pushnumber( L, empty ? 0.0 : r.yMax ); lua_setfield( L, -2, "yMax" );
}

// Pushes a string, or nil for null.
void
PushStringOrNil( lua_State* L, const char* s )
{
	if ( s ) { lua_pushstring( L, s ); } else { lua_pushnil( L ); }
}

// The key lists are built on first use; the allocator is not needed after construction.
#define RTT_KEY_HASH( name, keys ) \
	static const PerfectKeyHash name( nullptr, keys, (U32)( sizeof( keys ) / sizeof( keys[0] ) ) )

// ----------------------------------------------------------------------------
// Display-object keys
// ----------------------------------------------------------------------------

const char* kDisplayValueKeys[] =
{
	"translate", "scale", "rotate", "getParent", "setReferencePoint", "removeSelf",
	"localToContent", "contentToLocal", "stageBounds#", "stageWidth#", "stageHeight#",
	"numChildren#", "length#", "isVisible", "isHitTestable", "alpha", "parent", "stage",
	"x", "y", "anchorX", "anchorY", "contentBounds", "contentWidth", "contentHeight",
	"toFront", "toBack", "setMask", "maskX", "maskY", "maskScaleX", "maskScaleY",
	"maskRotation", "isHitTestMasked", "_setHasListener"
};

// The values are positions in kDisplayValueKeys. Both lists have to change together, since an
// entry added to only one of them shifts each case after it.
enum DisplayValueKey
{
	kTranslate = 0, kScale, kRotate, kGetParent, kSetReferencePoint, kRemoveSelf,
	kLocalToContent, kContentToLocal, kStageBounds, kStageWidth, kStageHeight,
	kNumChildren, kLength, kIsVisible, kIsHitTestable, kAlpha, kParent, kStage,
	kX, kY, kAnchorX, kAnchorY, kContentBounds, kContentWidth, kContentHeight,
	kToFront, kToBack, kSetMask, kMaskX, kMaskY, kMaskScaleX, kMaskScaleY,
	kMaskRotation, kIsHitTestMasked, kSetHasListener
};

const char* kDisplaySetKeys[] =
{
	"isVisible", "isHitTestable", "alpha", "parent", "stage", "x", "y", "anchorX", "anchorY",
	"stageBounds", "maskX", "maskY", "maskScaleX", "maskScaleY", "maskRotation", "isHitTestMasked"
};

// Parallel to kDisplaySetKeys. The five mask keys must also stay adjacent and in this order,
// because SetValueForKey subtracts kSetMaskX to find their property.
enum DisplaySetKey
{
	kSetIsVisible = 0, kSetIsHitTestable, kSetAlpha, kSetParent, kSetStage, kSetX, kSetY,
	kSetAnchorX, kSetAnchorY, kSetStageBounds, kSetMaskX, kSetMaskY, kSetMaskScaleX,
	kSetMaskScaleY, kSetMaskRotation, kSetIsHitTestMasked
};

const PerfectKeyHash&
DisplayValueHash()
{
	RTT_KEY_HASH( sHash, kDisplayValueKeys );
	return sHash;
}

const PerfectKeyHash&
DisplaySetHash()
{
	RTT_KEY_HASH( sHash, kDisplaySetKeys );
	return sHash;
}

// In this state x and y do not name the origin itself: reads subtract the anchor offset from the
// origin and writes add it again.
bool
IsLegacyPosition( const DisplayObject& o )
{
	return o.IsProperty( DisplayObject::kIsV1Compatibility ) && o.IsProperty( DisplayObject::kIsReferencePoint );
}

// ----------------------------------------------------------------------------
// Display-object methods
// ----------------------------------------------------------------------------

int
Translate( lua_State* L )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	// Without an object the call does nothing, and the arguments are not checked either.
	if ( o )
	{
		float dx = (float)LuaArguments::CheckNumber( L, "object:translate", 2 );
		float dy = (float)LuaArguments::CheckNumber( L, "object:translate", 3 );
		CallingThreadScope caller( L ); // a body that cannot move names this line
		o->Translate( dx, dy );
	}
	return 0;
}

int
Scale( lua_State* L )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	if ( o )
	{
		float sx = (float)LuaArguments::CheckNumber( L, "object:scale", 2 );
		float sy = (float)LuaArguments::CheckNumber( L, "object:scale", 3 );
		o->Scale( sx, sy, false );
	}
	return 0;
}

int
Rotate( lua_State* L )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	if ( o )
	{
		float degrees = (float)LuaArguments::CheckNumber( L, "object:rotate", 2 );
		// Has to live until Rotate returns, for the same reason as in Translate.
		CallingThreadScope caller( L );
		o->Rotate( degrees );
	}
	return 0;
}

int
GetParentMethod( lua_State* L )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	if ( ! o ) { return 0; }
	return LuaProxy::PushObject( L, VisibleParent( *o ) );
}

int
SetReferencePoint( lua_State* L )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	if ( ! o ) { return 0; }
	// The error is raised before anything changes, and it comes even when no point was given.
	if ( ! o->IsV1Compatibility() )
	{
		return luaL_error( L, "ERROR: object:setReferencePoint() is only available in graphicsCompatibility 1.0 mode. Use anchor points instead." );
	}
	// A missing argument and an explicit nil both mean a reset.
	bool hasConstant = ! lua_isnoneornil( L, 2 );
	if ( ! hasConstant )
	{
		o->ResetReferencePoint();
	}
	else
	{
		// The display library's constants are its base address plus their index; any
		// other value counts as the centre.
		int index = DisplayObject::kReferenceCenter;
		if ( LUA_TLIGHTUSERDATA == lua_type( L, 2 ) )
		{
			uintptr_t base = (uintptr_t)LuaLibDisplayConstructors::ReferencePointBase();
			uintptr_t p = (uintptr_t)lua_touserdata( L, 2 );
			// The order of the tests matters, because the unsigned difference would wrap for an
			// address below the base. Base + 3 gives index 3; an address past the last constant
			// keeps the centre.
			if ( p >= base && p - base <= (uintptr_t)DisplayObject::kReferenceCenterLeft ) { index = (int)( p - base ); }
		}
		o->SetReferencePoint( index );
	}
	// For a group the call also switches the anchoring of its children: on when a point is given,
	// off on a reset.
	if ( o->AsGroupObject() ) { o->SetAnchorChildren( hasConstant ); }
	return 0;
}

int
RemoveSelf( lua_State* L )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	// An object that is already gone answers nil, so calling removeSelf twice raises no error.
	if ( ! o )
	{
		lua_pushnil( L );
		return 1;
	}
	GroupObject* parent = o->GetParent();
	// These objects are in no group that Lua could remove them from; the call answers no value at
	// all.
	if ( o->IsRenderTargetRoot() || ! parent ) { return 0; }
	return DisplayObjectProxyVTable::RemoveChild( L, *parent, o );
}

int
LocalToContent( lua_State* L )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	if ( ! o ) { return 0; }
	// Both numbers are checked before the conversion, which works on p in place.
	Vertex2 p = { (float)LuaArguments::CheckNumber( L, "object:localToContent", 2 ),
		(float)LuaArguments::CheckNumber( L, "object:localToContent", 3 ) };
	o->LocalToContent( p );
	lua_pushnumber( L, p.x );
	lua_pushnumber( L, p.y );
	return 2;
}

int
ContentToLocal( lua_State* L )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	if ( ! o ) { return 0; }
	// Missing or non-numeric coordinates count as 0 here, whereas localToContent checks its
	// arguments.
	Vertex2 p = { (float)lua_tonumber( L, 2 ), (float)lua_tonumber( L, 3 ) };
	o->ContentToLocal( p );
	lua_pushnumber( L, p.x );
	lua_pushnumber( L, p.y );
	return 2;
}

void
MoveWithinParent( lua_State* L, S32 index )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	if ( ! o || o->IsRenderTargetRoot() || ! o->GetParent() ) { return; }
	// Moving is done by inserting the object again into the parent it already has: index 0 makes
	// it the first child and -1 the last.
	o->GetParent()->Insert( index, o, false );
}

int
ToFront( lua_State* L )
{
	MoveWithinParent( L, -1 );
	return 0;
}

int
ToBack( lua_State* L )
{
	MoveWithinParent( L, 0 );
	return 0;
}

int
SetMask( lua_State* L )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	if ( ! o ) { return 0; }
	Display* display = DisplayOf( L );
	// Stays null when the argument is nil, is neither a texture nor a path, or when there is no
	// display. SetMask below is called in those cases too.
	BitmapMask* mask = nullptr;
	if ( display && ! lua_isnoneornil( L, 2 ) )
	{
		// A texture object (a mask canvas, or an image texture made as a mask) masks as
		// graphics.newMask of its name in the virtual-textures directory does.
		if ( TextureResource* texture = TextureResourceAdapter::TextureAt( L, 2 ) )
		{
			const FilePath path( texture->GetName().c_str(), MPlatform::kVirtualTexturesDir );
			mask = PaintMask::NewFromPath( L, display->GetTextureRegistry(), path );
		}
		else if ( FilePath* path = FilePath::Check( L, 2 ) )
		{
			mask = PaintMask::NewFromPath( L, display->GetTextureRegistry(), *path );
		}
	}
	Runtime* runtime = LuaContext::GetRuntime( L );
	o->SetMask( runtime ? runtime->Allocator() : nullptr, mask );
	return 0;
}

int
SetHasListener( lua_State* L )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	if ( ! o ) { return 0; }
	// Only a true string is taken as a name; anything else is passed on as null.
	const char* name = ( LUA_TSTRING == lua_type( L, 2 ) ) ? lua_tostring( L, 2 ) : nullptr;
	U8 mask = DisplayObject::ListenerMaskForName( name );
	// A mask of 0 means that the name stands for no listener kept here, so nothing is recorded.
	if ( mask ) { o->SetHasListener( mask, lua_toboolean( L, 3 ) ); }
	return 0;
}

// ----------------------------------------------------------------------------
// Group and stage keys
// ----------------------------------------------------------------------------

const char* kGroupValueKeys[] = { "insert", "remove", "numChildren", "anchorChildren" };
// Positions in kGroupValueKeys; the two have to stay in step.
enum { kGroupInsert = 0, kGroupRemove, kGroupNumChildren, kGroupAnchorChildren };

// With a single key, a successful lookup answers 0, and GroupProxyVTable::SetValueForKey compares
// with that number. A key put in front of it would break the comparison.
const char* kGroupSetKeys[] = { "anchorChildren" };

// The same holds here: StageProxyVTable::ValueForKey compares with 0 and also passes the list's
// length as a literal 1.
const char* kStageValueKeys[] = { "setFocus" };

const PerfectKeyHash&
GroupValueHash()
{
	RTT_KEY_HASH( sHash, kGroupValueKeys );
	return sHash;
}

const PerfectKeyHash&
GroupSetHash()
{
	RTT_KEY_HASH( sHash, kGroupSetKeys );
	return sHash;
}

const PerfectKeyHash&
StageValueHash()
{
	RTT_KEY_HASH( sHash, kStageValueKeys );
	return sHash;
}

// Null for a display object that is no group as well as for no object.
GroupObject*
ToGroup( lua_State* L, int index )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, index );
	return o ? o->AsGroupObject() : nullptr;
}

// Takes either a child and an optional reset flag, or a position followed by these two; a number
// in argument 2 tells which form it is. The checks come before the insertion, so a refused call
// leaves both groups as they were.
int
GroupInsert( lua_State* L )
{
	GroupObject* group = ToGroup( L, 1 );
	if ( ! group ) { return 0; }

	// Read before the insertion; it is both the index that appends and the upper limit for a
	// position.
	S32 numChildren = group->NumChildren();
	// The 1-based position, saturated to 32 bits: the index below is computed in 64 bits,
	// so that neither end of the range wraps around.
	S32 position = 0;
	int childIndex = 2;
	if ( LUA_TNUMBER == lua_type( L, 2 ) && 0 != ( position = Rtt_LuaToInt32( L, 2 ) ) )
	{
		childIndex = 3;
	}
	// When the flag is missing, the index lies above the stack's top, and lua_toboolean answers
	// false for that.
	bool resetTransform = lua_toboolean( L, childIndex + 1 );

	// Anything that is not a display object is left alone.
	DisplayObject* child = lua_istable( L, childIndex ) ? DisplayObjectProxyVTable::ToDisplayObject( L, childIndex ) : nullptr;
	if ( ! child ) { return 0; }

	// Tested apart from the nesting check, so that this case gets a message of its own.
	if ( child == group )
	{
		return luaL_error( L, "ERROR: attempt to insert display object into itself" );
	}
	// Only a warning, unlike the errors around it: the script goes on and the object stays where
	// it is.
	if ( child->IsRenderTargetRoot() )
	{
		Lua::Warning( L, "Insertion failed: display objects that are owned by offscreen resources cannot be inserted into groups" );
		return 0;
	}
	// A stage is never inserted anywhere (the insertion below does nothing), not even into
	// a group on it: that is no cycle.
	const bool isStage = ( static_cast< DisplayObject* >( child->GetStage() ) == child );
	switch ( isStage ? GroupObject::kNestingAllowed : group->CheckNesting( *child ) )
	{
		case GroupObject::kNestingCycle:
			return luaL_error( L, "ERROR: attempt to insert display object into its own descendant" );
		case GroupObject::kNestingTooDeep:
			return luaL_error( L, "ERROR: attempt to nest display objects more than %d levels deep", (int)GroupObject::kMaxDepth );
		default:
			break;
	}
	S32 index = numChildren;
	if ( 0 != position )
	{
		const S64 wide = (S64)position - 1;
		// With 3 children, position 1 gives 0 and inserts in front, position 4 gives 3 and
		// appends, and position 5 gives 4, which is out of range.
		if ( wide < 0 || wide > numChildren )
		{
			Lua::Warning( L, "group index %d out of range (should be 1 to %d)", (int)position, (int)numChildren + 1 );
			index = -1; // appends
		}
		else
		{
			index = (S32)wide;
		}
	}

	// Has to be read now, because the insertion changes the child's parent and the test after it
	// needs the old one.
	GroupObject* oldParent = child->GetParent();
	Display* display = DisplayOf( L );
	if ( display )
	{
		group->InsertChild( *display, index, child, resetTransform );
	}
	else
	{
		group->Insert( index, child, resetTransform );
	}

	// Applies only to a child that comes out of the orphanage into a group on a stage. A move
	// between ordinary groups, or into a group without a stage, skips it.
	if ( display && oldParent != group && group->GetStage() && oldParent == &display->GetOrphanage() )
	{
		LuaProxy* proxy = child->GetProxy();
		if ( proxy )
		{
			// AcquireTableRef gets no index and works with the stack, so the child's table is put
			// on top for the call and popped afterwards.
			lua_pushvalue( L, childIndex );
			proxy->AcquireTableRef( L );
			lua_pop( L, 1 );
		}
	}
	return 0;
}

int
GroupRemove( lua_State* L )
{
	GroupObject* group = ToGroup( L, 1 );
	if ( ! group ) { return 0; }
	DisplayObject* child = nullptr;
	// A table means the child itself, anything else a position. A plain table that is no proxy
	// gives a null child.
	if ( lua_istable( L, 2 ) )
	{
		child = LuaProxy::IsProxy( L, 2 ) ? DisplayObjectProxyVTable::ToDisplayObject( L, 2 ) : nullptr;
	}
	else
	{
		// Saturated to 32 bits first; every position below 1 is no child.
		const S32 position = Rtt_LuaToInt32( L, 2 );
		// Positions count from 1 and ChildAt from 0: with 3 children, 3 takes ChildAt( 2 ), while
		// 0 and 4 give a null child.
		child = ( position >= 1 && position <= group->NumChildren() ) ? &group->ChildAt( position - 1 ) : nullptr;
	}
	// The rules for objects that are not in the group are kept in one place, shared with
	// removeSelf.
	return DisplayObjectProxyVTable::RemoveChild( L, *group, child );
}

int
StageSetFocus( lua_State* L )
{
	DisplayObject* stageObject = DisplayObjectProxyVTable::ToDisplayObject( L, 1 );
	StageObject* stage = stageObject ? dynamic_cast< StageObject* >( stageObject ) : nullptr;
	if ( ! stage ) { return 0; }

	DisplayObject* focus = nullptr;
	// Anything but a proxied display object leaves focus null, and the null is passed on.
	if ( lua_istable( L, 2 ) && LuaProxy::IsProxy( L, 2 ) ) { focus = DisplayObjectProxyVTable::ToDisplayObject( L, 2 ); }

	// An explicit nil counts as given; only a missing argument 3 goes straight to the global
	// focus.
	if ( ! lua_isnone( L, 3 ) )
	{
		void* touchId = lua_touserdata( L, 3 );
		Runtime* runtime = LuaContext::GetRuntime( L );
		// Only where the device reports multitouch does the focus belong to a single touch, with
		// the id's address as its key.
		if ( runtime && runtime->Platform().GetDevice().DoesNotify( MPlatformDevice::kMultitouchEvent ) )
		{
			stage->SetFocus( focus, (uintptr_t)touchId );
			return 0;
		}
		// Without multitouch the id serves only as a switch: a null id clears the global focus
		// even when an object was passed.
		stage->SetGlobalFocus( touchId ? focus : nullptr );
		return 0;
	}
	stage->SetGlobalFocus( focus );
	return 0;
}

} // namespace

// ----------------------------------------------------------------------------
// DisplayObjectProxyVTable
// ----------------------------------------------------------------------------

const DisplayObjectProxyVTable&
DisplayObjectProxyVTable::Instance()
{
	// One table serves all objects, since the object comes in as an argument with each call.
	static const DisplayObjectProxyVTable sTable;
	return sTable;
}

const LuaProxyVTable&
DisplayObjectProxyVTable::Parent() const
{
	// The chain ends here: this table is its own parent, so code that walks upwards has to stop
	// when the parent is the same table.
	return *this;
}

DisplayObject*
DisplayObjectProxyVTable::ToDisplayObject( lua_State* L, int index )
{
	// Two steps can fail: the value may have no object behind it, or the object may be of a kind
	// that is no display object. Both give null.
	MLuaProxyable* object = LuaProxy::ToObject( L, index );
	return object ? dynamic_cast< DisplayObject* >( object ) : nullptr;
}

// Joins the geometric properties, the values behind the display keys and the text of an extension,
// if there is one, into one string. It adds no braces; the group and stage tables put them around
// it together with their own keys.
void
DisplayObjectProxyVTable::PushProperties( lua_State* L, DisplayObject& object )
{
	enum { kBufferSize = 10240 };
	char buffer[kBufferSize];
	buffer[0] = '\0';

	U32 count = 0;
	const char* const* keys = DisplayObject::GeometricPropertyKeys( count );
	size_t used = 0;
	for ( U32 i = 0; i < count; i++ )
	{
		const char* key = keys[i];
		if ( ! key || strchr( key, '#' ) ) { continue; }
		DisplayObject::GeometricProperty kind = DisplayObject::GeometricPropertyKindForName( key );
		int n = snprintf( buffer + used, kBufferSize - used, "%s\"%s\": %g", used > 0 ? ", " : "", key,
			(double)object.GetGeometricProperty( kind ) );
		// snprintf answers the length it wanted, so a result not below the free space means that
		// the entry was cut. The text is still terminated, and the loop ends there.
		if ( n < 0 || (size_t)n >= kBufferSize - used ) { break; }
		used += (size_t)n;
	}

	String properties;
	Instance().DumpObjectProperties( L, object, kDisplayValueKeys,
		(U32)( sizeof( kDisplayValueKeys ) / sizeof( kDisplayValueKeys[0] ) ), properties );

	LuaProxy* proxy = object.GetProxy();
	const LuaProxyVTable* extension = proxy ? proxy->GetExtensionDelegate() : nullptr;
	if ( extension )
	{
		int top = lua_gettop( L );
		if ( 1 == extension->ValueForKey( L, object, "_properties" ) && lua_isstring( L, -1 ) )
		{
			properties.Append( ", " );
			properties.Append( lua_tostring( L, -1 ) );
		}
		// Drops whatever the extension pushed, be it a usable text, another value or several. Only
		// then is the result pushed.
		lua_settop( L, top );
	}

	// GetString may answer null, which is replaced by an empty text. Lua makes its own copy, so
	// the local buffer may go out of scope afterwards.
	lua_pushfstring( L, "%s, %s", buffer, properties.GetString() ? properties.GetString() : "" );
}

// Shared end of object:removeSelf and group:remove, with three outcomes: nil for an object the
// group does not hold, a Lua error when the group has no stage, and otherwise the removed object.
int
DisplayObjectProxyVTable::RemoveChild( lua_State* L, GroupObject& group, DisplayObject* child )
{
	// Asked before the stage, so a foreign object answers nil even when the group itself is off
	// the stage.
	if ( ! group.Holds( child ) )
	{
		lua_pushnil( L );
		return 1;
	}
	if ( ! group.GetStage() )
	{
		return luaL_error( L, "ERROR: attempt to remove an object that's already been removed from the stage or whose parent/ancestor group has already been removed" );
	}
	Display* display = DisplayOf( L );
	// Without a display nothing is removed, and the push below gets null.
	DisplayObject* removed = display ? group.RemoveChild( L, *display, child ) : nullptr;
	return LuaProxy::PushObject( L, removed );
}

// Answers how many values were pushed. Fixed keys come first, then the names of geometric
// properties, then the underscore keys; 0 tells the caller that the key is not known here.
// GroupProxyVTable relies on that count.
int
DisplayObjectProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool ) const
{
	// Without a key string there is nothing to look up; number keys mean something to groups only.
	if ( ! key ) { return 0; }
	DisplayObject& o = AsDisplayObject( object );

	switch ( DisplayValueHash().Lookup( key ) )
	{
		case kTranslate: Lua::PushCachedCFunction( L, &Translate ); return 1;
		case kScale: Lua::PushCachedCFunction( L, &Scale ); return 1;
		case kRotate: Lua::PushCachedCFunction( L, &Rotate ); return 1;
		case kGetParent: Lua::PushCachedCFunction( L, &GetParentMethod ); return 1;
		case kSetReferencePoint: Lua::PushCachedCFunction( L, &SetReferencePoint ); return 1;
		case kRemoveSelf: Lua::PushCachedCFunction( L, &RemoveSelf ); return 1;
		case kLocalToContent: Lua::PushCachedCFunction( L, &LocalToContent ); return 1;
		case kContentToLocal: Lua::PushCachedCFunction( L, &ContentToLocal ); return 1;
		case kToFront: Lua::PushCachedCFunction( L, &ToFront ); return 1;
		case kToBack: Lua::PushCachedCFunction( L, &ToBack ); return 1;
		case kSetMask: Lua::PushCachedCFunction( L, &SetMask ); return 1;
		case kSetHasListener: Lua::PushCachedCFunction( L, &SetHasListener ); return 1;

		case kContentBounds:
		case kStageBounds:
			PushBounds( L, o.GetStageBounds() );
			return 1;
		case kContentWidth:
		case kStageWidth:
		{
			// The difference is cut to a whole number: edges at 0.5 and 10.9 give 10.4, which
			// reads as 10. An empty rectangle gives 0.
			const Rect& r = o.GetStageBounds();
			lua_pushinteger( L, r.NotEmpty() ? (lua_Integer)( r.xMax - r.xMin ) : 0 );
			return 1;
		}
		case kContentHeight:
		case kStageHeight:
		{
			const Rect& r = o.GetStageBounds();
			lua_pushinteger( L, r.NotEmpty() ? (lua_Integer)( r.yMax - r.yMin ) : 0 );
			return 1;
		}
		case kNumChildren:
			// Nil counts as one value, so the key is settled for an object that is no group.
			// Groups answer it earlier, in GroupValueForKey.
			lua_pushnil( L );
			return 1;
		case kLength:
		{
			GroupObject* group = o.AsGroupObject();
			lua_pushinteger( L, group ? group->NumChildren() : 0 );
			return 1;
		}
		case kIsVisible: lua_pushboolean( L, o.IsVisible() ); return 1;
		case kIsHitTestable: lua_pushboolean( L, o.IsHitTestable() ); return 1;
		// Alpha is held in 256 levels, so a value may not read back as written: 0.5 is stored as
		// 128 and reads as 128 / 255, about 0.502.
		case kAlpha: lua_pushnumber( L, (lua_Number)o.GetAlpha() / 255.0 ); return 1;
		case kParent:
		{
			StageObject* stage = o.GetStage();
			// Stricter than getParent(): besides having a stage, the object must be on the current
			// one or on a render target's root.
			bool visible = stage && ( stage->IsCurrentStage() || stage->IsRenderTargetRoot() );
			return LuaProxy::PushObject( L, visible ? VisibleParent( o ) : nullptr );
		}
		case kStage:
			return LuaProxy::PushObject( L, CurrentStageOf( o ) );
		case kX:
		case kY:
		{
			bool isX = ( kX == DisplayValueHash().Lookup( key ) );
			float value = o.GetGeometricProperty( isX ? DisplayObject::kOriginX : DisplayObject::kOriginY );
			// With an origin of 100 and an offset of 20, x reads as 80; writing 80 stores 80 + 20
			// = 100 again.
			if ( IsLegacyPosition( o ) )
			{
				Vertex2 offset = o.GetAnchorOffset();
				value -= isX ? offset.x : offset.y;
			}
			lua_pushnumber( L, value );
			return 1;
		}
		case kAnchorX: lua_pushnumber( L, o.GetAnchorX() ); return 1;
		case kAnchorY: lua_pushnumber( L, o.GetAnchorY() ); return 1;
		case kMaskX: lua_pushnumber( L, o.GetMaskGeometricProperty( DisplayObject::kOriginX ) ); return 1;
		case kMaskY: lua_pushnumber( L, o.GetMaskGeometricProperty( DisplayObject::kOriginY ) ); return 1;
		case kMaskScaleX: lua_pushnumber( L, o.GetMaskGeometricProperty( DisplayObject::kScaleX ) ); return 1;
		case kMaskScaleY: lua_pushnumber( L, o.GetMaskGeometricProperty( DisplayObject::kScaleY ) ); return 1;
		case kMaskRotation: lua_pushnumber( L, o.GetMaskGeometricProperty( DisplayObject::kRotation ) ); return 1;
		case kIsHitTestMasked:
			// Reads false without a mask, whatever the object's own flag says.
			lua_pushboolean( L, o.GetMask() && o.IsHitTestMasked() );
			return 1;
		default:
			break;
	}

	// Reached only by keys outside the list above. A name that is no geometric property gives a
	// kind that is not below kNumGeometricProperties.
	DisplayObject::GeometricProperty kind = DisplayObject::GeometricPropertyKindForName( key );
	if ( kind < DisplayObject::kNumGeometricProperties )
	{
		lua_pushnumber( L, o.GetGeometricProperty( kind ) );
		return 1;
	}
	if ( IsKey( key, "_properties" ) )
	{
		PushProperties( L, o );
		return 1;
	}
	if ( IsKey( key, "_type" ) ) { PushStringOrNil( L, o.GetTypeName() ); return 1; }
	if ( IsKey( key, "_defined" ) ) { PushStringOrNil( L, o.GetCreationLocation() ); return 1; }
	if ( IsKey( key, "_lastChange" ) ) { o.PushLastChangeLocation( L ); return 1; }
	return 0;
}

// True means that the key is dealt with, even if its value was ignored; false leaves the key to
// the caller. Unknown keys that are numbers, or strings reading as numbers, count as dealt with,
// so neither 5 nor "5" is handed back.
bool
DisplayObjectProxyVTable::SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const
{
	if ( ! key ) { return false; }
	DisplayObject& o = AsDisplayObject( object );
	bool handled = true;

	S32 index = DisplaySetHash().Lookup( key );
	switch ( index )
	{
		case kSetIsVisible: o.SetVisible( lua_toboolean( L, valueIndex ) ); break;
		case kSetIsHitTestable: o.SetProperty( DisplayObject::kIsHitTestable, lua_toboolean( L, valueIndex ) ); break;
		case kSetAlpha:
		{
			// The nearest level, clamped (NaN gives 0): 0.5 is 128.
			o.SetAlpha( RGBA::FromUnit( lua_tonumber( L, valueIndex ) ) );
			break;
		}
		// These keys can only be read. The value is dropped without a message, but the key still
		// counts as handled.
		case kSetParent:
		case kSetStage:
		case kSetStageBounds:
			break;
		case kSetX:
		case kSetY:
		{
			bool isX = ( kSetX == index );
			// A value that is no number is taken as 0 here, while the anchors below raise an error
			// for it.
			float value = (float)lua_tonumber( L, valueIndex );
			if ( IsLegacyPosition( o ) )
			{
				Vertex2 offset = o.GetAnchorOffset();
				value += isX ? offset.x : offset.y;
			}
			// Declared before the setter so that it is in force while the setter runs.
			CallingThreadScope caller( L );
			o.SetGeometricProperty( isX ? DisplayObject::kOriginX : DisplayObject::kOriginY, value );
			break;
		}
		case kSetAnchorX:
		case kSetAnchorY:
		{
			bool isX = ( kSetAnchorX == index );
			// The type is tested strictly, so the string "0.5" is an error as well.
			if ( LUA_TNUMBER != lua_type( L, valueIndex ) )
			{
				luaL_error( L, isX ? "ERROR: o.anchorX can only be set to a number.\n" : "ERROR: o.anchorY can only be set to a number.\n" );
				return true;
			}
			float value = (float)lua_tonumber( L, valueIndex );
			StageObject* stage = o.GetStage();
			// The setting is reached through the stage's display, so an object without a stage
			// keeps its value unclamped. With clamping, 1.5 becomes 1 and -0.2 becomes 0.
			if ( stage && stage->GetDisplay().GetDefaults().IsAnchorClamped() )
			{
				value = value < 0.0f ? 0.0f : ( value > 1.0f ? 1.0f : value );
			}
			if ( isX ) { o.SetAnchorX( value ); } else { o.SetAnchorY( value ); }
			break;
		}
		case kSetMaskX:
		case kSetMaskY:
		case kSetMaskScaleX:
		case kSetMaskScaleY:
		case kSetMaskRotation:
		{
			// In the order of the mask keys in DisplaySetKey: kSetMaskScaleX - kSetMaskX is 2 and
			// selects kScaleX.
			static const DisplayObject::GeometricProperty kMaskProperties[] = { DisplayObject::kOriginX,
				DisplayObject::kOriginY, DisplayObject::kScaleX, DisplayObject::kScaleY, DisplayObject::kRotation };
			float value = 0.0f;
			// When the value is refused, the mask keeps what it had.
			if ( LuaArguments::ReadFinite( L, valueIndex, "object", key, value ) )
			{
				o.SetMaskGeometricProperty( kMaskProperties[index - kSetMaskX], value );
			}
			break;
		}
		case kSetIsHitTestMasked: o.SetHitTestMasked( lua_toboolean( L, valueIndex ) ); break;
		default:
		{
			DisplayObject::GeometricProperty kind = DisplayObject::GeometricPropertyKindForName( key );
			if ( kind < DisplayObject::kNumGeometricProperties )
			{
				CallingThreadScope caller( L );
				o.SetGeometricProperty( kind, (float)lua_tonumber( L, valueIndex ) );
			}
			else
			{
				// Numeric keys are dropped; any other key belongs to the game.
				handled = IsNumericKey( L, 2 );
			}
			break;
		}
	}

	// Done after the change, and also for keys whose value was dropped; a key left to the caller
	// is not noted.
	if ( handled ) { o.NoteLastChange( L ); }
	return handled;
}

// ----------------------------------------------------------------------------
// GroupProxyVTable
// ----------------------------------------------------------------------------

const GroupProxyVTable&
GroupProxyVTable::Instance()
{
	static const GroupProxyVTable sTable;
	return sTable;
}

const LuaProxyVTable&
GroupProxyVTable::Parent() const
{
	// The same table that ValueForKey and SetValueForKey below fall back to.
	return DisplayObjectProxyVTable::Instance();
}

// Handles only what a group adds to a display object. A null key stands for a key that is no
// string, so the key itself is then read from stack index 2.
int
GroupProxyVTable::GroupValueForKey( lua_State* L, GroupObject& group, const char key[] ) const
{
	if ( ! key )
	{
		// A number key reads a child.
		if ( LUA_TNUMBER != lua_type( L, 2 ) ) { return 0; }
		lua_Number n = lua_tonumber( L, 2 );
		// The range is tested on the Lua number, before the cast, so huge values and NaN do not
		// reach it. With 3 children, 2.7 is cut to 2 and reads ChildAt( 1 ).
		if ( n >= 1.0 && n <= (lua_Number)group.NumChildren() )
		{
			return LuaProxy::PushObject( L, &group.ChildAt( (S32)n - 1 ) );
		}
		return 0;
	}
	switch ( GroupValueHash().Lookup( key ) )
	{
		case kGroupInsert: Lua::PushCachedCFunction( L, &GroupInsert ); return 1;
		case kGroupRemove: Lua::PushCachedCFunction( L, &GroupRemove ); return 1;
		case kGroupNumChildren: lua_pushinteger( L, group.NumChildren() ); return 1;
		case kGroupAnchorChildren: lua_pushboolean( L, group.IsAnchorChildren() ); return 1;
		default: break;
	}
	return 0;
}

int
GroupProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool overrideRestriction ) const
{
	GroupObject* group = AsDisplayObject( object ).AsGroupObject();
	if ( ! group ) { return 0; }
	// The group's keys come first, so numChildren gives the count and not the nil of the base
	// table.
	int n = GroupValueForKey( L, *group, key );
	if ( n > 0 ) { return n; }
	// A number key that named no child ends here, because the base table works with strings only.
	if ( ! key ) { return 0; }

	n = DisplayObjectProxyVTable::ValueForKey( L, object, key, overrideRestriction );
	if ( n > 0 && IsKey( key, "_properties" ) )
	{
		String own;
		DumpObjectProperties( L, object, kGroupValueKeys, (U32)( sizeof( kGroupValueKeys ) / sizeof( kGroupValueKeys[0] ) ), own );
		// The base table's text is on top of the stack and becomes the second part of the new
		// string.
		lua_pushfstring( L, "{ %s, %s }", own.GetString() ? own.GetString() : "", lua_tostring( L, -1 ) );
		// Removes the base text from below the new string, so that n still matches what was
		// pushed.
		lua_remove( L, -2 );
	}
	return n;
}

bool
GroupProxyVTable::SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const
{
	// Position 0 is anchorChildren, the only key that a group writes by itself.
	if ( key && 0 == GroupSetHash().Lookup( key ) )
	{
		// Returns without NoteLastChange, which the base table calls for the keys it handles.
		AsDisplayObject( object ).SetAnchorChildren( lua_toboolean( L, valueIndex ) );
		return true;
	}
	return DisplayObjectProxyVTable::SetValueForKey( L, object, key, valueIndex );
}

// ----------------------------------------------------------------------------
// StageProxyVTable
// ----------------------------------------------------------------------------

const StageProxyVTable&
StageProxyVTable::Instance()
{
	static const StageProxyVTable sTable;
	return sTable;
}

const LuaProxyVTable&
StageProxyVTable::Parent() const
{
	return GroupProxyVTable::Instance();
}

int
StageProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool overrideRestriction ) const
{
	// Tested before the group's keys, and position 0 is setFocus, the stage's only key of its own.
	if ( key && 0 == StageValueHash().Lookup( key ) )
	{
		Lua::PushCachedCFunction( L, &StageSetFocus );
		return 1;
	}
	// Number keys come through here as well and read the stage's children as for any group.
	int n = GroupProxyVTable::ValueForKey( L, object, key, overrideRestriction );
	if ( n > 0 && IsKey( key, "_properties" ) )
	{
		String own;
		// The 1 is the length of kStageValueKeys and has to grow with it.
		DumpObjectProperties( L, object, kStageValueKeys, 1, own );
		// The group's text already has braces, so the stage's text nests it: its own keys first,
		// then the group's part in a pair of its own.
		lua_pushfstring( L, "{ %s, %s }", own.GetString() ? own.GetString() : "", lua_tostring( L, -1 ) );
		lua_remove( L, -2 );
	}
	return n;
}

} // namespace Rtt
