/*
 * Nests the runtime's guard inside the platform's begin and end hooks, undoing both in reverse
 * order.
 */
#include "Runtime/Rtt_RuntimeGuard.h"

#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_MRuntimeDisplay.h"
#include "Runtime/Rtt_Runtime.h"

namespace Rtt
{

RuntimeGuard::RuntimeGuard( Runtime& runtime )
:	fRuntime( runtime ),
	fPlatform( runtime.Platform() )
{
	fPlatform.BeginRuntime( fRuntime );
	fRuntime.EnterGuard();
}

RuntimeGuard::~RuntimeGuard()
{
	MRuntimeDisplay* display = fRuntime.GetDisplay();
	// LeaveGuard is tested first so that a missing display or Lua state cannot short-circuit past
	// it.
	if ( fRuntime.LeaveGuard() && display && fRuntime.VMState() )
	{
		display->Collect( fRuntime.VMState() );
	}
	fPlatform.EndRuntime( fRuntime );
}

} // namespace Rtt
