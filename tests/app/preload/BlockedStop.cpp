// A library that, preloaded into a program, blocks the upper real-time signals (from
// SIGRTMIN + 7) on its main thread before the program's own code starts, as a library that
// keeps them for itself would: a signal sent there to stop the main thread where it is never
// arrives.
#include <csignal>

namespace
{

__attribute__(( constructor )) void
Load()
{
	sigset_t blocked;
	sigemptyset( &blocked );
	for ( int signal = SIGRTMIN + 7; signal <= SIGRTMAX; signal++ ) { sigaddset( &blocked, signal ); }
	pthread_sigmask( SIG_BLOCK, &blocked, nullptr );
}

} // namespace
