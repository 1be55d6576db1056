#include "platform/host/process/Rtt_HostThreadStarter.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace Rtt
{

struct HostStartedThread::State
{
	std::function< void() > body;
	std::thread thread;
	bool starting = false; // the starter took it: it will run
	bool started = false; // thread holds it
	bool cancelled = false;
};

namespace
{

class Starter
{
	public:
		void Prepare()
		{
			std::lock_guard< std::mutex > guard( fLock );
			if ( ! fThread.joinable() ) { fThread = std::thread( &Starter::Run, this ); }
		}

		void Add( const std::shared_ptr< HostStartedThread::State >& state )
		{
			Prepare();
			std::lock_guard< std::mutex > guard( fLock );
			fPending.push_back( state );
			fChanged.notify_one();
		}

		// Wakes the requests' joiners; a request joined before this never runs.
		std::mutex fLock;
		std::condition_variable fChanged;

	private:
		void Run()
		{
			std::unique_lock< std::mutex > lock( fLock );
			while ( true )
			{
				fChanged.wait( lock, [this]() { return ! fPending.empty(); } );
				std::shared_ptr< HostStartedThread::State > state = std::move( fPending.front() );
				fPending.pop_front();
				if ( state->cancelled ) { continue; }
				state->starting = true;
				// The creation may wait for the loader: nobody else waits on this lock then.
				lock.unlock();
				std::thread thread;
				try { thread = std::thread( std::move( state->body ) ); }
				catch ( const std::system_error& e )
				{
					// Out of threads: the body never runs, as if cancelled.
					fprintf( stderr, "lumora: warning: a worker thread could not be started: %s\n", e.what() );
				}
				lock.lock();
				state->thread = std::move( thread );
				state->started = true;
				fChanged.notify_all();
			}
		}

		std::thread fThread;
		std::deque< std::shared_ptr< HostStartedThread::State > > fPending;
};

// Never destroyed: the starter thread waits for requests until the process ends.
Starter&
TheStarter()
{
	static Starter* starter = new Starter;
	return *starter;
}

} // namespace

HostStartedThread&
HostStartedThread::operator=( HostStartedThread&& other )
{
	if ( this != &other )
	{
		Join();
		fState = std::move( other.fState );
	}
	return *this;
}

void
HostStartedThread::Join()
{
	Wait( true );
}

bool
HostStartedThread::Finish()
{
	return Wait( false );
}

// Whether the body ran.
bool
HostStartedThread::Wait( bool cancel )
{
	if ( ! fState ) { return false; }
	std::shared_ptr< State > state = std::move( fState );
	Starter& starter = TheStarter();
	std::unique_lock< std::mutex > lock( starter.fLock );
	if ( cancel && ! state->starting )
	{
		state->cancelled = true;
		return false;
	}
	starter.fChanged.wait( lock, [&state]() { return state->started; } );
	lock.unlock();
	if ( ! state->thread.joinable() ) { return false; }
	state->thread.join();
	return true;
}

namespace HostThreadStarter
{

void
Prepare()
{
	TheStarter().Prepare();
}

HostStartedThread
Start( std::function< void() > body )
{
	auto state = std::make_shared< HostStartedThread::State >();
	state->body = std::move( body );
	TheStarter().Add( state );
	return HostStartedThread( state );
}

void
RunAndWait( const std::function< void() >& body )
{
	if ( ! Start( body ).Finish() ) { body(); }
}

} // namespace HostThreadStarter

} // namespace Rtt
