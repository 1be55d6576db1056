// Starts threads for the main thread from a thread of its own. A new thread sets up its
// thread-local storage under the dynamic loader's lock, so creating one waits while any
// other thread loads a library (a video module takes a tenth of a second or more); the main
// thread hands the creation over and goes on with its frame.
//
//     HostStartedThread worker = HostThreadStarter::Start( [this]() { Run(); } );
//     ...
//     worker.Join(); // the body returned, or it never will run
//
// Join either cancels a body that has not started yet (it then never runs) or waits for the
// body to return, so what the body uses may be freed after it.
//
// The starter's thread is started before the game's own thread is confined more narrowly
// than the process (HostConfinement::ForGameThread), so the threads it starts are confined as
// the process is: what must start the web engine's processes, or stop every thread to read
// it (the leak checker), runs on one of them (RunAndWait).
#ifndef _Rtt_HostThreadStarter_H__
#define _Rtt_HostThreadStarter_H__

#include <functional>
#include <memory>

namespace Rtt
{

class HostStartedThread
{
	public:
		struct State;

		HostStartedThread() = default;
		explicit HostStartedThread( std::shared_ptr< State > state ) : fState( std::move( state ) ) {}
		HostStartedThread( HostStartedThread&& ) = default;
		HostStartedThread& operator=( HostStartedThread&& other );
		~HostStartedThread() { Join(); }

		// Started and not yet joined.
		bool IsActive() const { return static_cast< bool >( fState ); }
		void Join();

		// Waits for the body to start and return; never cancels it. Answers false when its
		// thread could not be started (the body never ran).
		bool Finish();

	private:
		bool Wait( bool cancel );

	private:
		std::shared_ptr< State > fState;
};

namespace HostThreadStarter
{

// Starts the starter's own thread (else the first Start does). A program calls it early,
// before other threads load libraries, so that even that creation never waits for them.
void Prepare();

HostStartedThread Start( std::function< void() > body );

// Runs the body on a started thread and waits for it to return; on the calling thread when
// no thread could be started.
void RunAndWait( const std::function< void() >& body );

} // namespace HostThreadStarter

} // namespace Rtt

#endif // _Rtt_HostThreadStarter_H__
