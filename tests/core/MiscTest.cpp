// Absolute time, the logging switch and the process-wide allocator.
#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_LogSwitch.h"
#include "Core/Rtt_Time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <utility>

// Checks three small process-wide services: the clock with its unit conversions, the logging
// switch and the reference-counted allocator. The switch and the use count are shared by the whole
// process, so each test puts them back as it found them.
TEST( Time, MonotonicTicksAndConversions )
{
	U64 t0 = Rtt_GetAbsoluteTime();
	struct timespec pause = { 0, 2000000 }; // 2 ms
	nanosleep( &pause, nullptr );
	U64 t1 = Rtt_GetAbsoluteTime();
	// Only a lower bound is checked, since the system may let the sleep run longer than 2 ms.
	EXPECT_GE( Rtt_AbsoluteToMilliseconds( t1 - t0 ), 2u );

	// Ticks are nanoseconds and both conversions cut off the remainder: 1999999 ticks are 1 ms or
	// 1999 us.
	struct Case { U64 ticks; U64 ms; U64 us; };
	const Case cases[] =
	{
		{ 0, 0, 0 }, { 999, 0, 0 }, { 1500, 0, 1 }, { 1999999, 1, 1999 }, { 2500000000ull, 2500, 2500000 },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.ms, Rtt_AbsoluteToMilliseconds( c.ticks ) ) << c.ticks;
		EXPECT_EQ( c.us, Rtt_AbsoluteToMicroseconds( c.ticks ) ) << c.ticks;
	}
	EXPECT_EQ( 7u, Rtt_AbsoluteToMilliseconds( Rtt_MillisecondsToAbsolute( 7 ) ) );
}

TEST( LogSwitch, StartsEnabledAndToggles )
{
	// Holds only while tests run earlier in the same process leave logging enabled.
	EXPECT_TRUE( Rtt_LogIsEnabled() );
	Rtt_LogDisable();
	EXPECT_FALSE( Rtt_LogIsEnabled() );
	Rtt_LogEnable();
	EXPECT_TRUE( Rtt_LogIsEnabled() );
}

TEST( Allocator, ProcessWideWithAUseCount )
{
	// Counts are compared with this starting value because other code in the process may already
	// hold the allocator.
	int before = Rtt_AllocatorUseCount();
	Rtt_Allocator* a = Rtt_AllocatorCreate();
	Rtt_Allocator* b = Rtt_AllocatorCreate();
	EXPECT_EQ( a, b );
	EXPECT_EQ( before + 2, Rtt_AllocatorUseCount() );
	Rtt_AllocatorDestroy( b );
	EXPECT_EQ( before + 1, Rtt_AllocatorUseCount() );
	Rtt_AllocatorDestroy( a );
	EXPECT_EQ( before, Rtt_AllocatorUseCount() );
	Rtt_AllocatorDestroy( nullptr ); // ignored
	EXPECT_EQ( before, Rtt_AllocatorUseCount() );

	std::pair< int, int >* p = Rtt_NEW( a, std::pair< int, int >( 1, 2 ) );
	EXPECT_EQ( 2, p->second );
	Rtt_DELETE( p );
	void* zero = Rtt_MALLOC( a, 0 ); // a unique, freeable pointer
	EXPECT_NE( nullptr, zero );
	Rtt_FREE( zero );
}
