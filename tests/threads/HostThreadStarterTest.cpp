// The thread starter from several threads at once (run under ThreadSanitizer too): a body
// runs at most once, one left alone runs, and a join either cancels a body the starter has
// not taken yet or returns once the body has.
#include "platform/host/process/Rtt_HostThreadStarter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Rtt;

TEST( HostThreadStarter, EveryBodyRunsOnceOrNeverAndIsDoneByItsJoin )
{
	constexpr int kCallers = 4, kEach = 60;
	std::vector< std::atomic< int > > runs( kCallers * kEach );
	std::vector< int > written( kCallers * kEach, 0 );
	std::vector< std::thread > callers;
	for ( int c = 0; c < kCallers; c++ )
	{
		callers.emplace_back( [c, &runs, &written]() {
			std::vector< HostStartedThread > started;
			for ( int i = 0; i < kEach; i++ )
			{
				const int k = c * kEach + i;
				started.push_back( HostThreadStarter::Start( [k, &runs, &written]() {
					runs[k]++;
					// Plain memory the caller reads after the join: ordered by the join.
					written[k] = 1;
				} ) );
				// One third joined at once (often cancelled), one third joined once seen
				// running, one third at the end.
				if ( 0 == i % 3 ) { started.back().Join(); }
				else if ( 1 == i % 3 )
				{
					while ( 0 == runs[k].load() ) { std::this_thread::yield(); }
					started.back().Join();
				}
			}
			for ( HostStartedThread& t : started ) { t.Join(); }
			for ( int i = 0; i < kEach; i++ )
			{
				const int k = c * kEach + i;
				EXPECT_EQ( runs[k].load(), written[k] ) << "a body had not finished by its join: " << k;
			}
		} );
	}
	for ( std::thread& t : callers ) { t.join(); }
	for ( int k = 0; k < kCallers * kEach; k++ )
	{
		EXPECT_LE( runs[k].load(), 1 ) << k;
		if ( 1 == ( k % kEach ) % 3 ) { EXPECT_EQ( 1, runs[k].load() ) << k; }
	}
}
