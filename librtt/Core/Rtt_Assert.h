// Assertions and the fail-fast exit used when the engine cannot go on safely
// (for example when the C heap refuses memory).
#ifndef _Rtt_Assert_H__
#define _Rtt_Assert_H__

#include <cassert>

// Prints "FATAL: <message>" on standard error and aborts the process. Never returns.
[[noreturn]] void Rtt_FatalError( const char* format, ... )
#if defined( __GNUC__ )
	__attribute__(( format( printf, 1, 2 ) ))
#endif
	;

#ifdef NDEBUG
	#define Rtt_ASSERT( cond ) ( (void)0 )
#else
	#define Rtt_ASSERT( cond ) assert( cond )
#endif

#define Rtt_ASSERT_NOT_REACHED() Rtt_ASSERT( ! "not reached" )

#define Rtt_STATIC_ASSERT( cond ) static_assert( cond, #cond )

#endif // _Rtt_Assert_H__
