#include "Rtt_HostClock.h"

#include "Core/Rtt_Time.h"

#include <cstdint>

namespace Rtt
{

HostClock::HostClock( Mode mode )
:	fMode( mode ),
	fTicks( 0 )
{
}

U64
HostClock::Now() const
{
	return IsManual() ? fTicks : Rtt_GetAbsoluteTime();
}

void
HostClock::SetTicks( U64 ticks )
{
	if ( IsManual() ) { fTicks = ticks; }
}

void
HostClock::AdvanceTicks( U64 ticks )
{
	if ( IsManual() ) { fTicks += ticks; }
}

void
HostClock::AdvanceMilliseconds( double milliseconds )
{
	AdvanceTicks( MillisecondsToTicks( milliseconds ) );
}

U64
HostClock::MillisecondsToTicks( double milliseconds )
{
	if ( ! ( milliseconds > 0.0 ) ) { return 0; }
	U64 ticksPerMicro = Rtt_MillisecondsToAbsolute( 1 ) / 1000;
	// A span longer than the clock can count (or infinite) is as long as it can count.
	const double kMostMilliseconds = (double)( UINT64_MAX / Rtt_MillisecondsToAbsolute( 1 ) ) - 1.0;
	if ( milliseconds >= kMostMilliseconds ) { return UINT64_MAX; }
	// Whole milliseconds convert exactly; the fraction goes through the microseconds.
	U64 whole = (U64)milliseconds;
	U64 micros = (U64)( ( milliseconds - (double)whole ) * 1000.0 + 0.5 );
	return Rtt_MillisecondsToAbsolute( whole ) + micros * ticksPerMicro;
}

} // namespace Rtt
