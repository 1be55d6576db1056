/*
 * Runs posted jobs in order on one detached thread that sleeps on a mutex-guarded queue. Post
 * starts the thread on first use, and Free and Release wrap their blocks in jobs for it.
 */
#include "Core/Rtt_MemoryWorker.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace Rtt
{

namespace
{

struct Queue
{
	std::mutex mutex;
	std::condition_variable wake;
	std::deque< std::function< void() > > jobs;
	bool started = false;
};

// Never destroyed: the detached worker may still wait on it while static objects go.
Queue&
TheQueue()
{
	static Queue* queue = new Queue;
	return *queue;
}

void
Loop( Queue* queue )
{
	for ( ;; )
	{
		std::function< void() > job;
		{
			// The lock covers only the removal, so a running job can itself call Post.
			std::unique_lock< std::mutex > lock( queue->mutex );
			queue->wake.wait( lock, [queue]() { return ! queue->jobs.empty(); } );
			job = std::move( queue->jobs.front() );
			queue->jobs.pop_front();
		}
		job();
	}
}

} // namespace

void
MemoryWorker::Post( std::function< void() > job )
{
	Queue& queue = TheQueue();
	std::unique_lock< std::mutex > lock( queue.mutex );
	if ( ! queue.started )
	{
		try
		{
			std::thread( Loop, &queue ).detach();
			queue.started = true;
		}
		catch ( const std::system_error& )
		{
			// Unlocked first, since a job that posts would otherwise lock the same mutex twice.
			// The flag stays false, so the next Post tries again.
			lock.unlock();
			job();
			return;
		}
	}
	queue.jobs.push_back( std::move( job ) );
	lock.unlock();
	queue.wake.notify_one();
}

void
MemoryWorker::Free( void* block )
{
	if ( block ) { Post( [block]() { free( block ); } ); }
}

void
MemoryWorker::Release( std::string& s )
{
	if ( s.capacity() < kLargeBlock )
	{
		std::string().swap( s );
		return;
	}
	std::string* held = new std::string;
	held->swap( s );
	Post( [held]() { delete held; } );
}

} // namespace Rtt
