// Absolute time: a monotonic tick count (nanoseconds of CLOCK_MONOTONIC) and its
// conversions to whole milliseconds and microseconds.
#ifndef _Rtt_Time_H__
#define _Rtt_Time_H__

#include "Core/Rtt_Types.h"

// Monotonic ticks since an arbitrary start.
U64 Rtt_GetAbsoluteTime();

// Whole milliseconds / microseconds in a tick count (truncated).
U64 Rtt_AbsoluteToMilliseconds( U64 ticks );
U64 Rtt_AbsoluteToMicroseconds( U64 ticks );

// Ticks in a number of milliseconds (for building deadlines and fake clocks).
U64 Rtt_MillisecondsToAbsolute( U64 ms );

#endif // _Rtt_Time_H__
