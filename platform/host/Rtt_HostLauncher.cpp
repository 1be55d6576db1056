#include "Rtt_HostLauncher.h"

#include "Rtt_HostHelperProcess.h"
#include "Rtt_HostURLOpener.h"
#include "image/Rtt_HostImageEncoder.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
	kComposeMail = 4,
	kSelectFile = 5,
	kOpenNothing = 6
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
// The most files one mail attaches, and the largest one.
const size_t kMaxAttachments = 16;
const off_t kMaxAttachmentSize = 256 * 1024 * 1024;

int sSocket = -1;
pid_t sPid = -1;
std::mutex sLock;

// Between Prepare and Spawn: the launcher's end of the pair and what it will serve.
int sPendingEnd = -1;
std::vector< std::string > sPendingFramePaths;
void ( *sPendingAtEnd )() = nullptr;
bool sPendingWindowed = false;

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

// Spawn attributes that give the child every signal's default action and no blocked ones.
void
InitDefaultSignals( posix_spawnattr_t& attr )
{
	posix_spawnattr_init( &attr );
	sigset_t all;
	sigfillset( &all );
	posix_spawnattr_setsigdefault( &attr, &all );
	sigset_t none;
	sigemptyset( &none );
	posix_spawnattr_setsigmask( &attr, &none );
	posix_spawnattr_setflags( &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK );
}

// Starts a program found on the path with the arguments, not waited for, its signals reset
// to their defaults.
bool
Spawn( const char* program, const std::vector< const char* >& args )
{
	posix_spawnattr_t attr;
	InitDefaultSignals( attr );
	std::vector< const char* > argv;
	argv.push_back( program );
	argv.insert( argv.end(), args.begin(), args.end() );
	argv.push_back( nullptr );
	pid_t pid = 0;
	int status = posix_spawnp( &pid, program, nullptr, &attr, const_cast< char* const* >( argv.data() ), environ );
	posix_spawnattr_destroy( &attr );
	return 0 == status;
}

std::string CopyAttachment( int file, const std::string& name );

// Starts the desktop's mail composer (xdg-email) from the fields of the payload: pairs of
// NUL-ended texts, a field name ("to", "cc", "bcc", "subject", "body", "attach") and its
// value, each value a separate argument. Values that would read as options are dropped.
// The n-th "attach" names the n-th file passed with the request; its copy is attached.
bool
SpawnMailComposer( const std::vector< U8 >& payload, const std::vector< int >& files )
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
	size_t attached = 0;
	for ( size_t i = 0; i + 1 < texts.size(); i += 2 )
	{
		const std::string& field = texts[i];
		const std::string& value = texts[i + 1];
		if ( value.empty() ) { continue; }
		if ( "to" == field )
		{
			if ( '-' != value[0] ) { recipients.push_back( value ); }
		}
		else if ( "cc" == field || "bcc" == field || "subject" == field || "body" == field )
		{
			options.push_back( "--" + field );
			options.push_back( value );
		}
		else if ( "attach" == field && attached < files.size() )
		{
			std::string copy = CopyAttachment( files[attached++], value );
			if ( copy.empty() ) { return false; }
			options.push_back( "--attach" );
			options.push_back( copy );
		}
		else { return false; }
	}
	if ( attached != files.size() ) { return false; }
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
	if ( std::string::npos != url.find( '\0' ) || ! HostURLOpener::IsAllowedURL( url.c_str() ) ) { return false; }
	// The URL starts with its scheme's letter, so the opener never reads it as an option.
	return Spawn( "xdg-open", { url.c_str() } );
}

// Sends data with file descriptors (at most kMaxAttachments) in one message.
bool
SendWithFds( int fd, const void* data, size_t size, const std::vector< int >& passed )
{
	iovec io = { const_cast< void* >( data ), size };
	alignas( cmsghdr ) char control[CMSG_SPACE( sizeof( int ) * kMaxAttachments )] = {};
	msghdr msg = {};
	msg.msg_iov = &io;
	msg.msg_iovlen = 1;
	if ( passed.size() > kMaxAttachments ) { return false; }
	if ( ! passed.empty() )
	{
		msg.msg_control = control;
		msg.msg_controllen = CMSG_SPACE( sizeof( int ) * passed.size() );
		cmsghdr* c = CMSG_FIRSTHDR( &msg );
		c->cmsg_level = SOL_SOCKET;
		c->cmsg_type = SCM_RIGHTS;
		c->cmsg_len = CMSG_LEN( sizeof( int ) * passed.size() );
		memcpy( CMSG_DATA( c ), passed.data(), sizeof( int ) * passed.size() );
	}
	ssize_t n;
	while ( ( n = sendmsg( fd, &msg, MSG_NOSIGNAL ) ) < 0 && EINTR == errno ) {}
	if ( n < 0 || (size_t)n > size ) { return false; }
	// The descriptors went with the first bytes; the rest follow as plain data.
	return WriteAll( fd, static_cast< const char* >( data ) + n, size - (size_t)n );
}

// Sends data with a file descriptor (-1: none) in one message.
bool
SendWithFd( int fd, const void* data, size_t size, int passed )
{
	return SendWithFds( fd, data, size, passed >= 0 ? std::vector< int >{ passed } : std::vector< int >() );
}

// Reads size bytes, keeping the descriptors that came with them (at most kMaxAttachments;
// more are closed).
bool
ReceiveWithFds( int fd, void* data, size_t size, std::vector< int >& outFds )
{
	char* p = static_cast< char* >( data );
	while ( size > 0 )
	{
		iovec io = { p, size };
		alignas( cmsghdr ) char control[CMSG_SPACE( sizeof( int ) * kMaxAttachments )] = {};
		msghdr msg = {};
		msg.msg_iov = &io;
		msg.msg_iovlen = 1;
		msg.msg_control = control;
		msg.msg_controllen = sizeof( control );
		ssize_t n = recvmsg( fd, &msg, MSG_CMSG_CLOEXEC );
		if ( n < 0 && EINTR == errno ) { continue; }
		for ( cmsghdr* c = CMSG_FIRSTHDR( &msg ); c; c = CMSG_NXTHDR( &msg, c ) )
		{
			if ( SOL_SOCKET != c->cmsg_level || SCM_RIGHTS != c->cmsg_type ) { continue; }
			size_t count = ( c->cmsg_len - CMSG_LEN( 0 ) ) / sizeof( int );
			for ( size_t i = 0; i < count; i++ )
			{
				int received;
				memcpy( &received, CMSG_DATA( c ) + i * sizeof( int ), sizeof( int ) );
				if ( outFds.size() < kMaxAttachments ) { outFds.push_back( received ); }
				else { close( received ); }
			}
		}
		if ( n <= 0 ) { return false; }
		p += n;
		size -= (size_t)n;
	}
	return true;
}

void
CloseAll( std::vector< int >& fds )
{
	for ( int f : fds ) { close( f ); }
	fds.clear();
}

// The name an attachment is copied under: the last part of the name the game gave, or
// "attachment" when that is no file name.
std::string
AttachmentName( const std::string& name )
{
	size_t slash = name.find_last_of( '/' );
	std::string base = slash == std::string::npos ? name : name.substr( slash + 1 );
	if ( base.empty() || "." == base || ".." == base || '-' == base[0] ) { return "attachment"; }
	return base;
}

// Copies the open file into a new folder of the launcher's own (in the temporary folder
// it started with) and answers the copy's path; "" when the descriptor is no regular
// file, is too large or cannot be copied.
std::string
CopyAttachment( int file, const std::string& name )
{
	struct stat st;
	if ( 0 != fstat( file, &st ) || ! S_ISREG( st.st_mode ) || st.st_size > kMaxAttachmentSize ) { return std::string(); }
	const char* tmp = getenv( "TMPDIR" );
	std::string folder = std::string( tmp && '/' == tmp[0] ? tmp : "/tmp" ) + "/lumora-mail-XXXXXX";
	if ( ! mkdtemp( &folder[0] ) ) { return std::string(); }
	std::string path = folder + "/" + AttachmentName( name );
	int out = open( path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600 );
	if ( out < 0 ) { return std::string(); }
	char buffer[65536];
	bool ok = true;
	off_t offset = 0;
	for ( ;; )
	{
		ssize_t n = pread( file, buffer, sizeof( buffer ), offset );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n < 0 ) { ok = false; break; }
		if ( 0 == n ) { break; }
		offset += n;
		if ( offset > kMaxAttachmentSize || ! Transfer( buffer, (size_t)n, [out]( char* q, size_t m ) { return write( out, q, m ); } ) )
		{
			ok = false;
			break;
		}
	}
	close( out );
	if ( ! ok ) { unlink( path.c_str() ); rmdir( folder.c_str() ); return std::string(); }
	return path;
}

// Runs zenity's file selection for photos (kind 0) or videos (kind 1) in a child of the
// launcher, without a shell: the child reads the chosen path from zenity, opens that file
// for reading and sends the path with the open file over a socket whose other end is
// answered (-1 when nothing could be started). The confined game reads only the file the
// user chose, through that descriptor. Nothing is sent when the dialog was cancelled.
int
SpawnFileSelection( uint32_t kind )
{
	int pair[2];
	if ( 0 != socketpair( AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair ) ) { return -1; }
	pid_t child = fork();
	if ( child < 0 )
	{
		close( pair[0] );
		close( pair[1] );
		return -1;
	}
	if ( 0 != child )
	{
		close( pair[1] );
		return pair[0];
	}
	close( pair[0] );
	signal( SIGCHLD, SIG_DFL );
	int pipeFds[2];
	if ( 0 != pipe2( pipeFds, O_CLOEXEC ) ) { _exit( 1 ); }
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init( &actions );
	posix_spawn_file_actions_adddup2( &actions, pipeFds[1], STDOUT_FILENO );
	posix_spawnattr_t attr;
	InitDefaultSignals( attr );
	const char* const photo[] = { "zenity", "--file-selection", "--title=Choose a photo",
		"--file-filter=Photos | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG", nullptr };
	const char* const video[] = { "zenity", "--file-selection", "--title=Choose a video",
		"--file-filter=Videos | *.mp4 *.MP4 *.m4v *.M4V *.mov *.MOV", nullptr };
	pid_t pid = 0;
	int status = posix_spawnp( &pid, "zenity", &actions, &attr, const_cast< char* const* >( 1 == kind ? video : photo ), environ );
	close( pipeFds[1] );
	if ( 0 != status ) { _exit( 1 ); }
	std::string answer;
	char buffer[4096];
	for ( ;; )
	{
		ssize_t n = read( pipeFds[0], buffer, sizeof( buffer ) );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n <= 0 ) { break; }
		answer.append( buffer, (size_t)n );
		if ( answer.size() > 65536 ) { _exit( 1 ); }
	}
	while ( waitpid( pid, &status, 0 ) < 0 && EINTR == errno ) {}
	while ( ! answer.empty() && ( '\n' == answer.back() || '\r' == answer.back() ) ) { answer.pop_back(); }
	if ( ! answer.empty() )
	{
		int file = open( answer.c_str(), O_RDONLY | O_CLOEXEC );
		if ( file >= 0 ) { SendWithFd( pair[1], answer.data(), answer.size(), file ); }
	}
	_exit( 0 );
}

// A reply that carries a file descriptor with it.
bool
SendReplyWithFd( int fd, int passed )
{
	Reply reply = { 1U, 0U };
	return SendWithFd( fd, &reply, sizeof( reply ), passed );
}

// The launcher's loop: one request at a time until "finish" or the end of lumora.
[[noreturn]] void
Serve( int fd, const std::vector< std::string >& framePaths, void ( *atEnd )(), bool windowed )
{
	std::vector< int > files;
	for ( ;; )
	{
		CloseAll( files );
		Header header;
		if ( ! ReceiveWithFds( fd, &header, sizeof( header ), files ) ) { break; }
		if ( header.size > kMaxPayload ) { break; }
		std::vector< U8 > payload( (size_t)header.size );
		if ( ! ReadAll( fd, payload.data(), payload.size() ) ) { break; }
		if ( kFinish == header.request ) { break; }
		if ( kComposeMail != header.request ) { CloseAll( files ); }
		if ( kSelectFile == header.request )
		{
			int reading = SpawnFileSelection( header.index );
			bool sent = reading >= 0 ? SendReplyWithFd( fd, reading ) : SendReply( fd, false, "zenity could not be started" );
			if ( reading >= 0 ) { close( reading ); }
			if ( ! sent ) { break; }
			continue;
		}
		bool ok = false;
		std::string message;
		if ( kOpenURL == header.request )
		{
			// A run without a window opens nothing, whoever asks.
			ok = windowed && SpawnOpener( std::string( payload.begin(), payload.end() ) );
		}
		else if ( kComposeMail == header.request )
		{
			ok = windowed && SpawnMailComposer( payload, files );
		}
		else if ( kOpenNothing == header.request )
		{
			// Told, not asked: nobody waits for an answer.
			windowed = false;
			continue;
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
	CloseAll( files );
	if ( atEnd ) { atEnd(); }
	SendReply( fd, true, std::string() );
	_exit( 0 );
}

} // namespace

bool
HostLauncher::Prepare( const std::vector< std::string >& framePaths, void ( *atEnd )(), bool windowed )
{
	if ( sSocket >= 0 ) { return true; }
	int pair[2];
	if ( 0 != socketpair( AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair ) ) { return false; }
	sSocket = pair[0];
	sPendingEnd = pair[1];
	sPendingFramePaths = framePaths;
	sPendingAtEnd = atEnd;
	sPendingWindowed = windowed;
	return true;
}

bool
HostLauncher::Spawn()
{
	if ( sPendingEnd < 0 ) { return sPid > 0; }
	int fd = sPendingEnd;
	pid_t pid = ForkHelperProcessWith( fd );
	if ( pid < 0 ) { return false; }
	if ( 0 == pid )
	{
		// The launcher keeps standard error (the opener's complaints) and its socket only.
		int null = open( "/dev/null", O_RDWR | O_CLOEXEC );
		if ( null >= 0 )
		{
			dup2( null, STDIN_FILENO );
			dup2( null, STDOUT_FILENO );
			close( null );
		}
		// Ctrl-C and hang-ups reach the whole process group: the launcher ends with lumora,
		// after doing its end work, not before.
		signal( SIGCHLD, SIG_IGN );
		Serve( fd, sPendingFramePaths, sPendingAtEnd, sPendingWindowed );
	}
	close( fd );
	sPendingEnd = -1;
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
Ask( const Header& header, const void* payload, std::string& outMessage, const std::vector< int >& files = std::vector< int >() )
{
	std::lock_guard< std::mutex > guard( sLock );
	if ( sSocket < 0 ) { return false; }
	Reply reply = {};
	if ( ! SendWithFds( sSocket, &header, sizeof( header ), files ) || ! WriteAll( sSocket, payload, (size_t)header.size )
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
HostLauncher::ComposeMail( const std::vector< std::pair< std::string, std::string > >& fields,
	const std::vector< std::pair< std::string, int > >& attachments )
{
	std::string payload;
	auto add = [&payload]( const std::string& field, const std::string& value )
	{
		payload += field;
		payload += '\0';
		payload += value;
		payload += '\0';
	};
	for ( const auto& field : fields )
	{
		if ( std::string::npos == field.second.find( '\0' ) && "attach" != field.first ) { add( field.first, field.second ); }
	}
	std::vector< int > files;
	for ( const auto& attachment : attachments )
	{
		if ( files.size() < kMaxAttachments && std::string::npos == attachment.first.find( '\0' ) )
		{
			add( "attach", attachment.first );
			files.push_back( attachment.second );
		}
	}
	Header header = { kComposeMail, 0, 0, 0, payload.size() };
	std::string message;
	bool ok = Ask( header, payload.data(), message, files );
	for ( const auto& attachment : attachments ) { close( attachment.second ); }
	return ok;
}

void
HostLauncher::OpenNothing()
{
	// The launcher takes requests in order: what is asked later is refused.
	std::lock_guard< std::mutex > guard( sLock );
	Header header = { kOpenNothing, 0, 0, 0, 0 };
	if ( sSocket >= 0 ) { WriteAll( sSocket, &header, sizeof( header ) ); }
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

int
HostLauncher::ReceiveWithFd( int fd, void* data, size_t size, size_t& outSize )
{
	iovec io = { data, size };
	alignas( cmsghdr ) char control[CMSG_SPACE( sizeof( int ) )] = {};
	msghdr msg = {};
	msg.msg_iov = &io;
	msg.msg_iovlen = 1;
	msg.msg_control = control;
	msg.msg_controllen = sizeof( control );
	ssize_t n;
	while ( ( n = recvmsg( fd, &msg, MSG_CMSG_CLOEXEC ) ) < 0 && EINTR == errno ) {}
	outSize = n > 0 ? (size_t)n : 0;
	int received = -1;
	for ( cmsghdr* c = CMSG_FIRSTHDR( &msg ); c; c = CMSG_NXTHDR( &msg, c ) )
	{
		if ( SOL_SOCKET == c->cmsg_level && SCM_RIGHTS == c->cmsg_type ) { memcpy( &received, CMSG_DATA( c ), sizeof( int ) ); }
	}
	return received;
}

int
HostLauncher::SelectFile( int kind )
{
	std::lock_guard< std::mutex > guard( sLock );
	if ( sSocket < 0 ) { return -1; }
	Header header = { kSelectFile, 1 == kind ? 1U : 0U, 0, 0, 0 };
	if ( ! WriteAll( sSocket, &header, sizeof( header ) ) ) { return -1; }
	Reply reply = {};
	size_t got = 0;
	int received = ReceiveWithFd( sSocket, &reply, sizeof( reply ), got );
	if ( got != sizeof( reply ) )
	{
		if ( received >= 0 ) { close( received ); }
		return -1;
	}
	// A refusal carries its message; it is read and dropped.
	if ( reply.size > 0 )
	{
		std::string message( reply.size, '\0' );
		ReadAll( sSocket, &message[0], reply.size );
	}
	return reply.ok ? received : -1;
}

bool
HostLauncher::Finish()
{
	int fd = sSocket;
	if ( fd < 0 ) { return false; }
	sSocket = -1;
	if ( sPendingEnd >= 0 )
	{
		// Prepared but never started: nobody did the end work.
		close( sPendingEnd );
		sPendingEnd = -1;
		close( fd );
		return false;
	}
	Header header = { kFinish, 0, 0, 0, 0 };
	Reply reply;
	if ( WriteAll( fd, &header, sizeof( header ) ) ) { ReadAll( fd, &reply, sizeof( reply ) ); }
	close( fd );
	int status = 0;
	while ( sPid > 0 && waitpid( sPid, &status, 0 ) < 0 && EINTR == errno ) {}
	sPid = -1;
	return true;
}

void
HostLauncher::Disown()
{
	sPid = -1;
	if ( sPendingEnd >= 0 )
	{
		close( sPendingEnd );
		sPendingEnd = -1;
	}
}

int
HostLauncher::Channel()
{
	return sSocket;
}

} // namespace Rtt
