#include "Rtt_HostProcessNamespace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

const int kForwardedSignals[] = { SIGINT, SIGTERM, SIGHUP };

// The game's process as the keeper sees it (0 until known).
volatile sig_atomic_t sGame = 0;

// The keeper's process id, recorded before the namespace's first process is forked.
pid_t sKeeper = 0;

// In the keeper: Ctrl-C, SIGTERM and SIGHUP go on to the game, which saves and ends.
void
Forward( int signal, siginfo_t*, void* )
{
	// The game has a process group of its own, so what is sent to lumora's group (Ctrl-C
	// from the terminal, a program's kill of the group) reaches it once, from here: a
	// second signal would end it at once, before it saves.
	int saved = errno;
	if ( sGame > 0 ) { kill( (pid_t)sGame, signal ); }
	errno = saved;
}

void
WriteText( const char* path, const char* text )
{
	int fd = open( path, O_WRONLY | O_CLOEXEC );
	if ( fd < 0 ) { return; }
	if ( write( fd, text, strlen( text ) ) < 0 ) {}
	close( fd );
}

// Makes the PID namespace that the process's next child starts: as it is where the
// process may (a privileged user), else inside a user namespace of its own in which its
// user and group are mapped to themselves (files keep their owners; the process gains no
// right outside). Answers 0 or the kernel's error.
int
MakePidNamespace()
{
	if ( 0 == unshare( CLONE_NEWPID ) ) { return 0; }
	unsigned uid = (unsigned)geteuid();
	unsigned gid = (unsigned)getegid();
	if ( 0 != unshare( CLONE_NEWUSER | CLONE_NEWPID ) ) { return errno; }
	char map[64];
	WriteText( "/proc/self/setgroups", "deny" );
	snprintf( map, sizeof( map ), "%u %u 1\n", uid, uid );
	WriteText( "/proc/self/uid_map", map );
	snprintf( map, sizeof( map ), "%u %u 1\n", gid, gid );
	WriteText( "/proc/self/gid_map", map );
	return 0;
}

// Mounts a /proc of the new PID namespace over /proc, in a mount namespace of the calling
// process whose mounts reach no other. Answers 0 or the kernel's error.
int
MountOwnProc()
{
	if ( 0 != unshare( CLONE_NEWNS ) ) { return errno; }
	if ( 0 != mount( nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr ) ) { return errno; }
	if ( 0 != mount( "proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr ) ) { return errno; }
	return 0;
}

// The namespace's first process, just forked: it ends with the keeper and keeps only the
// keeper's channel (whose closing tells it the keeper already ended). It leaves the ending
// signals to the game and lets the kernel reap what ends in the namespace (the game's helpers
// whose parents went before them). It never returns: the keeper kills it once the game
// ended, which ends every process left in the namespace.
[[noreturn]] void
ServeAsFirst( int channel )
{
	// Killed with the keeper (the check covers a keeper that ended before the request).
	prctl( PR_SET_PDEATHSIG, SIGKILL );
	struct pollfd keeper = { channel, POLLIN, 0 };
	if ( 1 == poll( &keeper, 1, 0 ) && ( keeper.revents & POLLHUP ) ) { _exit( 1 ); }
	if ( channel > 3 ) { syscall( SYS_close_range, 3U, (unsigned)channel - 1U, 0U ); }
	syscall( SYS_close_range, (unsigned)channel + 1U, ~0U, 0U );
	for ( int s : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD } ) { signal( s, SIG_IGN ); }
	sigset_t none;
	sigemptyset( &none );
	sigprocmask( SIG_SETMASK, &none, nullptr );
	for ( ;; ) { pause(); }
}

// The game's process, just forked by the keeper into the namespace: it gets its own /proc
// and a process group of its own, which keeps signals sent to lumora's group from reaching
// it twice.
void
StartGame( const sigset_t& mask )
{
	if ( int error = MountOwnProc() )
	{
		fprintf( stderr, "lumora: warning: the game cannot have a /proc of its own (%s); it sees the other processes\n",
			strerror( error ) );
	}
	setpgid( 0, 0 );
	sigprocmask( SIG_SETMASK, &mask, nullptr );
}

// Ends the namespace's first process, and with it whatever is left in the namespace, and
// waits until they are gone.
void
EndFirst( pid_t first )
{
	kill( first, SIGKILL );
	int status = 0;
	while ( waitpid( first, &status, 0 ) < 0 && EINTR == errno ) {}
}

} // namespace

HostProcessNamespace::Result
HostProcessNamespace::Enter( int& outStatus )
{
	outStatus = 0;
	// No ending signal is handled between the fork and the keeper's forwarding.
	sigset_t ending, mask;
	sigemptyset( &ending );
	for ( int s : kForwardedSignals ) { sigaddset( &ending, s ); }
	sigprocmask( SIG_BLOCK, &ending, &mask );

	// The first process's end of the channel closes when the keeper ends.
	int pair[2] = { -1, -1 };
	int error = 0;
	if ( 0 != socketpair( AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair ) )
	{
		error = errno;
	}
	else
	{
		error = MakePidNamespace();
	}
	if ( 0 != error )
	{
		if ( pair[0] >= 0 ) { close( pair[0] ); close( pair[1] ); }
		sigprocmask( SIG_SETMASK, &mask, nullptr );
		fprintf( stderr, "lumora: warning: the game cannot run in a process namespace of its own (%s); it sees the other processes\n",
			strerror( error ) );
		return kRefused;
	}

	// The keeper's next children are the namespace's: the first becomes its first process, the
	// second the game's, which starts at once rather than after the first one ran.
	sKeeper = getpid();
	pid_t first = fork();
	if ( 0 == first )
	{
		close( pair[0] );
		ServeAsFirst( pair[1] );
	}
	close( pair[1] );
	pid_t game = first > 0 ? fork() : -1;
	if ( 0 == game )
	{
		close( pair[0] );
		StartGame( mask );
		return kInNamespace;
	}
	if ( game < 0 )
	{
		// Without its first process the namespace takes no process any more: the run stops.
		fprintf( stderr, "lumora: cannot start the game's process: %s\n", strerror( errno ) );
		if ( first > 0 ) { EndFirst( first ); }
		close( pair[0] );
		sigprocmask( SIG_SETMASK, &mask, nullptr );
		return kFailed;
	}

	// The keeper.
	sGame = game;
	struct sigaction action;
	memset( &action, 0, sizeof( action ) );
	action.sa_sigaction = &Forward;
	action.sa_flags = SA_SIGINFO | SA_RESTART;
	action.sa_mask = ending;
	for ( int s : kForwardedSignals ) { sigaction( s, &action, nullptr ); }
	sigprocmask( SIG_SETMASK, &mask, nullptr );

	int status = 0;
	while ( waitpid( game, &status, 0 ) < 0 && EINTR == errno ) {}
	sGame = 0;
	EndFirst( first );
	close( pair[0] );
	outStatus = status;
	return kEnded;
}

pid_t
HostProcessNamespace::LumoraProcessId()
{
	return sKeeper > 0 ? sKeeper : getpid();
}

} // namespace Rtt
