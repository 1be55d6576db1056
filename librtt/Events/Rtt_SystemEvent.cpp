#include "Events/Rtt_SystemEvent.h"

#include <lua.hpp>

namespace Rtt
{

const char*
SystemEvent::StringForType( int type )
{
	static const char* kNames[] =
	{
		"applicationExit",
		"applicationStart",
		"applicationSuspend",
		"applicationResume",
		"applicationOpen"
	};
	return ( type >= 0 && type < kNumTypes ) ? kNames[type] : nullptr;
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
	const char* type = StringForType( fType );
	if ( type )
	{
		lua_pushstring( L, type );
		lua_setfield( L, -2, "type" );
	}
	return 1;
}

const char*
InternalSystemEvent::Name() const
{
	return "_internalSystem";
}

} // namespace Rtt
