#include "Rtt_HostLauncher.h"

#include "Rtt_HostURLOpener.h"
#include "image/Rtt_HostImageEncoder.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Rtt
{

namespace
{

enum Request : uint32_t
{
	kOpenURL = 1,
	kSaveFrame = 2,
	kFinish = 3,
	kComposeMail = 4
};

struct Header
{
	uint32_t request;
	uint32_t index;
	uint32_t width;
	uint32_t height;
	uint64_t size; // bytes that follow
};

struct Reply
{
	uint32_t ok;
	uint32_t size; // bytes of message that follow
};

// Frames larger than the largest surface are refused.
const uint64_t kMaxPayload = 16384ULL * 16384ULL * 4ULL;

int sSocket = -1;
pid_t sPid = -1;
std::mutex sLock;

// Moves all of the bytes through step (a send or a read), retrying on interruption.
template < typename Step >
bool
Transfer( char* p, size_t size, Step step )
{
	while ( size > 0 )
	{
		ssize_t n = step( p, size );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n <= 0 ) { return false; }
		p += n;
		size -= (size_t)n;
	}
	return true;
}

// Sends without SIGPIPE: a launcher that is gone is a failed request, not the end of lumora.
bool
WriteAll( int fd, const void* data, size_t size )
{
	return Transfer( const_cast< char* >( static_cast< const char* >( data ) ), size,
		[fd]( char* p, size_t n ) { return send( fd, p, n, MSG_NOSIGNAL ); } );
}

bool
ReadAll( int fd, void* data, size_t size )
{
	return Transfer( static_cast< char* >( data ), size, [fd]( char* p, size_t n ) { return read( fd, p, n ); } );
}

bool
SendReply( int fd, bool ok, const std::string& message )
{
	Reply reply = { ok ? 1U : 0U, (uint32_t)message.size() };
	return WriteAll( fd, &reply, sizeof( reply ) ) && WriteAll( fd, message.data(), message.size() );
}

// Starts a program found on the path with the arguments, not waited for, its signals reset
// to their defaults.
bool
Spawn( const char* program, const std::vector< const char* >& args )
{
	posix_spawnattr_t attr;
	posix_spawnattr_init( &attr );
	sigset_t all;
	sigfillset( &all );
	posix_spawnattr_setsigdefault( &attr, &all );
	sigset_t none;
	sigemptyset( &none );
	posix_spawnattr_setsigmask( &attr, &none );
	posix_spawnattr_setflags( &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK );
	std::vector< const char* > argv;
	argv.push_back( program );
	argv.insert( argv.end(), args.begin(), args.end() );
	argv.push_back( nullptr );
	pid_t pid = 0;
	int status = posix_spawnp( &pid, program, nullptr, &attr, const_cast< char* const* >( argv.data() ), environ );
	posix_spawnattr_destroy( &attr );
	return 0 == status;
}

// Starts the desktop's mail composer (xdg-email) from the fields of the payload: pairs of
// NUL-ended texts, a field name ("to", "cc", "bcc", "subject", "body", "attach") and its
// value, each value a separate argument. Values that would read as options are dropped.
bool
SpawnMailComposer( const std::vector< U8 >& payload )
{
	std::vector< std::string > texts;
	std::string current;
	for ( U8 c : payload )
	{
		if ( 0 == c ) { texts.push_back( current ); current.clear(); }
		else { current += (char)c; }
	}
	if ( ! current.empty() || texts.size() % 2 ) { return false; }
	std::vector< std::string > options, recipients;
	for ( size_t i = 0; i + 1 < texts.size(); i += 2 )
	{
		const std::string& field = texts[i];
		const std::string& value = texts[i + 1];
		if ( value.empty() ) { continue; }
		if ( "to" == field )
		{
			if ( '-' != value[0] ) { recipients.push_back( value ); }
		}
		else if ( "cc" == field || "bcc" == field || "subject" == field || "body" == field || "attach" == field )
		{
			options.push_back( "--" + field );
			options.push_back( value );
		}
		else { return false; }
	}
	std::vector< const char* > args;
	for ( const std::string& a : options ) { args.push_back( a.c_str() ); }
	for ( const std::string& r : recipients ) { args.push_back( r.c_str() ); }
	return Spawn( "xdg-email", args );
}

// Starts the desktop's opener with the URL as its one argument; it is not waited for (the
// launcher ignores SIGCHLD, so it leaves no zombie). Signals are reset to their defaults
// in the opener: the launcher's ignored ones would otherwise stay ignored in the browser.
bool
SpawnOpener( const std::string& url )
{
	std::string scheme;
	if ( ! HostURLOpener::Parse( url.c_str(), scheme ) || ! HostURLOpener::IsAllowedScheme( scheme ) ) { return false; }
	// The URL starts with its scheme's letter, so the opener never reads it as an option.
	return Spawn( "xdg-open", { url.c_str() } );
}

// The launcher's loop: one request at a time until "finish" or the end of lumora.
[[noreturn]] void
Serve( int fd, const std::vector< std::string >& framePaths, void ( *atEnd )() )
{
	for ( ;; )
	{
		Header header;
		if ( ! ReadAll( fd, &header, sizeof( header ) ) ) { break; }
		if ( header.size > kMaxPayload ) { break; }
		std::vector< U8 > payload( (size_t)header.size );
		if ( ! ReadAll( fd, payload.data(), payload.size() ) ) { break; }
		if ( kFinish == header.request ) { break; }
		bool ok = false;
		std::string message;
		if ( kOpenURL == header.request )
		{
			ok = SpawnOpener( std::string( payload.begin(), payload.end() ) );
		}
		else if ( kComposeMail == header.request )
		{
			ok = SpawnMailComposer( payload );
		}
		else if ( kSaveFrame == header.request )
		{
			if ( header.index >= framePaths.size() || 0 == header.width || 0 == header.height
				|| (uint64_t)header.width * header.height * 4U != header.size )
			{
				message = "not a frame the command line named";
			}
			else
			{
				HostImage::WriteResult result = HostImage::WritePNG( framePaths[header.index].c_str(),
					header.width, header.height, payload.data(), 0, true );
				ok = result.ok;
				message = result.message;
			}
		}
		if ( ! SendReply( fd, ok, message ) ) { break; }
	}
	if ( atEnd ) { atEnd(); }
	SendReply( fd, true, std::string() );
	_exit( 0 );
}

} // namespace

bool
HostLauncher::Start( const std::vector< std::string >& framePaths, void ( *atEnd )() )
{
	if ( sSocket >= 0 ) { return true; }
	int pair[2];
	if ( 0 != socketpair( AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair ) ) { return false; }
	pid_t pid = fork();
	if ( pid < 0 )
	{
		close( pair[0] );
		close( pair[1] );
		return false;
	}
	if ( 0 == pid )
	{
		// The launcher keeps standard error (the opener's complaints) and its socket only.
		int fd = pair[1];
		if ( fd > 3 ) { syscall( SYS_close_range, 3U, (unsigned)fd - 1U, 0U ); }
		syscall( SYS_close_range, (unsigned)fd + 1U, ~0U, 0U );
		int null = open( "/dev/null", O_RDWR | O_CLOEXEC );
		if ( null >= 0 )
		{
			dup2( null, STDIN_FILENO );
			dup2( null, STDOUT_FILENO );
			close( null );
		}
		// Ctrl-C and hang-ups reach the whole process group: the launcher ends with lumora,
		// after doing its end work, not before.
		for ( int s : { SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD } ) { signal( s, SIG_IGN ); }
		sigset_t none;
		sigemptyset( &none );
		sigprocmask( SIG_SETMASK, &none, nullptr );
		Serve( fd, framePaths, atEnd );
	}
	close( pair[1] );
	sSocket = pair[0];
	sPid = pid;
	return true;
}

bool
HostLauncher::IsRunning()
{
	return sSocket >= 0;
}

namespace
{

bool
Ask( const Header& header, const void* payload, std::string& outMessage )
{
	std::lock_guard< std::mutex > guard( sLock );
	if ( sSocket < 0 ) { return false; }
	Reply reply = {};
	if ( ! WriteAll( sSocket, &header, sizeof( header ) ) || ! WriteAll( sSocket, payload, (size_t)header.size )
		|| ! ReadAll( sSocket, &reply, sizeof( reply ) ) )
	{
		outMessage = "the launcher process is gone";
		return false;
	}
	outMessage.resize( reply.size );
	if ( reply.size > 0 && ! ReadAll( sSocket, &outMessage[0], reply.size ) ) { return false; }
	return 0 != reply.ok;
}

} // namespace

bool
HostLauncher::OpenURL( const std::string& url )
{
	Header header = { kOpenURL, 0, 0, 0, url.size() };
	std::string message;
	return Ask( header, url.data(), message );
}

bool
HostLauncher::ComposeMail( const std::vector< std::pair< std::string, std::string > >& fields )
{
	std::string payload;
	for ( const auto& field : fields )
	{
		if ( std::string::npos != field.second.find( '\0' ) ) { continue; }
		payload += field.first;
		payload += '\0';
		payload += field.second;
		payload += '\0';
	}
	Header header = { kComposeMail, 0, 0, 0, payload.size() };
	std::string message;
	return Ask( header, payload.data(), message );
}

bool
HostLauncher::SaveFrame( size_t index, int width, int height, const std::vector< U8 >& rgba, std::string& outError )
{
	if ( width <= 0 || height <= 0 || rgba.size() != (size_t)width * (size_t)height * 4U )
	{
		outError = "the frame has no pixels";
		return false;
	}
	Header header = { kSaveFrame, (uint32_t)index, (uint32_t)width, (uint32_t)height, rgba.size() };
	return Ask( header, rgba.data(), outError );
}

void
HostLauncher::Finish()
{
	int fd = sSocket;
	if ( fd < 0 ) { return; }
	sSocket = -1;
	Header header = { kFinish, 0, 0, 0, 0 };
	Reply reply;
	if ( WriteAll( fd, &header, sizeof( header ) ) ) { ReadAll( fd, &reply, sizeof( reply ) ); }
	close( fd );
	int status = 0;
	while ( waitpid( sPid, &status, 0 ) < 0 && EINTR == errno ) {}
	sPid = -1;
}

} // namespace Rtt
