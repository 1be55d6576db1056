#include "Core/Rtt_Teardown.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Rtt
{

namespace
{

struct Entry
{
	unsigned token;
	Teardown::Stage stage;
	Teardown::Step step;
	bool done;
};

// Never destroyed: nothing of the ending may depend on what exit() would destroy.
struct Steps
{
	std::mutex lock;
	std::vector< Entry > entries;
	unsigned next = 0;
};

Steps&
TheSteps()
{
	static Steps* sSteps = new Steps;
	return *sSteps;
}

std::atomic< bool > sEnding( false );
std::atomic< unsigned long > sProgress( 0 );
pthread_t sEndingThread;
int sStatus = 0;

} // namespace

unsigned
Teardown::Add( Stage stage, Step step )
{
	Steps& steps = TheSteps();
	std::lock_guard< std::mutex > guard( steps.lock );
	unsigned token = ++steps.next;
	steps.entries.push_back( Entry{ token, stage, std::move( step ), false } );
	return token;
}

void
Teardown::Remove( unsigned token )
{
	Steps& steps = TheSteps();
	std::lock_guard< std::mutex > guard( steps.lock );
	for ( auto it = steps.entries.begin(); it != steps.entries.end(); ++it )
	{
		if ( it->token == token )
		{
			steps.entries.erase( it );
			return;
		}
	}
}

bool
Teardown::IsEnding()
{
	return sEnding.load();
}

unsigned long
Teardown::Progress()
{
	return sProgress.load();
}

void
Teardown::End( int status )
{
	bool expected = false;
	if ( ! sEnding.compare_exchange_strong( expected, true ) )
	{
		// Ending already: again on the ending thread (a step's code ended once more), the
		// process leaves now; another thread waits for the ending thread's _exit.
		if ( pthread_equal( sEndingThread, pthread_self() ) )
		{
			fflush( nullptr );
			_exit( sStatus );
		}
		for ( ;; ) { pause(); }
	}
	sEndingThread = pthread_self();
	sStatus = status;
	Steps& steps = TheSteps();
	for ( int stage = 0; stage < kStageCount; stage++ )
	{
		// Each step runs without the lock (it may add or remove others); one added to a stage
		// still to come runs there.
		for ( ;; )
		{
			Step step;
			{
				std::lock_guard< std::mutex > guard( steps.lock );
				for ( Entry& entry : steps.entries )
				{
					if ( entry.stage != stage || entry.done ) { continue; }
					entry.done = true;
					step = entry.step;
					break;
				}
			}
			if ( ! step ) { break; }
			sProgress.fetch_add( 1 );
			step( sStatus );
			sProgress.fetch_add( 1 );
		}
	}
	fflush( nullptr );
	_exit( sStatus );
}

} // namespace Rtt
