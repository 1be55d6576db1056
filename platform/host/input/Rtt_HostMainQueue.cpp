#include "Rtt_HostMainQueue.h"

namespace Rtt
{

HostMainQueue&
HostMainQueue::Main()
{
	static HostMainQueue sMain;
	return sMain;
}

HostMainQueue::HostMainQueue()
:	fPending(),
	fRunning(),
	fWaitsForWork( false )
{
}

void
HostMainQueue::Add( Operation operation )
{
	if ( operation ) { fPending.push_back( std::move( operation ) ); }
}

size_t
HostMainQueue::RunTurn()
{
	// A turn that an operation starts (a nested run) finds the outer turn's list taken.
	if ( ! fRunning.empty() ) { return 0; }
	fRunning.swap( fPending );
	size_t count = fRunning.size();
	for ( size_t i = 0; i < fRunning.size(); i++ )
	{
		Operation operation = std::move( fRunning[i] );
		operation();
	}
	fRunning.clear();
	return count;
}

void
HostMainQueue::Clear()
{
	fPending.clear();
}

} // namespace Rtt
