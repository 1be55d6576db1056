#include "Display/Objects/Rtt_PlatformDisplayObject.h"

#include "Events/Rtt_MContentMapping.h"
#include "Events/Rtt_MEvent.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_MLuaProxyable.h"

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
		return static_cast< PlatformDisplayObject* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	}
	keyIndex = 2;
	if ( ! lua_istable( L, 1 ) ) { return nullptr; }
	MLuaProxyable* object = LuaProxy::ToObject( L, 1 );
	return dynamic_cast< PlatformDisplayObject* >( object );
}

} // namespace

PlatformDisplayObject::PlatformDisplayObject()
:	fHandle( nullptr ),
	fContentToScreenSx( 1.0f ),
	fContentToScreenSy( 1.0f )
{
}

PlatformDisplayObject::~PlatformDisplayObject()
{
	delete fHandle;
}

bool
PlatformDisplayObject::HitTest( float, float )
{
	return false;
}

void
PlatformDisplayObject::ReciprocalScale( const MContentMapping& display, float& sx, float& sy )
{
	float x = 1.0f, y = 1.0f;
	display.CalculateContentToScreenScale( x, y );
	sx = ( 0.0f != x ) ? 1.0f / x : 1.0f;
	sy = ( 0.0f != y ) ? 1.0f / y : 1.0f;
}

void
PlatformDisplayObject::Preinitialize( const MContentMapping& display )
{
	ReciprocalScale( display, fContentToScreenSx, fContentToScreenSy );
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
	MLuaProxyable* object = dynamic_cast< MLuaProxyable* >( this );
	if ( L && object )
	{
		LuaProxy::DispatchEventHandled( L, *object, event );
	}
}

void
PlatformDisplayObject::CalculateScreenBounds( const MContentMapping& display, Rect& bounds, float sx, float sy )
{
	if ( bounds.IsEmpty() ) { return; }
	bounds.Translate( display.ContentOriginX(), display.ContentOriginY() );
	bounds.Scale( sx, sy );
}

void
PlatformDisplayObject::GetScreenBounds( const MContentMapping& display, Rect& bounds ) const
{
	CalculateScreenBounds( display, bounds, fContentToScreenSx, fContentToScreenSy );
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
	lua_pushboolean( L, object->SetNativeProperty( L, lua_tostring( L, keyIndex ), keyIndex + 1 ) );
	return 1;
}

} // namespace Rtt
