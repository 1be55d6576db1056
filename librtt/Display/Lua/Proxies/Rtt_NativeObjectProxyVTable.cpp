/*
 * Routes property reads and writes of native display objects, giving the object itself the first
 * say. A key it does not answer goes to the display-object table, and a read that is still
 * unanswered may match one of two native property methods.
 */
#include "Display/Lua/Proxies/Rtt_NativeObjectProxyVTable.h"

#include "Display/Objects/Rtt_PlatformDisplayObject.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

const NativeObjectProxyVTable&
NativeObjectProxyVTable::Instance( int kind )
{
	static const NativeObjectProxyVTable sTables[5];
	// An out-of-range kind, such as 5 or -1, picks index 0.
	return sTables[( kind >= 0 && kind < 5 ) ? kind : 0];
}

int
NativeObjectProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
	bool overrideRestriction ) const
{
	if ( ! key ) { return 0; }
	// This cast is unchecked: callers must pass a PlatformDisplayObject.
	const PlatformDisplayObject& native = static_cast< const PlatformDisplayObject& >(
		static_cast< const DisplayObject& >( object ) );
	int result = native.ValueForKey( L, key );
	if ( 0 == result ) { result = DisplayObjectProxyVTable::ValueForKey( L, object, key, overrideRestriction ); }
	if ( 0 == result )
	{
		lua_CFunction function = nullptr;
		if ( 0 == strcmp( key, "getNativeProperty" ) ) { function = &PlatformDisplayObject::GetNativePropertyFunction; }
		else if ( 0 == strcmp( key, "setNativeProperty" ) ) { function = &PlatformDisplayObject::SetNativePropertyFunction; }
		if ( function )
		{
			// The method gets its object from upvalue 1.
			lua_pushlightuserdata( L, const_cast< PlatformDisplayObject* >( &native ) );
			lua_pushcclosure( L, function, 1 );
			result = 1;
		}
	}
	if ( result > 0 && 0 == strcmp( key, "_properties" ) && lua_isstring( L, -1 ) )
	{
		// The description gains braces here: a becomes { a }. lua_replace then puts the new text
		// in the old one's slot, leaving one result.
		lua_pushfstring( L, "{ %s }", lua_tostring( L, -1 ) );
		lua_replace( L, -2 );
	}
	return result;
}

bool
NativeObjectProxyVTable::SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const
{
	if ( ! key ) { return false; }
	PlatformDisplayObject& native = static_cast< PlatformDisplayObject& >( static_cast< DisplayObject& >( object ) );
	// The display-object table sees the write just when the object refuses it.
	return native.SetValueForKey( L, key, valueIndex )
		|| DisplayObjectProxyVTable::SetValueForKey( L, object, key, valueIndex );
}

const LuaProxyVTable&
NativeObjectProxyVTable::Parent() const
{
	return DisplayObjectProxyVTable::Instance();
}

} // namespace Rtt
