// What a plug-in can do with the handles its callbacks hold: redraw an object's scene,
// reserve slots, obtain handles of parents and children, count children and send
// messages. Each answers 0 instead of failing: a stale, foreign or wrongly kinded handle
// simply finds nothing.
#include "objects/LumoraObjects.h"

#include "Display/Objects/Rtt_DisplayObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Handles/Rtt_ObjectHandleScope.h"

using namespace Rtt;

namespace
{

// An object handle of either display kind.
DisplayObject*
ResolveObject( LumoraObjectHandle handle )
{
	void* object = ObjectHandleScope::Resolve( handle, GetDisplayObjectHandleKind() );
	if ( ! object ) { object = ObjectHandleScope::Resolve( handle, GetGroupObjectHandleKind() ); }
	return static_cast< DisplayObject* >( object );
}

GroupObject*
ResolveGroup( LumoraObjectHandle handle )
{
	DisplayObject* object = static_cast< DisplayObject* >( ObjectHandleScope::Resolve( handle, GetGroupObjectHandleKind() ) );
	return object ? object->AsGroupObject() : nullptr;
}

// Fills slot of scope (the innermost when the query began) with object.
int
Fill( ObjectHandleScope* scope, LumoraObjectHandle slot, DisplayObject* object, ObjectHandleKind& kind )
{
	return scope && scope->FillSlot( slot, object, kind ) ? 1 : 0;
}

} // namespace

int
LumoraObjectInvalidate( LumoraObjectHandle handle )
{
	DisplayObject* object = ResolveObject( handle );
	if ( ! object ) { return 0; }
	object->InvalidateScene();
	return 1;
}

LumoraObjectHandle
LumoraObjectGetAvailableSlot( void )
{
	return ObjectHandleScope::ReserveSlot();
}

int
LumoraObjectGetParent( LumoraObjectHandle object, LumoraObjectHandle slot )
{
	ObjectHandleScope* scope = ObjectHandleScope::Innermost();
	DisplayObject* o = ResolveObject( object );
	if ( ! slot || ! o ) { return 0; }
	GroupObject* parent = o->IsRenderTargetRoot() ? nullptr : o->GetParent();
	return Fill( scope, slot, parent, GetGroupObjectHandleKind() );
}

int
LumoraGroupObjectGetChild( LumoraObjectHandle group, int index, LumoraObjectHandle slot )
{
	ObjectHandleScope* scope = ObjectHandleScope::Innermost();
	GroupObject* g = ResolveGroup( group );
	if ( index < 0 || ! slot || ! g || index >= g->NumChildren() ) { return 0; }
	return Fill( scope, slot, &g->ChildAt( index ), GetDisplayObjectHandleKind() );
}

int
LumoraGroupObjectGetNumChildren( LumoraObjectHandle group )
{
	GroupObject* g = ResolveGroup( group );
	return g ? g->NumChildren() : 0;
}

int
LumoraObjectSendMessage( LumoraObjectHandle object, void* a, void* b, void* c )
{
	DisplayObject* o = ResolveObject( object );
	if ( ! o ) { return 0; }
	o->OnMessage( uintptr_t( a ), uintptr_t( b ), uintptr_t( c ) );
	return 1;
}
