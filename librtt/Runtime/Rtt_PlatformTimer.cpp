/*
 * Hands each tick to the callback given to the constructor.
 */
#include "Runtime/Rtt_PlatformTimer.h"

#include "Runtime/Rtt_MCallback.h"

namespace Rtt
{

PlatformTimer::~PlatformTimer()
{
}

void
PlatformTimer::Fire()
{
	fCallback();
}

} // namespace Rtt
