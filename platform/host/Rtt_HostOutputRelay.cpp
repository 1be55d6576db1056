/*
 * Copies the game's terminal output through pipes and a forked process that escapes control
 * characters. Prepare makes the pipes and forks the relay, UseInGame puts the write ends in place
 * of the game's streams, CloseGameEnds drops the keeper's copies, and Finish waits for the relay.
 * The relay stops at end of file, which comes only when every copy of a write end is closed. After
 * a fork, each process changes its own copy of the static descriptors.
 */
#include "Rtt_HostOutputRelay.h"

#include "Log/Rtt_Log.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

const int kStreams[] = { STDOUT_FILENO, STDERR_FILENO };
const int kCount = 2;

// Each stream's pipe (-1: not relayed), and the relay's process.
int sRead[kCount] = { -1, -1 };
int sWrite[kCount] = { -1, -1 };
pid_t sRelay = 0;

// Resetting to -1 makes a second close harmless, as when Finish follows CloseGameEnds.
void
CloseAt( int& fd )
{
	if ( fd >= 0 ) { close( fd ); }
	fd = -1;
}

// Writes all of it (nothing more once the terminal is gone: the game is never held up).
void
WriteAll( int fd, const std::string& text, bool& broken )
{
	for ( size_t done = 0; done < text.size() && ! broken; )
	{
		ssize_t n = write( fd, text.data() + done, text.size() - done );
		if ( n > 0 ) { done += (size_t)n; }
		else if ( n < 0 && EINTR == errno ) { continue; }
		else { broken = true; }
	}
}

// The relay's process: copies until every writer of the pipes is gone.
[[noreturn]] void
Relay()
{
	// It ends with the output, not with a signal sent to lumora's process group.
	for ( int s : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE } ) { signal( s, SIG_IGN ); }
	for ( int& fd : sWrite ) { CloseAt( fd ); }
	char buffer[4096];
	std::string escaped;
	escaped.reserve( 4 * sizeof( buffer ) + 1 );
	// One carry for each stream, so a byte held back from standard output never pairs with one
	// from standard error.
	int carry[kCount] = { -1, -1 };
	bool broken[kCount] = { false, false };
	struct pollfd watched[kCount];
	for ( int i = 0; i < kCount; i++ ) { watched[i] = { sRead[i], POLLIN, 0 }; }
	for ( ;; )
	{
		int open = 0;
		for ( const struct pollfd& w : watched ) { open += w.fd >= 0 ? 1 : 0; }
		if ( 0 == open ) { break; }
		if ( poll( watched, kCount, -1 ) < 0 )
		{
			if ( EINTR == errno ) { continue; }
			break;
		}
		for ( int i = 0; i < kCount; i++ )
		{
			// revents also reports a hang-up, and the read then returns 0 once the pipe is empty.
			if ( watched[i].fd < 0 || ! watched[i].revents ) { continue; }
			ssize_t n = read( watched[i].fd, buffer, sizeof( buffer ) );
			if ( n < 0 && EINTR == errno ) { continue; }
			escaped.clear();
			if ( n > 0 ) { HostOutputRelay::Escape( buffer, (size_t)n, escaped, carry[i] ); }
			else { HostOutputRelay::Escape( nullptr, 0, escaped, carry[i] ); }
			// After a failed write the loop still reads and discards, so the pipe does not fill up
			// and block the game.
			WriteAll( kStreams[i], escaped, broken[i] );
			// poll skips negative descriptors, so -1 retires this stream while the other goes on.
			if ( n <= 0 ) { watched[i].fd = -1; }
		}
	}
	// Skips the exit handlers and stdio buffers inherited from the keeper.
	_exit( 0 );
}

} // namespace

bool
HostOutputRelay::Prepare()
{
	bool any = false;
	for ( int i = 0; i < kCount; i++ )
	{
		if ( ! isatty( kStreams[i] ) ) { continue; }
		int ends[2];
		if ( 0 != pipe2( ends, O_CLOEXEC ) ) { continue; }
		sRead[i] = ends[0];
		sWrite[i] = ends[1];
		any = true;
	}
	if ( ! any ) { return false; }
	// Empties the stdio buffers before the fork, so the child gets no copy of pending text.
	fflush( nullptr );
	sRelay = fork();
	if ( 0 == sRelay )
	{
		// Only the streams and the pipes' read ends.
		int keep[] = { sRead[0], sRead[1] };
		unsigned next = STDERR_FILENO + 1;
		std::sort( keep, keep + kCount );
		// Closes the gaps between the kept descriptors in ascending order. With 5 and 7 kept, this
		// closes 3 to 4, then 6, and the call after the loop closes 8 and up. An unrelayed
		// stream's -1 is skipped.
		for ( int fd : keep )
		{
			if ( fd < (int)next ) { continue; }
			if ( (unsigned)fd > next ) { syscall( SYS_close_range, next, (unsigned)fd - 1U, 0U ); }
			next = (unsigned)fd + 1U;
		}
		syscall( SYS_close_range, next, ~0U, 0U );
		sWrite[0] = sWrite[1] = -1;
		Relay();
	}
	// From here the keeper holds no read end; if the relay dies, writers get an error instead of
	// blocking on a full pipe.
	for ( int& fd : sRead ) { CloseAt( fd ); }
	if ( sRelay < 0 )
	{
		sRelay = 0;
		for ( int& fd : sWrite ) { CloseAt( fd ); }
		fprintf( stderr, "lumora: warning: the game's output cannot be relayed to the terminal: %s\n", strerror( errno ) );
		return false;
	}
	return true;
}

void
HostOutputRelay::UseInGame()
{
	bool terminal = false;
	for ( int i = 0; i < kCount; i++ )
	{
		if ( sWrite[i] < 0 ) { continue; }
		if ( STDOUT_FILENO == kStreams[i] )
		{
			fflush( stdout );
			terminal = true;
		}
		// The duplicate does not inherit close-on-exec, so the stream survives an exec although
		// the pipe's own descriptors do not.
		dup2( sWrite[i], kStreams[i] );
		CloseAt( sWrite[i] );
	}
	sRelay = 0; // the keeper's child
	if ( terminal )
	{
		// stdio would normally buffer a pipe in full blocks, which would hold lines back.
		setvbuf( stdout, nullptr, _IOLBF, BUFSIZ );
		Rtt_LogSetOutputIsTerminal( 1 );
	}
}

void
HostOutputRelay::CloseGameEnds()
{
	for ( int& fd : sWrite ) { CloseAt( fd ); }
}

void
HostOutputRelay::Finish()
{
	CloseGameEnds();
	if ( sRelay > 0 )
	{
		int status = 0;
		while ( waitpid( sRelay, &status, 0 ) < 0 && EINTR == errno ) {}
	}
	sRelay = 0;
}

void
HostOutputRelay::Escape( const char* bytes, size_t length, std::string& out, int& carry )
{
	static const char kHex[] = "0123456789abcdef";
	auto escape = [&out]( unsigned char c )
	{
		out += '\\';
		out += 'x';
		out += kHex[c >> 4];
		out += kHex[c & 15];
	};
	if ( ! bytes )
	{
		if ( carry >= 0 ) { out += (char)carry; }
		carry = -1;
		return;
	}
	for ( size_t i = 0; i < length; i++ )
	{
		unsigned char c = (unsigned char)bytes[i];
		// Settles the held 0xC2 first: 0xC2 0x9B becomes \xc2\x9b, while 0xC2 0xA9 passes through
		// unchanged.
		if ( carry >= 0 )
		{
			// 0xC2 then 0x80 to 0x9F: a C1 control in UTF-8.
			if ( c >= 0x80 && c <= 0x9f )
			{
				escape( (unsigned char)carry );
				escape( c );
				carry = -1;
				continue;
			}
			out += (char)carry;
			carry = -1;
		}
		if ( 0xc2 == c ) { carry = c; }
		else if ( ( c < 0x20 && '\n' != c && '\t' != c ) || 0x7f == c ) { escape( c ); }
		else { out += (char)c; }
	}
}

} // namespace Rtt
