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

// The process id of the sender of the one-byte message on the socket (its credentials, as
// this process's namespace numbers it); 0 when the socket closed without one.
pid_t
ReceiveSender( int fd )
{
	char byte = 0;
	struct iovec io = { &byte, 1 };
	alignas( struct cmsghdr ) char control[CMSG_SPACE( sizeof( struct ucred ) )];
	struct msghdr message;
	memset( &message, 0, sizeof( message ) );
	message.msg_iov = &io;
	message.msg_iovlen = 1;
	message.msg_control = control;
	message.msg_controllen = sizeof( control );
	ssize_t n = 0;
	while ( ( n = recvmsg( fd, &message, 0 ) ) < 0 && EINTR == errno ) {}
	if ( 1 != n ) { return 0; }
	for ( struct cmsghdr* c = CMSG_FIRSTHDR( &message ); c; c = CMSG_NXTHDR( &message, c ) )
	{
		if ( SOL_SOCKET == c->cmsg_level && SCM_CREDENTIALS == c->cmsg_type )
		{
			struct ucred credentials;
			memcpy( &credentials, CMSG_DATA( c ), sizeof( credentials ) );
			return credentials.pid;
		}
	}
	return 0;
}

// The namespace's first process once the game's is forked: it keeps only the keeper's
// channel, leaves the ending signals to the game, reaps every process that ends in the
// namespace (the game's helpers whose parents went before them) and, when the game's
// ends, hands its status to the keeper and ends, which ends what is left in the namespace.
[[noreturn]] void
ServeAsFirst( int channel, pid_t game )
{
	if ( channel > 3 ) { syscall( SYS_close_range, 3U, (unsigned)channel - 1U, 0U ); }
	syscall( SYS_close_range, (unsigned)channel + 1U, ~0U, 0U );
	for ( int s : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE } ) { signal( s, SIG_IGN ); }
	sigset_t none;
	sigemptyset( &none );
	sigprocmask( SIG_SETMASK, &none, nullptr );
	for ( ;; )
	{
		int status = 0;
		pid_t ended = waitpid( -1, &status, 0 );
		if ( ended == game )
		{
			if ( send( channel, &status, sizeof( status ), MSG_NOSIGNAL ) < 0 ) {}
			_exit( 0 );
		}
		if ( ended < 0 && EINTR != errno ) { _exit( 1 ); }
	}
}

// The namespace's first process, just forked: it ends with the keeper, gets its own /proc
// and forks the game's process, which returns; this one never does.
void
StartFirst( int channel, const sigset_t& mask )
{
	// Killed with the keeper (the check covers a keeper that ended before the request).
	prctl( PR_SET_PDEATHSIG, SIGKILL );
	struct pollfd keeper = { channel, POLLIN, 0 };
	if ( 1 == poll( &keeper, 1, 0 ) && ( keeper.revents & POLLHUP ) ) { _exit( 1 ); }

	if ( int error = MountOwnProc() )
	{
		fprintf( stderr, "lumora: warning: the game cannot have a /proc of its own (%s); it sees the other processes\n",
			strerror( error ) );
	}

	pid_t game = fork();
	if ( game < 0 )
	{
		fprintf( stderr, "lumora: cannot start the game's process: %s\n", strerror( errno ) );
		_exit( 1 );
	}
	if ( game > 0 ) { ServeAsFirst( channel, game ); }

	// The game's process: the keeper learns its id from this message's credentials. Its own
	// process group keeps signals sent to lumora's group from reaching it twice.
	setpgid( 0, 0 );
	char one = 1;
	if ( send( channel, &one, 1, MSG_NOSIGNAL ) < 0 ) {}
	close( channel );
	sigprocmask( SIG_SETMASK, &mask, nullptr );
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

	int pair[2] = { -1, -1 };
	int on = 1;
	int error = 0;
	if ( 0 != socketpair( AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair )
		|| 0 != setsockopt( pair[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof( on ) ) )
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

	sKeeper = getpid();
	pid_t first = fork();
	if ( first < 0 )
	{
		// The namespace waits for a first process that never came: no process may be
		// started any more, so the run stops here.
		fprintf( stderr, "lumora: cannot start the game's process: %s\n", strerror( errno ) );
		close( pair[0] );
		close( pair[1] );
		sigprocmask( SIG_SETMASK, &mask, nullptr );
		return kFailed;
	}
	if ( 0 == first )
	{
		close( pair[0] );
		StartFirst( pair[1], mask );
		return kInNamespace;
	}

	// The keeper.
	close( pair[1] );
	pid_t game = ReceiveSender( pair[0] );
	sGame = game;
	struct sigaction action;
	memset( &action, 0, sizeof( action ) );
	action.sa_sigaction = &Forward;
	action.sa_flags = SA_SIGINFO | SA_RESTART;
	action.sa_mask = ending;
	for ( int s : kForwardedSignals ) { sigaction( s, &action, nullptr ); }
	sigprocmask( SIG_SETMASK, &mask, nullptr );

	int status = 0;
	while ( waitpid( first, &status, 0 ) < 0 && EINTR == errno ) {}
	int gameStatus = 0;
	if ( (ssize_t)sizeof( gameStatus ) == recv( pair[0], &gameStatus, sizeof( gameStatus ), MSG_DONTWAIT ) ) { status = gameStatus; }
	close( pair[0] );
	sGame = 0;
	if ( game <= 0 ) { return kFailed; }
	outStatus = status;
	return kEnded;
}

pid_t
HostProcessNamespace::LumoraProcessId()
{
	return sKeeper > 0 ? sKeeper : getpid();
}

} // namespace Rtt
