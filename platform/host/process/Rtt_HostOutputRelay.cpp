#include "platform/host/process/Rtt_HostOutputRelay.h"
#include "platform/host/process/Rtt_HostConfinement.h"
#include "platform/host/process/Rtt_HostEnvironment.h"
#include "platform/host/process/Rtt_HostSelfSpawn.h"

#include "Core/Rtt_URLText.h"
#include "Log/Rtt_Log.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <clocale>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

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
// Streams that are files get the game's bytes as they are (not escaped, not held for whole
// lines); standard error that is the same file or terminal as standard output goes into the
// same pipe, so that the two keep the order the game wrote them in.
bool sAsTheyAre[kCount] = { false, false };
bool sErrorIntoOutput = false;

// Whether the stream is a file (not a terminal, pipe, socket or device): its path would name
// the caller's folders to the game through /proc/self/fd.
bool
IsFile( int fd, struct stat& st )
{
	return 0 == fstat( fd, &st ) && S_ISREG( st.st_mode );
}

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

// The relay's process is lumora started again (HostSelfSpawn) with the mark
// LUMORA_OUTPUT_RELAY=OE: O and E say of standard output and error whether they are relayed
// escaped ('t', a terminal), as they are ('f', a file) or not at all ('-'), and the pipes'
// read ends are its descriptors 3 and 4.
const char kRelayMark[] = "LUMORA_OUTPUT_RELAY";
const int kRelayDescriptors[] = { 3, 4 };
// The signals the relay ignores: it ends with the output, not with a signal sent to lumora's
// process group (nor one that comes as it starts).
const int kRelayIgnores[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE };

void
IgnoreTheRelaysSignals()
{
	for ( int s : kRelayIgnores ) { signal( s, SIG_IGN ); }
	sigset_t ignored;
	sigemptyset( &ignored );
	for ( int s : kRelayIgnores ) { sigaddset( &ignored, s ); }
	sigprocmask( SIG_UNBLOCK, &ignored, nullptr );
}

// The relay's process: copies until every writer of the pipes is gone.
[[noreturn]] void
Relay()
{
	char buffer[4096];
	std::string escaped;
	escaped.reserve( 4 * ( sizeof( buffer ) + sizeof( HostOutputRelay::Held::bytes ) ) );
	HostOutputRelay::Held held[kCount];
	bool broken[kCount] = { false, false };
	// The terminal's character set, as the user's environment sets it for lumora's programs.
	const bool utf8 = HostOutputRelay::LocaleIsUtf8();
	// Two relayed streams (standard error on another terminal or file than standard output's)
	// are read from two pipes in whatever order they come: each stream's text is written a
	// whole line at a time, so that a line one of them writes in pieces is never cut by the
	// other's where the two meet again (a terminal and its log, say). The start of a line
	// waits for its end at most kLineWaitMs (a prompt that ends no line) or until it holds
	// kLineMost bytes.
	const int kLineWaitMs = 50;
	const size_t kLineMost = 4096;
	std::string line[kCount];
	auto writeLines = [&]( int i, bool all )
	{
		size_t end = line[i].size();
		if ( ! all )
		{
			const size_t last = line[i].rfind( '\n' );
			end = ( std::string::npos == last ) ? 0 : last + 1;
		}
		if ( 0 == end ) { return; }
		WriteAll( kStreams[i], line[i].substr( 0, end ), broken[i] );
		line[i].erase( 0, end );
	};
	struct pollfd watched[kCount];
	for ( int i = 0; i < kCount; i++ ) { watched[i] = { sRead[i], POLLIN, 0 }; }
	for ( ;; )
	{
		int open = 0;
		bool waiting = false;
		for ( int i = 0; i < kCount; i++ )
		{
			open += watched[i].fd >= 0 ? 1 : 0;
			waiting = waiting || ! line[i].empty();
		}
		if ( 0 == open ) { break; }
		int ready = poll( watched, kCount, waiting ? kLineWaitMs : -1 );
		if ( ready < 0 )
		{
			if ( EINTR == errno ) { continue; }
			break;
		}
		if ( 0 == ready )
		{
			for ( int i = 0; i < kCount; i++ ) { writeLines( i, true ); }
			continue;
		}
		for ( int i = 0; i < kCount; i++ )
		{
			if ( watched[i].fd < 0 || ! watched[i].revents ) { continue; }
			ssize_t n = read( watched[i].fd, buffer, sizeof( buffer ) );
			if ( n < 0 && EINTR == errno ) { continue; }
			escaped.clear();
			if ( sAsTheyAre[i] ) { escaped.assign( buffer, n > 0 ? (size_t)n : 0U ); }
			else if ( n > 0 ) { HostOutputRelay::Escape( buffer, (size_t)n, escaped, held[i], utf8 ); }
			else { HostOutputRelay::Escape( nullptr, 0, escaped, held[i], utf8 ); }
			line[i] += escaped;
			writeLines( i, n <= 0 || sAsTheyAre[i] || line[i].size() >= kLineMost );
			if ( n <= 0 ) { watched[i].fd = -1; }
		}
	}
	for ( int i = 0; i < kCount; i++ ) { writeLines( i, true ); }
	_exit( 0 );
}

} // namespace

bool
HostOutputRelay::Prepare()
{
	bool any = false;
	struct stat files[kCount] = {};
	for ( int i = 0; i < kCount; i++ )
	{
		sAsTheyAre[i] = IsFile( kStreams[i], files[i] );
		if ( ! isatty( kStreams[i] ) && ! sAsTheyAre[i] ) { continue; }
		sErrorIntoOutput = 1 == i && sRead[0] >= 0 && sAsTheyAre[0] == sAsTheyAre[1] && files[0].st_dev == files[1].st_dev
			&& files[0].st_ino == files[1].st_ino;
		if ( sErrorIntoOutput ) { continue; }
		int ends[2];
		if ( 0 != pipe2( ends, O_CLOEXEC ) ) { continue; }
		sRead[i] = ends[0];
		sWrite[i] = ends[1];
		any = true;
	}
	return any;
}

void
HostOutputRelay::Start()
{
	std::string streams;
	std::vector< std::pair< int, int > > placed;
	for ( int i = 0; i < kCount; i++ )
	{
		streams += sRead[i] < 0 ? '-' : ( sAsTheyAre[i] ? 'f' : 't' );
		if ( sRead[i] >= 0 ) { placed.emplace_back( sRead[i], kRelayDescriptors[i] ); }
	}
	if ( placed.empty() ) { return; }
	sigset_t ignored;
	sigemptyset( &ignored );
	for ( int s : kRelayIgnores ) { sigaddset( &ignored, s ); }
	fflush( nullptr );
	sRelay = HostSelfSpawn::Spawn( kRelayMark, streams, placed, ignored );
	const int error = sRelay < 0 ? errno : 0;
	if ( sRelay < 0 )
	{
		// Where lumora cannot be started again, the relay is a fork of this process.
		sRelay = fork();
		if ( 0 == sRelay )
		{
			for ( int& fd : sWrite ) { CloseAt( fd ); }
			IgnoreTheRelaysSignals();
			HostConfinement::CloseDescriptorsBut( { sRead[0], sRead[1] } );
			Relay();
		}
	}
	for ( int& fd : sRead ) { CloseAt( fd ); }
	if ( sRelay < 0 )
	{
		sRelay = 0;
		fprintf( stderr, "lumora: warning: the game's output cannot be relayed to the terminal: %s\n", strerror( error ) );
		// Before the game's process starts it writes to the terminal itself; once it runs,
		// its output ends here.
		for ( int& fd : sWrite ) { CloseAt( fd ); }
		sErrorIntoOutput = false;
	}
}

void
HostOutputRelay::RunIfAsked()
{
	std::string streams;
	if ( ! HostSelfSpawn::Asked( kRelayMark, streams ) || 2 != streams.size() ) { return; }
	IgnoreTheRelaysSignals();
	for ( int i = 0; i < kCount; i++ )
	{
		sRead[i] = '-' == streams[i] ? -1 : kRelayDescriptors[i];
		sAsTheyAre[i] = 'f' == streams[i];
	}
	// Only the streams and the pipes' read ends.
	HostConfinement::CloseDescriptorsBut( { kRelayDescriptors[0], kRelayDescriptors[1] } );
	Relay();
}

void
HostOutputRelay::UseInGame()
{
	// The relay reads them (it may start after this process).
	for ( int& fd : sRead ) { CloseAt( fd ); }
	bool terminal = false;
	for ( int i = 0; i < kCount; i++ )
	{
		if ( sWrite[i] < 0 ) { continue; }
		if ( STDOUT_FILENO == kStreams[i] )
		{
			fflush( stdout );
			terminal = ! sAsTheyAre[i];
		}
		dup2( sWrite[i], kStreams[i] );
		CloseAt( sWrite[i] );
	}
	if ( sErrorIntoOutput )
	{
		fflush( stderr );
		dup2( STDOUT_FILENO, STDERR_FILENO );
	}
	sRelay = 0; // the keeper's child
	if ( terminal )
	{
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
	for ( int& fd : sRead ) { CloseAt( fd ); }
	if ( sRelay > 0 )
	{
		int status = 0;
		while ( waitpid( sRelay, &status, 0 ) < 0 && EINTR == errno ) {}
	}
	sRelay = 0;
}

namespace
{

// The bytes of a UTF-8 sequence that its first byte begins (0: no valid sequence begins so).
unsigned
SequenceLength( unsigned char first )
{
	if ( first >= 0xc2 && first <= 0xdf ) { return 2; }
	if ( first >= 0xe0 && first <= 0xef ) { return 3; }
	if ( first >= 0xf0 && first <= 0xf4 ) { return 4; }
	return 0;
}

// Whether c may come at position at (1 or more) of a sequence that begins with first: the
// second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
bool
Continues( unsigned char first, unsigned at, unsigned char c )
{
	unsigned char low = 0x80, high = 0xbf;
	if ( 1 == at )
	{
		if ( 0xe0 == first ) { low = 0xa0; }
		else if ( 0xed == first ) { high = 0x9f; }
		else if ( 0xf0 == first ) { low = 0x90; }
		else if ( 0xf4 == first ) { high = 0x8f; }
	}
	return c >= low && c <= high;
}

} // namespace

void
HostOutputRelay::Escape( const char* bytes, size_t length, std::string& out, Held& held, bool utf8 )
{
	static const char kHex[] = "0123456789abcdef";
	auto escape = [&out]( unsigned char c )
	{
		out += '\\';
		out += 'x';
		out += kHex[c >> 4];
		out += kHex[c & 15];
	};
	auto escapeHeld = [&]()
	{
		for ( unsigned k = 0; k < held.count; k++ ) { escape( held.bytes[k] ); }
		held.count = 0;
	};
	if ( ! bytes )
	{
		// The stream ended within a sequence: its bytes are no character.
		escapeHeld();
		return;
	}
	for ( size_t i = 0; i < length; i++ )
	{
		unsigned char c = (unsigned char)bytes[i];
		if ( held.count > 0 )
		{
			unsigned char first = held.bytes[0];
			if ( Continues( first, held.count, c ) )
			{
				if ( held.count + 1 < SequenceLength( first ) )
				{
					held.bytes[held.count++] = c;
					continue;
				}
				// Complete. Shown escaped: a C1 control (U+0080 to U+009F), a character that
				// moves the text around it, U+FEFF (an invisible byte-order mark, which would
				// hide that a line holds more than it shows), and for an 8-bit terminal one
				// that holds a byte it takes for a C1 control. Anything else whole.
				unsigned long code = first & ( 0x7fU >> SequenceLength( first ) );
				bool control = c <= 0x9f;
				for ( unsigned k = 1; k < held.count; k++ )
				{
					code = ( code << 6 ) | ( held.bytes[k] & 0x3fU );
					control = control || held.bytes[k] <= 0x9f;
				}
				code = ( code << 6 ) | ( c & 0x3fU );
				if ( code <= 0x9f || IsTextDirectionControl( code ) || 0xfeff == code || ( ! utf8 && control ) )
				{
					escapeHeld();
					escape( c );
				}
				else
				{
					out.append( (const char*)held.bytes, held.count );
					out += (char)c;
					held.count = 0;
				}
				continue;
			}
			// Cut short: what was held is escaped, and c may begin something new.
			escapeHeld();
		}
		if ( c >= 0x80 )
		{
			if ( SequenceLength( c ) > 0 ) { held.bytes[held.count++] = c; }
			else { escape( c ); }
		}
		else if ( ( c < 0x20 && '\n' != c && '\t' != c ) || 0x7f == c ) { escape( c ); }
		else { out += (char)c; }
	}
}

bool
HostOutputRelay::LocaleIsUtf8()
{
	// What a program started from the same terminal gets: the locale the settings name, or
	// the C locale where that one is not installed (whatever its name says).
	if ( ! setlocale( LC_ALL, "" ) ) { setlocale( LC_ALL, "C" ); }
	const char* codeset = nl_langinfo( CODESET );
	return codeset && 0 == strcmp( codeset, "UTF-8" );
}

} // namespace Rtt
