/*
 * Runs the main chunk between the delegate's two calls and records its status before the start
 * event goes out. Without a Lua state it only sets the executing flag.
 */
#include "Runtime/Rtt_LoadMainTask.h"

#include "Events/Rtt_SystemEvent.h"
#include "Lua/Rtt_Lua.h"
#include "Runtime/Rtt_MRuntimeDelegate.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

namespace Rtt
{

void
LoadMainTask::operator()( Scheduler& sender )
{
	Runtime& runtime = sender.GetOwner();
	lua_State* L = runtime.VMState();
	runtime.SetFlags( Runtime::kIsApplicationExecuting, true );
	if ( ! L ) { return; }

	const MRuntimeDelegate* delegate = runtime.GetDelegate();
	if ( delegate )
	{
		LuaStackGuard guard( L, "WillLoadMain()" );
		delegate->WillLoadMain( runtime );
		guard.Check();
	}

	int top = lua_gettop( L );
	runtime.PushLaunchArgs( false );
	int status = runtime.RunGameChunk( L, "main.lu", "main.lua", 1, true );
	// Drops whatever the chunk left behind, so the stack height is the same for any status.
	lua_settop( L, top );
	runtime.SetMainChunkStatus( status );

	runtime.DispatchSystemEvent( SystemEvent::kOnAppStart );

	if ( delegate )
	{
		LuaStackGuard guard( L, "DidLoadMain()" );
		delegate->DidLoadMain( runtime );
		guard.Check();
	}
}

} // namespace Rtt
