/*
 * Forks helpers that keep only the standard streams and one socket end, from a pair made here or
 * by the caller.
 */
#include "platform/host/process/Rtt_HostHelperProcess.h"

#include <csignal>
#include <initializer_list>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Rtt
{

pid_t
ForkHelperProcessWith( int helperEnd )
{
	pid_t pid = fork();
	if ( 0 == pid )
	{
		int fd = helperEnd;
		// With helperEnd 7 this closes 3 to 6 and the next call 8 upwards; at 3 nothing lies
		// between.
		if ( fd > 3 ) { syscall( SYS_close_range, 3U, (unsigned)fd - 1U, 0U ); }
		syscall( SYS_close_range, (unsigned)fd + 1U, ~0U, 0U );
		for ( int s : { SIGINT, SIGTERM, SIGHUP, SIGPIPE } ) { signal( s, SIG_IGN ); }
		sigset_t none;
		sigemptyset( &none );
		sigprocmask( SIG_SETMASK, &none, nullptr );
	}
	return pid;
}

pid_t
ForkHelperProcess( int& socket )
{
	int pair[2];
	if ( 0 != socketpair( AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair ) ) { return -1; }
	pid_t pid = ForkHelperProcessWith( pair[1] );
	if ( pid < 0 )
	{
		close( pair[0] );
		close( pair[1] );
		return -1;
	}
	if ( 0 == pid )
	{
		socket = pair[1];
		return 0;
	}
	// Were this copy kept, lumora would never read end-of-file when the helper exits.
	close( pair[1] );
	socket = pair[0];
	return pid;
}

} // namespace Rtt
