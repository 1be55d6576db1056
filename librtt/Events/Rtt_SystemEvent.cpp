/*
 * Builds the Lua tables for application lifecycle events. The type number is translated to its
 * name at push time, and the open event extends the same table with the URL and command line. Its
 * strings and argument array are borrowed, so they must remain valid until the push.
 */
#include "Events/Rtt_SystemEvent.h"

#include "Events/Rtt_EventFields.h"
#include "Events/Rtt_EventNames.h"

#include <lua.hpp>

namespace Rtt
{

const char*
SystemEvent::StringForType( int type )
{
	return EventNames::StringFor( EventNames::kSystemEventType, type );
}

const char*
SystemEvent::Name() const
{
	return "system";
}

int
SystemEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetString( L, "type", StringForType( fType ) );
	return 1;
}

const char*
InternalSystemEvent::Name() const
{
	return "_internalSystem";
}

// The count is forced to 0 for a null array or a negative number, so Push can loop without testing
// fArgs.
SystemOpenEvent::SystemOpenEvent( const char* url, const char* const* args, int numArgs, const char* dir )
:	SystemEvent( kOnAppOpen ),
	fUrl( url ),
	fArgs( args ),
	fNumArgs( args && numArgs > 0 ? numArgs : 0 ),
	fDir( dir )
{
}

int
SystemOpenEvent::Push( lua_State* L ) const
{
	SystemEvent::Push( L );
	EventFields::SetString( L, "url", fUrl );

	lua_createtable( L, fNumArgs, 0 );
	for ( int i = 0; i < fNumArgs; i++ )
	{
		// A nil would leave a hole in the array: "a", null, "b" becomes "a", "", "b" with length
		// 3.
		lua_pushstring( L, fArgs[i] ? fArgs[i] : "" );
		lua_rawseti( L, -2, i + 1 );
	}
	lua_setfield( L, -2, "commandLineArgs" );

	EventFields::SetString( L, "commandLineDir", fDir );
	return 1;
}

} // namespace Rtt
