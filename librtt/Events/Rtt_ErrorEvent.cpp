/*
 * Adds the error fields only when a message is set; a code alone does not reach Lua.
 */
#include "Events/Rtt_ErrorEvent.h"

#include "Events/Rtt_EventFields.h"

namespace Rtt
{

int
ErrorEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	if ( fErrorMsg )
	{
		EventFields::SetString( L, "errorMessage", fErrorMsg );
		EventFields::SetInteger( L, "errorCode", fErrorCode );
	}
	return 1;
}

} // namespace Rtt
