#include "platform/host/process/Rtt_HostLauncher.h"

#include "platform/host/process/Rtt_HostSelfSpawn.h"
#include "platform/host/process/Rtt_HostURLOpener.h"
#include "image/Rtt_HostImageDecoder.h"
#include "image/Rtt_HostImageEncoder.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <mutex>
#include <poll.h>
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
// The most files one mail attaches, the most bytes they hold together, and the most bytes
// of copies the launcher makes for the mails of one run.
const size_t kMaxAttachments = 16;
const off_t kMaxMailBytes = 64 * 1024 * 1024;
const off_t kMaxRunMailBytes = 256 * 1024 * 1024;

int sSocket = -1;
pid_t sPid = -1;
std::mutex sLock;

// Between Prepare and Spawn: the launcher's end of the pair and what it will serve.
int sPendingEnd = -1;
std::vector< std::string > sPendingFramePaths;
std::string sPendingRemovedAtEnd;
bool sPendingWindowed = false;
// The launcher's process is lumora started again (HostSelfSpawn) with this mark, its end of
// the channel its descriptor 3 and what it serves (WriteSettings) a file in memory at 4: the
// game's process may write requests on the channel before the launcher starts.
const char kLauncherMark[] = "LUMORA_LAUNCHER";
const int kLauncherDescriptor = 3;
const int kSettingsDescriptor = 4;
// The signals the launcher ignores: Ctrl-C and hang-ups reach the whole process group, and
// the launcher ends with lumora, after doing its end work, not before.
const int kLauncherIgnores[] = { SIGINT, SIGTERM, SIGHUP, SIGPIPE };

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

std::string CopyAttachment( int file, const std::string& folder, const std::string& name, off_t& ioBudget );
std::string MakeMailFolder();
void RemoveTree( int parent, const char* name );

// The bytes of attachment copies this run's launcher made.
off_t sRunMailBytes = 0;

// Starts the desktop's mail composer (xdg-email) from the fields of the payload: pairs of
// NUL-ended texts, a field name ("to", "cc", "bcc", "subject", "body", "attach") and its
// value, each value a separate argument. Every address must be one (no option, URL or
// second address hides in it). The n-th "attach" names the n-th file passed with the
// request; its copy is attached. A mail over the bounds of its attachments is refused.
bool
SpawnMailComposer( const std::vector< U8 >& payload, const std::vector< int >& files, std::string& outMessage )
{
	std::vector< std::string > texts;
	std::string current;
	for ( U8 c : payload )
	{
		if ( 0 == c ) { texts.push_back( current ); current.clear(); }
		else { current += (char)c; }
	}
	if ( ! current.empty() || texts.size() % 2 ) { return false; }
	off_t total = 0;
	for ( int f : files )
	{
		struct stat st;
		if ( 0 != fstat( f, &st ) || ! S_ISREG( st.st_mode ) ) { outMessage = "an attachment is no file"; return false; }
		total += st.st_size;
	}
	if ( total > kMaxMailBytes )
	{
		outMessage = "the attachments hold more than " + std::to_string( kMaxMailBytes >> 20 ) + " MiB";
		return false;
	}
	if ( sRunMailBytes + total > kMaxRunMailBytes )
	{
		outMessage = "a run's mails attach at most " + std::to_string( kMaxRunMailBytes >> 20 ) + " MiB";
		return false;
	}
	std::vector< std::string > options, recipients;
	std::string folder;
	off_t budget = total;
	size_t attached = 0;
	bool ok = true;
	for ( size_t i = 0; ok && i + 1 < texts.size(); i += 2 )
	{
		const std::string& field = texts[i];
		const std::string& value = texts[i + 1];
		if ( value.empty() ) { continue; }
		if ( "to" == field || "cc" == field || "bcc" == field )
		{
			if ( ! HostURLOpener::IsMailAddress( value ) )
			{
				outMessage = "'" + value + "' is not a mail address";
				ok = false;
			}
			else if ( "to" == field ) { recipients.push_back( value ); }
			else { options.push_back( "--" + field ); options.push_back( value ); }
		}
		else if ( "subject" == field || "body" == field )
		{
			options.push_back( "--" + field );
			options.push_back( value );
		}
		else if ( "attach" == field && attached < files.size() )
		{
			if ( folder.empty() ) { folder = MakeMailFolder(); }
			std::string copy = folder.empty() ? std::string() : CopyAttachment( files[attached++], folder, value, budget );
			if ( copy.empty() ) { outMessage = "an attachment could not be copied"; ok = false; }
			options.push_back( "--attach" );
			options.push_back( copy );
		}
		else { ok = false; }
	}
	ok = ok && attached == files.size();
	if ( ok )
	{
		std::vector< const char* > args;
		for ( const std::string& a : options ) { args.push_back( a.c_str() ); }
		for ( const std::string& r : recipients ) { args.push_back( r.c_str() ); }
		ok = Spawn( "xdg-email", args );
	}
	if ( ! ok && ! folder.empty() )
	{
		size_t slash = folder.find_last_of( '/' );
		int parent = open( folder.substr( 0, slash ).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC );
		if ( parent >= 0 ) { RemoveTree( parent, folder.c_str() + slash + 1 ); close( parent ); }
	}
	if ( ok ) { sRunMailBytes += total - budget; }
	return ok;
}

// Starts the desktop's opener with the URL as its one argument; it is not waited for (the
// launcher ignores SIGCHLD, so it leaves no zombie). Signals are reset to their defaults
// in the opener: the launcher's ignored ones would otherwise stay ignored in the browser.
bool
SpawnOpener( const std::string& url )
{
	if ( std::string::npos != url.find( '\0' ) ) { return false; }
	// What is handed on is rebuilt from checked fields (a mailto URL), or refused.
	std::string handed = HostURLOpener::Normalize( url.c_str() );
	if ( handed.empty() ) { return false; }
	// The URL starts with its scheme's letter, so the opener never reads it as an option.
	return Spawn( "xdg-open", { handed.c_str() } );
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

// The folder of this run's mail copies in the temporary folder the launcher started with
// ("" before the first mail): "lumora-mail-XXXXXX", holding the lock file ".run" that the
// launcher keeps locked while it runs, and a folder per mail.
std::string sRunMailFolder;
int sRunMailLock = -1;
unsigned sMailCount = 0;

std::string
TemporaryFolder()
{
	const char* tmp = getenv( "TMPDIR" );
	return tmp && '/' == tmp[0] ? tmp : "/tmp";
}

// Removes the entry name of the folder parent and, for a folder, all it holds, following
// no link.
void
RemoveTree( int parent, const char* name )
{
	if ( 0 == unlinkat( parent, name, 0 ) ) { return; }
	int folder = openat( parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC );
	if ( folder < 0 ) { return; }
	DIR* d = fdopendir( folder );
	if ( ! d ) { close( folder ); return; }
	std::vector< std::string > names;
	while ( dirent* e = readdir( d ) )
	{
		if ( 0 != strcmp( e->d_name, "." ) && 0 != strcmp( e->d_name, ".." ) ) { names.push_back( e->d_name ); }
	}
	for ( const std::string& n : names ) { RemoveTree( dirfd( d ), n.c_str() ); }
	closedir( d );
	unlinkat( parent, name, AT_REMOVEDIR );
}

// Removes the mail folders that earlier runs left in the temporary folder: those of this
// user whose lock no running launcher holds. A composer may read a mail's copies after
// its run ended, so they stay until then.
void
RemoveOldMailFolders()
{
	int tmp = open( TemporaryFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	if ( tmp < 0 ) { return; }
	int listing = dup( tmp );
	DIR* d = listing >= 0 ? fdopendir( listing ) : nullptr;
	if ( ! d ) { if ( listing >= 0 ) { close( listing ); } close( tmp ); return; }
	std::vector< std::string > stale;
	while ( dirent* e = readdir( d ) )
	{
		if ( 0 != strncmp( e->d_name, "lumora-mail-", 12 ) ) { continue; }
		struct stat st;
		if ( 0 != fstatat( tmp, e->d_name, &st, AT_SYMLINK_NOFOLLOW ) || ! S_ISDIR( st.st_mode ) || st.st_uid != geteuid() ) { continue; }
		int folder = openat( tmp, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC );
		if ( folder < 0 ) { continue; }
		int lock = openat( folder, ".run", O_RDONLY | O_NOFOLLOW | O_CLOEXEC );
		bool free = lock < 0 || 0 == flock( lock, LOCK_EX | LOCK_NB );
		if ( lock >= 0 ) { close( lock ); }
		close( folder );
		if ( free ) { stale.push_back( e->d_name ); }
	}
	closedir( d );
	for ( const std::string& name : stale ) { RemoveTree( tmp, name.c_str() ); }
	close( tmp );
}

// A new folder for one mail's copies in the run's mail folder (made, with its lock, on
// first use); "" when it cannot be made.
std::string
MakeMailFolder()
{
	if ( sRunMailFolder.empty() )
	{
		std::string folder = TemporaryFolder() + "/lumora-mail-XXXXXX";
		if ( ! mkdtemp( &folder[0] ) ) { return std::string(); }
		int lock = open( ( folder + "/.run" ).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600 );
		if ( lock < 0 || 0 != flock( lock, LOCK_SH ) )
		{
			if ( lock >= 0 ) { close( lock ); }
			return std::string();
		}
		sRunMailFolder = folder;
		sRunMailLock = lock;
	}
	std::string folder = sRunMailFolder + "/" + std::to_string( ++sMailCount );
	if ( 0 != mkdir( folder.c_str(), 0700 ) ) { return std::string(); }
	return folder;
}

// Copies the open file into the mail's folder under its own folder there (so that two
// attachments of one name do not meet) and answers the copy's path; "" when the
// descriptor is no regular file, would take more than the budget (lowered by what was
// copied) or cannot be copied.
std::string
CopyAttachment( int file, const std::string& mailFolder, const std::string& name, off_t& ioBudget )
{
	struct stat st;
	if ( 0 != fstat( file, &st ) || ! S_ISREG( st.st_mode ) || st.st_size > ioBudget ) { return std::string(); }
	std::string folder = mailFolder + "/" + std::to_string( file );
	if ( 0 != mkdir( folder.c_str(), 0700 ) ) { return std::string(); }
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
		// The file may grow while it is copied: the budget holds all the same.
		if ( offset > ioBudget || ! Transfer( buffer, (size_t)n, [out]( char* q, size_t m ) { return write( out, q, m ); } ) )
		{
			ok = false;
			break;
		}
	}
	close( out );
	if ( ! ok ) { return std::string(); }
	ioBudget -= offset;
	return path;
}

// Runs zenity's file selection for photos (kind 0) or videos (kind 1) in a child of the
// launcher, without a shell: the child reads the chosen path from zenity, opens that file
// for reading and sends the path with the open file over a socket whose other end is
// answered (-1 when nothing could be started). The confined game reads only the file the
// user chose, through that descriptor. Nothing is sent when the dialog was cancelled.
// folder (or -1) is a directory the game opened: the dialog starts there, at the path the
// kernel gives for that descriptor, not at a path the game names. When lumora closes its
// end (the run ended, or lumora is gone) before the user answered, the dialog is ended.
int
SpawnFileSelection( uint32_t kind, int folder )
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
	std::string start;
	struct stat st;
	if ( folder >= 0 && 0 == fstat( folder, &st ) && S_ISDIR( st.st_mode ) )
	{
		char link[64], target[4096];
		snprintf( link, sizeof( link ), "/proc/self/fd/%d", folder );
		ssize_t n = readlink( link, target, sizeof( target ) - 1 );
		// A folder that was removed meanwhile reads "(deleted)": the dialog starts where it likes.
		if ( n > 0 && '/' == target[0] && 0 != access( std::string( target, (size_t)n ).c_str(), F_OK ) ) { n = 0; }
		if ( n > 0 && '/' == target[0] ) { start = "--filename=" + std::string( target, (size_t)n ) + "/"; }
	}
	int pipeFds[2];
	if ( 0 != pipe2( pipeFds, O_CLOEXEC ) ) { _exit( 1 ); }
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init( &actions );
	posix_spawn_file_actions_adddup2( &actions, pipeFds[1], STDOUT_FILENO );
	posix_spawnattr_t attr;
	InitDefaultSignals( attr );
	std::vector< const char* > argv = { "zenity", "--file-selection" };
	if ( 1 == kind )
	{
		argv.insert( argv.end(), { "--title=Choose a video", "--file-filter=Videos | *.mp4 *.MP4 *.m4v *.M4V *.mov *.MOV" } );
	}
	else
	{
		argv.insert( argv.end(), { "--title=Choose a photo", "--file-filter=Photos | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG" } );
	}
	if ( ! start.empty() ) { argv.push_back( start.c_str() ); }
	argv.push_back( nullptr );
	pid_t pid = 0;
	int status = posix_spawnp( &pid, "zenity", &actions, &attr, const_cast< char* const* >( argv.data() ), environ );
	close( pipeFds[1] );
	if ( 0 != status ) { _exit( 1 ); }
	std::string answer;
	char buffer[4096];
	bool abandoned = false;
	for ( ;; )
	{
		// lumora never writes on its end: anything readable there is its end closing.
		pollfd fds[2] = { { pipeFds[0], POLLIN, 0 }, { pair[1], POLLIN, 0 } };
		int ready = poll( fds, 2, -1 );
		if ( ready < 0 && EINTR == errno ) { continue; }
		if ( ready < 0 || 0 != fds[1].revents )
		{
			abandoned = true;
			break;
		}
		ssize_t n = read( pipeFds[0], buffer, sizeof( buffer ) );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n <= 0 ) { break; }
		answer.append( buffer, (size_t)n );
		if ( answer.size() > 65536 ) { abandoned = true; break; }
	}
	if ( abandoned ) { kill( pid, SIGTERM ); }
	while ( waitpid( pid, &status, 0 ) < 0 && EINTR == errno ) {}
	if ( abandoned ) { _exit( 1 ); }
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

// What the launcher serves: whether the run has a window, the folder removed at the end (""
// for none) and the frame files, each text its length first.
void
AppendText( std::string& out, const std::string& text )
{
	const uint32_t size = (uint32_t)text.size();
	out.append( reinterpret_cast< const char* >( &size ), sizeof( size ) );
	out += text;
}

bool
ReadText( int fd, std::string& text )
{
	uint32_t size = 0;
	if ( ! ReadAll( fd, &size, sizeof( size ) ) || size > ( 1U << 20 ) ) { return false; }
	text.resize( size );
	return ReadAll( fd, &text[0], size );
}

// Writes the settings into fd (a file: the launcher reads them from its start).
bool
WriteSettings( int fd, bool windowed, const std::string& removedAtEnd, const std::vector< std::string >& framePaths )
{
	const uint32_t head[2] = { windowed ? 1U : 0U, (uint32_t)framePaths.size() };
	std::string out( reinterpret_cast< const char* >( head ), sizeof( head ) );
	AppendText( out, removedAtEnd );
	for ( const std::string& path : framePaths ) { AppendText( out, path ); }
	return Transfer( &out[0], out.size(), [fd]( char* p, size_t n ) { return write( fd, p, n ); } );
}

bool
ReadSettings( int fd, bool& windowed, std::string& removedAtEnd, std::vector< std::string >& framePaths )
{
	uint32_t head[2] = {};
	if ( ! ReadAll( fd, head, sizeof( head ) ) || ! ReadText( fd, removedAtEnd ) ) { return false; }
	windowed = 0 != head[0];
	framePaths.resize( head[1] );
	for ( std::string& path : framePaths )
	{
		if ( ! ReadText( fd, path ) ) { return false; }
	}
	return true;
}

// The launcher's loop: one request at a time until "finish" or the end of lumora.
[[noreturn]] void
Serve( int fd, const std::vector< std::string >& framePaths, const std::string& removedAtEnd,
	bool ( *removeTree )( const char* ), bool windowed )
{
	// A frame it cannot write goes back as the reason lumora reports: the game's process
	// warns of a missing image module once, this one not again.
	HostImage::KeepMissingModuleQuiet();
	RemoveOldMailFolders();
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
		if ( kComposeMail != header.request && kSelectFile != header.request ) { CloseAll( files ); }
		if ( kSelectFile == header.request )
		{
			int reading = SpawnFileSelection( header.index, files.empty() ? -1 : files[0] );
			CloseAll( files );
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
			ok = windowed && SpawnMailComposer( payload, files, message );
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
	if ( ! removedAtEnd.empty() && removeTree ) { removeTree( removedAtEnd.c_str() ); }
	SendReply( fd, true, std::string() );
	_exit( 0 );
}

} // namespace

bool
HostLauncher::Prepare( const std::vector< std::string >& framePaths, const std::string& removedAtEnd, bool windowed )
{
	if ( sSocket >= 0 ) { return true; }
	int pair[2];
	if ( 0 != socketpair( AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair ) ) { return false; }
	sSocket = pair[0];
	sPendingEnd = pair[1];
	sPendingFramePaths = framePaths;
	sPendingRemovedAtEnd = removedAtEnd;
	sPendingWindowed = windowed;
	return true;
}

bool
HostLauncher::Spawn()
{
	if ( sPendingEnd < 0 ) { return sPid > 0; }
	int fd = sPendingEnd;
	sigset_t ignored;
	sigemptyset( &ignored );
	for ( int s : kLauncherIgnores ) { sigaddset( &ignored, s ); }
	int settings = memfd_create( "lumora-launcher", MFD_CLOEXEC );
	if ( settings < 0 ) { return false; }
	if ( ! WriteSettings( settings, sPendingWindowed, sPendingRemovedAtEnd, sPendingFramePaths ) || 0 != lseek( settings, 0, SEEK_SET ) )
	{
		close( settings );
		return false;
	}
	fflush( nullptr );
	pid_t pid = HostSelfSpawn::Spawn( kLauncherMark, "1", { { fd, kLauncherDescriptor }, { settings, kSettingsDescriptor } },
		ignored );
	close( settings );
	if ( pid < 0 ) { return false; }
	close( fd );
	sPendingEnd = -1;
	sPid = pid;
	return true;
}

void
HostLauncher::RunIfAsked( bool ( *removeTree )( const char* ) )
{
	std::string value;
	if ( ! HostSelfSpawn::Asked( kLauncherMark, value ) ) { return; }
	for ( int s : kLauncherIgnores ) { signal( s, SIG_IGN ); }
	signal( SIGCHLD, SIG_IGN );
	sigset_t none;
	sigemptyset( &none );
	sigprocmask( SIG_SETMASK, &none, nullptr );
	// The launcher keeps standard error (the opener's complaints) and its channel only.
	int null = open( "/dev/null", O_RDWR | O_CLOEXEC );
	if ( null >= 0 )
	{
		dup2( null, STDIN_FILENO );
		dup2( null, STDOUT_FILENO );
		close( null );
	}
	bool windowed = false;
	std::string removedAtEnd;
	std::vector< std::string > framePaths;
	const bool read = ReadSettings( kSettingsDescriptor, windowed, removedAtEnd, framePaths );
	syscall( SYS_close_range, (unsigned)kLauncherDescriptor + 1U, ~0U, 0U );
	if ( ! read ) { _exit( 1 ); }
	Serve( kLauncherDescriptor, framePaths, removedAtEnd, removeTree, windowed );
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
	const std::vector< std::pair< std::string, int > >& attachments, std::string& outError )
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
	outError.clear();
	bool ok = files.size() == attachments.size() && Ask( header, payload.data(), outError, files );
	if ( files.size() != attachments.size() ) { outError = "a mail attaches at most " + std::to_string( kMaxAttachments ) + " files"; }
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
HostLauncher::SelectFile( int kind, int folder )
{
	std::lock_guard< std::mutex > guard( sLock );
	if ( sSocket < 0 ) { return -1; }
	Header header = { kSelectFile, 1 == kind ? 1U : 0U, 0, 0, 0 };
	std::vector< int > passed;
	if ( folder >= 0 ) { passed.push_back( folder ); }
	if ( ! SendWithFds( sSocket, &header, sizeof( header ), passed ) ) { return -1; }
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
