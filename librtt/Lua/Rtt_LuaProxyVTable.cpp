/*
 * Holds the default behaviour of property tables and writes chosen properties of an object as JSON
 * text.
 */
#include "Lua/Rtt_LuaProxyVTable.h"

#include "Core/Rtt_String.h"
#include "Lua/Rtt_Lua.h"

#include <cstring>

namespace Rtt
{

bool
LuaProxyVTable::SetValueForKey( lua_State*, MLuaProxyable&, const char[], int ) const
{
	return false;
}

const LuaProxyVTable&
LuaProxyVTable::Parent() const
{
	return *this;
}

bool
LuaProxyVTable::DumpObjectProperties( lua_State* L, const MLuaProxyable& object, const char** keys, U32 numKeys,
	String& out ) const
{
	enum { kBufferSize = 10240 };
	char buffer[kBufferSize];

	for ( U32 i = 0; keys && i < numKeys; i++ )
	{
		const char* key = keys[i];
		if ( ! key || strchr( key, '#' ) ) { continue; }

		int top = lua_gettop( L );
		int n = ValueForKey( L, object, key );
		if ( n > 0 )
		{
			// Emptied for each key, so a property that writes no text adds no separator either.
			buffer[0] = '\0';
			Lua::PropertyToJSON( L, -1, key, buffer, sizeof( buffer ), 0 );
			// Text already in out counts too: the first member appended to it is preceded by ", ".
			if ( ! out.IsEmpty() && '\0' != buffer[0] ) { out.Append( ", " ); }
			out.Append( buffer );
		}
		// Drops however many values ValueForKey pushed.
		lua_settop( L, top );
	}
	return true;
}

bool
LuaProxyVTable::SetNoKey( lua_State*, MLuaProxyable&, const char[], int )
{
	return false;
}

void
LuaProxyVTable::DoNothing()
{
}

} // namespace Rtt
