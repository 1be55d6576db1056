#include "Runtime/Rtt_Scheduler.h"

#include "Runtime/Rtt_Runtime.h"

namespace Rtt
{

SchedulerTask::~SchedulerTask()
{
}

// ----------------------------------------------------------------------------

Scheduler::Scheduler( Runtime& owner )
:	fOwner( owner ),
	fPending( nullptr ),
	fTasks( owner.Allocator() ),
	fRunning( false ),
	fRunIndex( -1 )
{
}

Scheduler::~Scheduler()
{
	TakePending();
	fTasks.DeleteAll();
}

void
Scheduler::Append( SchedulerTask* task )
{
	if ( ! task ) { return; }

	// Lock-free push. On failure compare_exchange_weak stores the current head in
	// `head`, so the link is refreshed before the next try; a spurious failure simply
	// retries with the same value.
	SchedulerTask* head = fPending.load( std::memory_order_relaxed );
	do
	{
		task->fNext = head;
	}
	while ( ! fPending.compare_exchange_weak( head, task, std::memory_order_release, std::memory_order_relaxed ) );
}

void
Scheduler::TakePending()
{
	SchedulerTask* chain = fPending.load( std::memory_order_relaxed );
	while ( ! fPending.compare_exchange_weak( chain, nullptr, std::memory_order_acq_rel, std::memory_order_relaxed ) )
	{
	}

	// The chain is newest first: append it, then reverse the appended range.
	S32 first = fTasks.Length();
	for ( SchedulerTask* t = chain; t; )
	{
		SchedulerTask* next = t->fNext;
		t->fNext = nullptr;
		fTasks.Append( t );
		t = next;
	}
	for ( S32 i = first, j = fTasks.Length() - 1; i < j; ++i, --j )
	{
		SchedulerTask* tmp = fTasks[i];
		fTasks[i] = fTasks[j];
		fTasks[j] = tmp;
	}
}

void
Scheduler::Run()
{
	fRunning = true;
	TakePending();

	for ( fRunIndex = 0; fRunIndex < fTasks.Length(); )
	{
		SchedulerTask* task = fTasks[fRunIndex];
		if ( task->fKeep )
		{
			( *task )( *this );

			// The task may have deleted itself (or earlier tasks) through Delete, which
			// keeps fRunIndex on the next task to run.
			if ( fRunIndex < fTasks.Length() && fTasks[fRunIndex] == task )
			{
				++fRunIndex;
			}
		}
		else
		{
			fTasks.Release( fRunIndex );
			( *task )( *this );
			delete task;
		}
	}

	fRunIndex = -1;
	fRunning = false;
}

bool
Scheduler::IsPending( const SchedulerTask* task ) const
{
	// Only the main thread takes from the pending list, and other threads only push
	// in front of the head, so the links from a snapshot of the head are stable here.
	for ( const SchedulerTask* t = fPending.load( std::memory_order_acquire ); t; t = t->fNext )
	{
		if ( t == task ) { return true; }
	}
	return false;
}

bool
Scheduler::Delete( SchedulerTask* task )
{
	if ( ! task ) { return false; }

	bool found = false;
	for ( S32 i = fTasks.Length() - 1; i >= 0; --i )
	{
		if ( fTasks[i] == task )
		{
			fTasks.Release( i );
			if ( fRunIndex > i ) { --fRunIndex; }
			found = true;
		}
	}

	// A task that was appended again is still linked in the pending list: freeing it now
	// would leave that list pointing at freed memory. It stays owned by the scheduler.
	if ( ! found || IsPending( task ) ) { return false; }

	delete task;
	return true;
}

void
Scheduler::DropPending()
{
	SchedulerTask* chain = fPending.load( std::memory_order_relaxed );
	while ( ! fPending.compare_exchange_weak( chain, nullptr, std::memory_order_acq_rel, std::memory_order_relaxed ) )
	{
	}
}

} // namespace Rtt
