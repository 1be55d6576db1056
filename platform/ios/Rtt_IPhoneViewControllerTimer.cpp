/*
 * Passes the wanted frame interval to the view controller as a frame rate, and reads from that
 * controller whether the timer is running.
 */
#include "Rtt_IPhoneViewControllerTimer.h"

#include "Rtt_LumoraViewController.h"

namespace Rtt
{

namespace
{

// So that the first interval set always differs from the current one.
const U32 kUnsetInterval = 0x8000000;

} // namespace

IPhoneViewControllerTimer::IPhoneViewControllerTimer( MCallback& callback, LumoraViewController& controller )
:	PlatformTimer( callback ),
	fInterval( kUnsetInterval ),
	fController( controller )
{
}

IPhoneViewControllerTimer::~IPhoneViewControllerTimer()
{
}

void
IPhoneViewControllerTimer::SetFramesPerSecond()
{
	// An interval of 0 sets no rate, since it would divide by zero. An interval of 16 gives 1000.0
	// / 16 = 62.5, cut to 62.
	if ( fInterval > 0 ) { fController.SetPreferredFramesPerSecond( (int)( 1000.0 / fInterval ) ); }
}

void
IPhoneViewControllerTimer::Start()
{
	if ( ! IsRunning() ) { SetFramesPerSecond(); }
}

void
IPhoneViewControllerTimer::Stop()
{
}

void
IPhoneViewControllerTimer::SetInterval( U32 milliseconds )
{
	if ( milliseconds == fInterval ) { return; }
	if ( IsRunning() )
	{
		Stop();
		fInterval = milliseconds;
		SetFramesPerSecond();
		Start();
	}
	else
	{
		fInterval = milliseconds;
		SetFramesPerSecond();
	}
}

bool
IPhoneViewControllerTimer::IsRunning() const
{
	return ! fController.IsPaused();
}

} // namespace Rtt
