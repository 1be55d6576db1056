/*
 * Keeps one deadline in clock ticks and delivers a callback tick when it is polled at or after
 * that deadline. The timer stays registered with the platform from construction to destruction,
 * whether it is running or stopped.
 */
#include "Rtt_HostTimer.h"

#include "Rtt_HostClock.h"
#include "Rtt_HostPlatform.h"

namespace Rtt
{

HostTimer::HostTimer( MCallback& callback, HostPlatform& platform )
:	PlatformTimer( callback ),
	fPlatform( platform ),
	fInterval( 0 ),
	fNextFire( 0 ),
	fRunning( false )
{
	fPlatform.AddTimer( this );
}

HostTimer::~HostTimer()
{
	fPlatform.RemoveTimer( this );
}

void
HostTimer::Start()
{
	fRunning = true;
	fNextFire = fPlatform.GetClock().Now() + HostClock::MillisecondsToTicks( fInterval );
}

void
HostTimer::Stop()
{
	fRunning = false;
}

void
HostTimer::SetInterval( U32 milliseconds )
{
	fInterval = milliseconds;
	if ( fRunning )
	{
		fNextFire = fPlatform.GetClock().Now() + HostClock::MillisecondsToTicks( fInterval );
	}
}

bool
HostTimer::FireIfDue()
{
	U64 now = fPlatform.GetClock().Now();
	if ( ! fRunning || now < fNextFire ) { return false; }

	U64 interval = HostClock::MillisecondsToTicks( fInterval );
	// Stepping from the old deadline keeps the pace: with interval 10 and deadline 100, a poll at
	// 103 gives 110. A poll at 125 finds 110 already past, so the next deadline becomes 135.
	fNextFire += interval;
	if ( fNextFire <= now && interval > 0 )
	{
		fNextFire = now + interval;
	}
	// The deadline moves before the callback runs, so a Stop or SetInterval made inside the
	// callback is not overwritten.
	Fire();
	return true;
}

} // namespace Rtt
