#include "Core/Rtt_Time.h"

#include <ctime>

U64 Rtt_GetAbsoluteTime()
{
	struct timespec ts;
	clock_gettime( CLOCK_MONOTONIC, &ts );
	return (U64)ts.tv_sec * 1000000000ull + (U64)ts.tv_nsec;
}

// A tick is one nanosecond, so the conversions are exact integer divisions.
U64 Rtt_AbsoluteToMilliseconds( U64 ticks )
{
	return ticks / 1000000ull;
}

U64 Rtt_AbsoluteToMicroseconds( U64 ticks )
{
	return ticks / 1000ull;
}

U64 Rtt_MillisecondsToAbsolute( U64 ms )
{
	return ms * 1000000ull;
}
