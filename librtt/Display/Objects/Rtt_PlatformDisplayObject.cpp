/*
 * Gives native views a place in the display tree: position and self bounds from a content
 * rectangle, a scale to screen points, and a route for events and properties between view and Lua.
 * Preinitialize sets the scale and SetHandle the Lua state; until then the scale is 1 and events
 * are dropped. Events reach Lua through CallHoldingObjects, so a listener may remove the object
 * during its own call. The property functions go the other way, finding the object from the Lua
 * arguments and handing the key to virtual methods.
 */
#include "Display/Objects/Rtt_PlatformDisplayObject.h"

#include "Display/Lua/Proxies/Rtt_NativeObjectProxyVTable.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Display/Rtt_Display.h"
#include "Events/Rtt_MContentMapping.h"
#include "Events/Rtt_MEvent.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_MLuaProxyable.h"
#include "Platform/Rtt_NativeScreenMapping.h"
#include "Runtime/Rtt_Runtime.h"

namespace Rtt
{

namespace
{

// The object and the index of the key for the native-property functions (object null when
// there is none).
PlatformDisplayObject*
NativeObjectArgument( lua_State* L, int& keyIndex )
{
	if ( LUA_TSTRING == lua_type( L, 1 ) )
	{
		keyIndex = 1;
		// A static_cast from void* adjusts nothing, so the light userdata must have been pushed as
		// a PlatformDisplayObject pointer, not as a pointer to one of its bases.
		return static_cast< PlatformDisplayObject* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	}
	keyIndex = 2;
	if ( ! lua_istable( L, 1 ) ) { return nullptr; }
	MLuaProxyable* object = LuaProxy::ToObject( L, 1 );
	// An object of another kind, or a null one, ends as null here, and the callers then log a
	// warning and return no results.
	return dynamic_cast< PlatformDisplayObject* >( object );
}

} // namespace

const LuaProxyVTable&
PlatformDisplayObject::GetProxyVTable( Kind kind )
{
	return NativeObjectProxyVTable::Instance( kind );
}

PlatformDisplayObject::PlatformDisplayObject( const Rect& bounds )
:	DisplayObject(),
	fHandle( nullptr ),
	fContentToScreenSx( 1.0f ),
	fContentToScreenSy( 1.0f ),
	fSelfBounds( bounds ),
	fDisplay( nullptr )
{
	float x = bounds.xMin, y = bounds.yMin;
	if ( bounds.NotEmpty() )
	{
		// A rectangle from (10, 20) to (110, 60) puts the object at (60, 40) with self bounds from
		// (-50, -20) to (50, 20).
		x = bounds.xMin + ( bounds.xMax - bounds.xMin ) * 0.5f;
		y = bounds.yMin + ( bounds.yMax - bounds.yMin ) * 0.5f;
		fSelfBounds.MoveCenterToOrigin();
	}
	Translate( x, y );
}

PlatformDisplayObject::~PlatformDisplayObject()
{
	delete fHandle;
}

void
PlatformDisplayObject::Draw( Renderer& ) const
{
}

void
PlatformDisplayObject::GetSelfBounds( Rect& rect ) const
{
	rect = fSelfBounds;
}

bool
PlatformDisplayObject::HitTest( float, float )
{
	return false;
}

bool
PlatformDisplayObject::GetTrimmedFrameOffset( float&, float&, bool ) const
{
	return false;
}

bool
PlatformDisplayObject::GetTrimmedFrameOffsetForAnchor( float&, float& ) const
{
	return false;
}

void
PlatformDisplayObject::OnMessage( uintptr_t, uintptr_t, uintptr_t )
{
}

void
PlatformDisplayObject::SetSelfBounds( float width, float height )
{
	if ( fSelfBounds.IsEmpty() ) { fSelfBounds.InitializeCentered( 0.0f, 0.0f ); }
	if ( width >= 0.0f )
	{
		// InitializeCentered takes half sides, so the kept height is halved too: width 200 and
		// height -1 turn 100 by 40 into 200 by 40.
		fSelfBounds.InitializeCentered( width * 0.5f, fSelfBounds.Height() * 0.5f );
		Invalidate( kTransformRequest );
	}
	if ( height >= 0.0f )
	{
		fSelfBounds.InitializeCentered( fSelfBounds.Width() * 0.5f, height * 0.5f );
		Invalidate( kTransformRequest );
	}
}

void
PlatformDisplayObject::ReciprocalScale( const MContentMapping& display, float& sx, float& sy )
{
	NativeScreenMapping::ReciprocalScale( display, sx, sy );
}

void
PlatformDisplayObject::Preinitialize( const MContentMapping& display )
{
	fDisplay = &display;
	// The factors are copied at this moment; if the display's scale changes, this must be called
	// again before GetScreenBounds uses the new one.
	ReciprocalScale( display, fContentToScreenSx, fContentToScreenSy );
}

bool
PlatformDisplayObject::Initialize()
{
	return false;
}

int
PlatformDisplayObject::ValueForKey( lua_State*, const char* ) const
{
	return 0;
}

bool
PlatformDisplayObject::SetValueForKey( lua_State*, const char*, int )
{
	return false;
}

int
PlatformDisplayObject::GetNativeProperty( lua_State* L, const char* key ) const
{
	Rtt_Log( "WARNING: [object.getNativeProperty()] The native object does not support the key (%s) on this platform.\n", key ? key : "" );
	return 0;
}

bool
PlatformDisplayObject::SetNativeProperty( lua_State* L, const char* key, int )
{
	Rtt_Log( "WARNING: [object.setNativeProperty()] The native object does not support the key (%s) on this platform.\n", key ? key : "" );
	return false;
}

void
PlatformDisplayObject::SetHandle( const LuaStateHandle& handle )
{
	delete fHandle;
	fHandle = new LuaStateHandle( handle );
}

void
PlatformDisplayObject::DispatchEventWithTarget( const MEvent& event )
{
	lua_State* L = fHandle ? fHandle->Dereference() : nullptr;
	if ( L ) { CallHoldingObjects( [this, L, &event]() { DispatchEventHandled( L, event ); } ); }
}

void
PlatformDisplayObject::CallHoldingObjects( void ( *call )( void* ), void* context ) const
{
	lua_State* L = fHandle ? fHandle->Dereference() : nullptr;
	Runtime* runtime = L ? LuaContext::GetRuntime( L ) : nullptr;
	if ( ! runtime )
	{
		// Without a live Lua state or a runtime there is nothing to hold objects with, yet the
		// call is still made.
		call( context );
		return;
	}
	// The hold lasts until the end of this scope, so it must be declared before the call to cover
	// all of it.
	Runtime::ObjectHold hold( *runtime );
	call( context );
}

void
PlatformDisplayObject::CalculateScreenBounds( const MContentMapping& display, Rect& bounds, float sx, float sy )
{
	NativeScreenMapping::CalculateScreenBounds( display, bounds, sx, sy );
}

void
PlatformDisplayObject::GetScreenBounds( const MContentMapping& display, Rect& bounds ) const
{
	CalculateScreenBounds( display, bounds, fContentToScreenSx, fContentToScreenSy );
}

void
PlatformDisplayObject::GetContentOffsets( float& ox, float& oy ) const
{
	ox = 0.0f;
	oy = 0.0f;
	if ( StageObject* stage = GetStage() )
	{
		ox = stage->GetDisplay().ContentOriginX();
		oy = stage->GetDisplay().ContentOriginY();
	}
}

int
PlatformDisplayObject::GetNativePropertyFunction( lua_State* L )
{
	int keyIndex = 1;
	PlatformDisplayObject* object = NativeObjectArgument( L, keyIndex );
	if ( ! object || LUA_TSTRING != lua_type( L, keyIndex ) )
	{
		Rtt_Log( "WARNING: [object.getNativeProperty()] Key parameter is mandatory\n" );
		return 0;
	}
	return object->GetNativeProperty( L, lua_tostring( L, keyIndex ) );
}

int
PlatformDisplayObject::SetNativePropertyFunction( lua_State* L )
{
	int keyIndex = 1;
	PlatformDisplayObject* object = NativeObjectArgument( L, keyIndex );
	if ( ! object || LUA_TSTRING != lua_type( L, keyIndex ) )
	{
		Rtt_Log( "WARNING: [object.setNativeProperty()] Key parameter is mandatory\n" );
		return 0;
	}
	// The value follows the key: index 2 when the key came first, index 3 after a proxy. The
	// pushed boolean tells whether the write was taken.
	lua_pushboolean( L, object->SetNativeProperty( L, lua_tostring( L, keyIndex ), keyIndex + 1 ) );
	return 1;
}

} // namespace Rtt
