/*
 * Allocates memory and touches its pages in a posted job, and hands it over through a State that
 * the job and the WarmBlock share. The shared pointer keeps that state alive for whichever ends
 * last, so the object may go away while the job is pending. The mutex guards block and ready;
 * abandoned is atomic so that the job can poll it without locking.
 */
#include "Core/Rtt_WarmBlock.h"

#include "Core/Rtt_MemoryWorker.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace Rtt
{

struct WarmBlock::State
{
	std::mutex mutex;
	std::condition_variable done;
	bool ready = false;
	void* block = nullptr;
	std::atomic< bool > abandoned{ false };
};

WarmBlock::WarmBlock( size_t size )
:	fState( std::make_shared< State >() ),
	fSize( size )
{
	// The job captures the state and not this, which may be gone by the time it runs.
	std::shared_ptr< State > state = fState;
	MemoryWorker::Post( [state, size]()
	{
		char* block = state->abandoned ? nullptr : static_cast< char* >( malloc( size ) );
		if ( block )
		{
			// One write a page faults each in; the abandoned flag is looked at every few
			// megabytes, so that a block no longer wanted does not hold the worker.
			const long page = sysconf( _SC_PAGESIZE ) > 0 ? sysconf( _SC_PAGESIZE ) : 4096;
			const size_t kStep = 4 << 20;
			for ( size_t at = 0; at < size && ! state->abandoned; at += kStep )
			{
				size_t end = at + kStep < size ? at + kStep : size;
				for ( size_t i = at; i < end; i += (size_t)page ) { static_cast< volatile char* >( block )[i] = 0; }
			}
			// malloc's pointer need not start a page, so strides of a page can miss the last one;
			// this write reaches it.
			if ( size > 0 ) { static_cast< volatile char* >( block )[size - 1] = 0; }
		}
		std::lock_guard< std::mutex > lock( state->mutex );
		// Checked again under the lock, so the block has one owner: either the destructor came
		// first and the job frees it, or it is published for Take or the destructor to collect.
		if ( state->abandoned )
		{
			free( block );
			block = nullptr;
		}
		state->block = block;
		state->ready = true;
		state->done.notify_all();
	} );
}

WarmBlock::~WarmBlock()
{
	void* block = nullptr;
	{
		std::lock_guard< std::mutex > lock( fState->mutex );
		fState->abandoned = true;
		block = fState->block;
		fState->block = nullptr;
	}
	MemoryWorker::Free( block );
}

bool
WarmBlock::IsReady() const
{
	std::lock_guard< std::mutex > lock( fState->mutex );
	return fState->ready;
}

void
WarmBlock::Wait() const
{
	std::unique_lock< std::mutex > lock( fState->mutex );
	fState->done.wait( lock, [this]() { return fState->ready; } );
}

// Does not wait, so call Wait first when the block is needed. ready stays true after the block is
// taken.
void*
WarmBlock::Take()
{
	std::lock_guard< std::mutex > lock( fState->mutex );
	void* block = fState->block;
	fState->block = nullptr;
	return block;
}

} // namespace Rtt
