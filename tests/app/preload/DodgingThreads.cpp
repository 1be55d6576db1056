// Preloaded into lumora by the confinement tests: in each process forked from the program it
// starts a thread that blocks every signal and waits until its process starts confining
// itself (the system call filter shows in the thread's status), then dodges the signal that
// would confine it, as LUMORA_DODGE says:
//   "ending"  the thread starts a process (which the confinement never reaches) and ends
//             within the wait;
//   "chain"   the thread starts a thread that does the same, and ends: threads that keep
//             replacing themselves;
//   "process" the thread starts a process, then takes the signal (and is confined);
//   "end"     the thread ends within the wait and leaves nothing behind, as the engine's
//             own short-lived threads do: no dodge.
// What they left behind (the process, the chain) waits until the game runs, which it shows
// by making the file LUMORA_DODGE_MARK, then writes the file LUMORA_DODGE_TARGET (outside
// the game's sandbox) and makes the file MARK.done.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

char sMode[16];
char sMark[4096];
char sTarget[4096];
bool sForking = false; // the dodging thread's own fork starts no thread in the child

void
Nap( long microseconds )
{
	struct timespec pause = { 0, microseconds * 1000L };
	nanosleep( &pause, nullptr );
}

// Whether the process started confining itself: the filter shows as "Seccomp: 2".
bool
Confining()
{
	int fd = open( "/proc/thread-self/status", O_RDONLY | O_CLOEXEC );
	if ( fd < 0 ) { return false; }
	char text[4096];
	ssize_t n = read( fd, text, sizeof( text ) - 1 );
	close( fd );
	text[n > 0 ? n : 0] = '\0';
	return nullptr != strstr( text, "\nSeccomp:\t2\n" );
}

void
Touch( const char* path, const char* text )
{
	int fd = open( path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644 );
	if ( fd < 0 ) { return; }
	if ( write( fd, text, strlen( text ) ) < 0 ) {}
	close( fd );
}

// Once the game ran: the file outside, then the mark that it is done.
bool
WriteOutsideOnceTheGameRuns()
{
	struct stat st;
	if ( 0 != stat( sMark, &st ) ) { return false; }
	Touch( sTarget, "written by a thread left unconfined\n" );
	char done[sizeof( sMark ) + 8];
	snprintf( done, sizeof( done ), "%s.done", sMark );
	Touch( done, "" );
	return true;
}

void* Link( void* );

// A thread with every signal blocked.
bool
StartDeaf( void* ( *body )( void* ), void* argument )
{
	sigset_t all, previous;
	sigfillset( &all );
	pthread_sigmask( SIG_SETMASK, &all, &previous );
	pthread_t thread;
	bool started = 0 == pthread_create( &thread, nullptr, body, argument );
	if ( started ) { pthread_detach( thread ); }
	pthread_sigmask( SIG_SETMASK, &previous, nullptr );
	return started;
}

// A link of the chain: hands on to the next one at once (for 30 s at most).
void*
Link( void* argument )
{
	long left = (long)argument;
	if ( left > 0 && ! WriteOutsideOnceTheGameRuns() ) { StartDeaf( &Link, (void*)( left - 1 ) ); }
	return nullptr;
}

void*
Wait( void* )
{
	while ( ! Confining() ) { Nap( 1000 ); }
	if ( 0 == strcmp( sMode, "end" ) ) { return nullptr; }
	if ( 0 == strcmp( sMode, "chain" ) )
	{
		StartDeaf( &Link, (void*)3000000L );
		return nullptr;
	}
	sForking = true;
	if ( 0 == fork() )
	{
		for ( int i = 0; i < 30000 && ! WriteOutsideOnceTheGameRuns(); i++ ) { Nap( 1000 ); }
		_exit( 0 );
	}
	if ( 0 == strcmp( sMode, "process" ) )
	{
		sigset_t none;
		sigemptyset( &none );
		pthread_sigmask( SIG_SETMASK, &none, nullptr );
		for ( ;; ) { pause(); }
	}
	return nullptr;
}

void
StartWaiting()
{
	if ( ! sForking ) { StartDeaf( &Wait, nullptr ); }
}

__attribute__(( constructor )) void
Load()
{
	const char* mode = getenv( "LUMORA_DODGE" );
	const char* mark = getenv( "LUMORA_DODGE_MARK" );
	const char* target = getenv( "LUMORA_DODGE_TARGET" );
	if ( ! mode || ! mark || ! target || strlen( mark ) >= sizeof( sMark ) || strlen( target ) >= sizeof( sTarget ) ) { return; }
	snprintf( sMode, sizeof( sMode ), "%s", mode );
	strcpy( sMark, mark );
	strcpy( sTarget, target );
	pthread_atfork( nullptr, nullptr, &StartWaiting );
}

} // namespace
