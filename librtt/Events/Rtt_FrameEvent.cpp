/*
 * Provides the per-frame events as shared, stateless instances. Push reads the frame values from
 * the Runtime when called, so one object serves every frame.
 */
#include "Events/Rtt_FrameEvent.h"

#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_Runtime.h"

namespace Rtt
{

const FrameEvent&
FrameEvent::Constant()
{
	static const FrameEvent sEvent;
	return sEvent;
}

const char*
FrameEvent::Name() const
{
	return "enterFrame";
}

int
FrameEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	// The Runtime is looked up from the Lua state; without one, the table goes out lacking "frame"
	// and "time".
	const Runtime* runtime = LuaContext::GetRuntime( L );
	if ( runtime )
	{
		lua_pushnumber( L, runtime->GetFrameCount() );
		lua_setfield( L, -2, "frame" );
		lua_pushnumber( L, runtime->GetElapsedMS() );
		lua_setfield( L, -2, "time" );
	}
	return 1;
}

const LateUpdateEvent&
LateUpdateEvent::Constant()
{
	static const LateUpdateEvent sEvent;
	return sEvent;
}

const char*
LateUpdateEvent::Name() const
{
	return "lateUpdate";
}

} // namespace Rtt
