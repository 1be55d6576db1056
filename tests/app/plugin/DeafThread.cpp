// A library that, preloaded into a program, starts a thread blocking every signal in the
// program and in each process it forks, as a driver's worker that nothing can interrupt:
// the confinement tests check that such a thread stops the game rather than running
// unconfined.
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace
{

void*
Sleep( void* )
{
	for ( ;; ) { pause(); }
	return nullptr;
}

void
StartDeafThread()
{
	sigset_t all, previous;
	sigfillset( &all );
	pthread_sigmask( SIG_SETMASK, &all, &previous );
	pthread_t thread;
	if ( 0 == pthread_create( &thread, nullptr, &Sleep, nullptr ) ) { pthread_detach( thread ); }
	pthread_sigmask( SIG_SETMASK, &previous, nullptr );
}

__attribute__(( constructor )) void
Load()
{
	StartDeafThread();
	pthread_atfork( nullptr, nullptr, &StartDeafThread );
}

} // namespace
