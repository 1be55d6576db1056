// lumora: builds and runs games.
//   lumora [run] [--headless] [--frames N] [--size WxH] [--capture N:FILE.png]... [--script FILE] [--sandbox DIR]
//          [--url URL] [--audio-out FILE.wav] [--service-control] GAME
//   lumora build SRC BUNDLE
//   lumora --help | --version
// GAME is a bundle (a directory holding resource.lumora-archive) or a game folder holding
// main.lua, which is first built into a bundle in the cache directory.
#include "Core/Rtt_Teardown.h"
#include "File/Rtt_FileSystem.h"
#include "Rtt_BundleBuilder.h"
#include "Rtt_GameRunner.h"
#include "platform/host/process/Rtt_HostConfinement.h"
#include "platform/host/process/Rtt_HostEnvironment.h"
#include "platform/host/process/Rtt_HostLauncher.h"
#include "platform/host/process/Rtt_HostOutputRelay.h"
#include "audio/Rtt_HostSoundRelay.h"
#include "platform/host/process/Rtt_HostProcessNamespace.h"
#include "platform/host/process/Rtt_HostSandbox.h"
#include "platform/host/process/Rtt_HostSelfSpawn.h"
#include "platform/host/process/Rtt_HostThreadStarter.h"
#include "Rtt_HostScreen.h"
#include "services/Rtt_HostDesktopNotification.h"
#include "input/Rtt_HostInputDevices.h"
#include "audio/Rtt_HostAudio.h"
#include "services/Rtt_HostServices.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <malloc.h>
#include <string>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined( __SANITIZE_ADDRESS__ )
#define LUMORA_LEAK_CHECK 1
#elif defined( __has_feature )
#if __has_feature( address_sanitizer )
#define LUMORA_LEAK_CHECK 1
#endif
#endif
#if LUMORA_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif
// A sanitizer's allocator takes the place of glibc's malloc.
#if LUMORA_LEAK_CHECK || defined( __SANITIZE_THREAD__ )
#define LUMORA_OWN_ALLOCATOR 1
#elif defined( __has_feature )
#if __has_feature( thread_sanitizer )
#define LUMORA_OWN_ALLOCATOR 1
#endif
#endif

using Rtt::BundleBuilder;
using Rtt::GameRunner;
using Rtt::HostConfinement;
using Rtt::HostAudio;
using Rtt::HostDesktopNotification;
using Rtt::HostEnvironment;
using Rtt::HostInputDevices;
using Rtt::HostLauncher;
using Rtt::HostOutputRelay;
using Rtt::HostSoundRelay;
using Rtt::HostSelfSpawn;
using Rtt::HostProcessNamespace;
using Rtt::HostSandbox;
using Rtt::HostScreen;
using Rtt::Teardown;

namespace
{

// Removes the entries of the open directory fd and closes it; answers whether every entry
// went. Only system calls that are safe in a signal handler, and no allocation: the
// signal handler removes the private bundle with it, and the start-up sweep of abandoned
// bundles uses it too (quietly: another run may be removing the same tree).
bool RemoveTreeAt( int parent, const char* name );

bool
RemoveEntries( int fd )
{
	bool ok = true;
	alignas( 8 ) char buffer[1024];
	for ( ;; )
	{
		long n = syscall( SYS_getdents64, fd, buffer, sizeof( buffer ) );
		if ( n <= 0 ) { ok = ok && ( 0 == n ); break; }
		for ( long offset = 0; offset < n; )
		{
			struct Entry { unsigned long long ino; long long off; unsigned short reclen; unsigned char type; char name[1]; };
			const Entry* e = reinterpret_cast< const Entry* >( buffer + offset );
			offset += e->reclen;
			if ( 0 == strcmp( e->name, "." ) || 0 == strcmp( e->name, ".." ) ) { continue; }
			if ( 0 != unlinkat( fd, e->name, 0 ) && ! RemoveTreeAt( fd, e->name ) ) { ok = false; }
		}
	}
	close( fd );
	return ok;
}

bool
RemoveTreeAt( int parent, const char* name )
{
	int fd = openat( parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC );
	if ( fd < 0 ) { return ENOENT == errno; }
	RemoveEntries( fd );
	return 0 == unlinkat( parent, name, AT_REMOVEDIR ) || ENOENT == errno;
}

bool
RemoveTree( const char* path )
{
	return RemoveTreeAt( AT_FDCWD, path );
}

// The private bundle of a game folder; removed at exit, also when the game calls os.exit
// and when a signal ends the run. A fixed buffer, so that the signal handler reads no
// object that may be half-built.
char sPrivateBundle[PATH_MAX];
const int kEndingSignals[] = { SIGINT, SIGTERM, SIGHUP };

void
RemovePrivateBundleTree()
{
	if ( '\0' != sPrivateBundle[0] ) { RemoveTree( sPrivateBundle ); }
}

// At the end of the run the launcher removes the private bundle and ends (the confined
// game may not remove it); without a launcher the process removes it itself.
void
EndRun()
{
	HostDesktopNotification::StopHelper();
	if ( ! HostLauncher::Finish() ) { RemovePrivateBundleTree(); }
	sPrivateBundle[0] = '\0';
	HostSoundRelay::Finish();
}

// EndRun as a step of the process's end (the last stage of the run's ending), once.
unsigned sEndRunStep = 0;

void
EndRunAtTheEnd()
{
	if ( 0 == sEndRunStep ) { sEndRunStep = Teardown::Add( Teardown::kProcess, []( int& ) { EndRun(); } ); }
}

// Ctrl-C, SIGTERM and SIGHUP: the private bundle goes and the --audio-out file gets its
// complete header, then the process ends with the shell's status for a signal.
void
OnEndingSignal( int signal )
{
	int saved = errno;
	// Once the game's code runs the run ends at a frame's edge (or as its main chunk
	// returns, or, when the game's code holds it longer, from inside that code: EndingWatch)
	// through the run's ending, which saves the services' state.
	if ( Rtt::HostServices::DeferSignal( signal ) )
	{
		errno = saved;
		return;
	}
	HostDesktopNotification::StopHelper();
	if ( ! HostLauncher::Finish() ) { RemovePrivateBundleTree(); }
	HostAudio::FinishOnSignal();
	errno = saved;
	_exit( 128 + signal );
}

// From the program's first instructions after the loader, before every constructor (in a
// sanitizer build they take a large part of a second), an ending signal ends the process with
// the shell's status for it: nothing of a run exists yet to clean up. A signal that lumora
// started ignoring (a shell's background job starts so) would otherwise be lost there, and
// the run go on as if it never came.
// main puts the run's handlers in place (HandleEndingSignals), and gives the commands that
// run no game the actions lumora started with (RestoreStartingSignalActions).
struct sigaction sStartingActions[std::size( kEndingSignals )];

void
OnEarlyEndingSignal( int signal )
{
	_exit( 128 + signal );
}

// The early handler in place of the actions lumora was started with, which it keeps for later
// (sStartingActions).
void
HandleEndingSignalsFromTheStart()
{
	struct sigaction action;
	memset( &action, 0, sizeof( action ) );
	action.sa_handler = &OnEarlyEndingSignal;
	sigemptyset( &action.sa_mask );
	for ( size_t i = 0; i < std::size( kEndingSignals ); i++ )
	{
		sigaction( kEndingSignals[i], &action, &sStartingActions[i] );
	}
}

// lumora may start itself again at once (StartAgainIfNeeded, below): it then leaves a mark in
// the new program's environment, LUMORA_STARTED_AGAIN=IBname, where I and B are digits whose bits (in the order of
// kEndingSignals) are the ending signals that lumora's caller had it ignore and block, and
// name is the process's name. It starts the new program through /proc/self/exe, which no
// caller but lumora itself can do: a mark in the environment of a program started otherwise
// is not lumora's and means nothing. The ending signals stay blocked across the restart, so
// that one that comes meanwhile waits for the new program's handler rather than being lost.
const char kRestartMark[] = "LUMORA_STARTED_AGAIN";
const char kRestartPath[] = "/proc/self/exe";

struct Restart
{
	bool restarted = false;
	char name[16] = {};
} sRestart;

// Whether value is a mark of lumora's (see above); if so, sRestart and the starting actions
// hold what it says.
bool
ReadRestartMark( const char* value )
{
	if ( value[0] < '0' || value[0] > '7' || value[1] < '0' || value[1] > '7' ) { return false; }
	const char* started = HostEnvironment::StartedAs();
	if ( ! started || 0 != strcmp( started, kRestartPath ) ) { return false; }
	sRestart.restarted = true;
	strncpy( sRestart.name, value + 2, sizeof( sRestart.name ) - 1 );
	for ( size_t i = 0; i < std::size( kEndingSignals ); i++ )
	{
		memset( &sStartingActions[i], 0, sizeof( sStartingActions[i] ) );
		sStartingActions[i].sa_handler = ( ( value[0] - '0' ) & ( 1 << i ) ) ? SIG_IGN : SIG_DFL;
	}
	return true;
}

// Descriptors 0, 1 and 2 that lumora's caller left closed (lumora ... >&-) are opened on
// /dev/null before anything opens a descriptor: else the first one opened (the launcher's
// channel, a file the game writes) would take the number, and what the game prints or reads
// would go to it. Where /dev/null cannot be opened, the number is held by a descriptor on
// which every read and write fails.
void
OpenStandardDescriptors()
{
	for ( int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++ )
	{
		if ( fcntl( fd, F_GETFD ) >= 0 || EBADF != errno ) { continue; }
		int opened = open( "/dev/null", O_RDWR );
		if ( opened < 0 ) { opened = open( "/", O_PATH ); }
		if ( opened >= 0 && opened != fd )
		{
			dup2( opened, fd );
			close( opened );
		}
	}
}

// The start of lumora's own code, before any constructor.
void
StartUp( int, char**, char** envp )
{
	OpenStandardDescriptors();
	const char* mark = nullptr;
	const size_t length = strlen( kRestartMark );
	for ( char** at = envp; at && *at && ! mark; at++ )
	{
		if ( 0 == strncmp( *at, kRestartMark, length ) && '=' == ( *at )[length] ) { mark = *at + length + 1; }
	}
	if ( ! mark || ! ReadRestartMark( mark ) )
	{
		HandleEndingSignalsFromTheStart();
		return;
	}
	// Started again by lumora: with the actions and the blocked signals lumora was first
	// started with, after its early handler is in place (a signal that came during the
	// restart is taken now).
	struct sigaction action;
	memset( &action, 0, sizeof( action ) );
	action.sa_handler = &OnEarlyEndingSignal;
	sigemptyset( &action.sa_mask );
	sigset_t unblocked;
	sigemptyset( &unblocked );
	for ( size_t i = 0; i < std::size( kEndingSignals ); i++ )
	{
		sigaction( kEndingSignals[i], &action, nullptr );
		if ( ! ( ( mark[1] - '0' ) & ( 1 << i ) ) ) { sigaddset( &unblocked, kEndingSignals[i] ); }
	}
	sigprocmask( SIG_UNBLOCK, &unblocked, nullptr );
}

// Run by the loader before the constructors of the program and of its libraries.
__attribute__(( section( ".preinit_array" ), used )) void ( *sStartUp )( int, char**, char** ) = &StartUp;

void
RestoreStartingSignalActions()
{
	for ( size_t i = 0; i < std::size( kEndingSignals ); i++ )
	{
		sigaction( kEndingSignals[i], &sStartingActions[i], nullptr );
	}
}

void
HandleEndingSignals()
{
	struct sigaction action;
	memset( &action, 0, sizeof( action ) );
	action.sa_handler = &OnEndingSignal;
	sigemptyset( &action.sa_mask );
	for ( int s : kEndingSignals ) { sigaddset( &action.sa_mask, s ); }
	for ( int s : kEndingSignals ) { sigaction( s, &action, nullptr ); }
}

// Blocks (or unblocks) the ending signals around the making of the private bundle, so
// that no signal falls between making the directory and recording it.
void
BlockEndingSignals( bool block )
{
	sigset_t set;
	sigemptyset( &set );
	for ( int s : kEndingSignals ) { sigaddset( &set, s ); }
	sigprocmask( block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr );
}

// Private bundles are named GAME-PID-XXXXXX after the process that owns them. Answers the
// owner of such a name, or 0.
pid_t
BundleOwner( const std::string& name )
{
	size_t last = name.rfind( '-' );
	if ( last == std::string::npos || last == 0 || name.size() - last - 1 != 6 ) { return 0; }
	size_t before = name.rfind( '-', last - 1 );
	if ( before == std::string::npos || before + 1 == last ) { return 0; }
	std::string digits = name.substr( before + 1, last - before - 1 );
	if ( digits.find_first_not_of( "0123456789" ) != std::string::npos || digits.size() > 9 ) { return 0; }
	return (pid_t)atol( digits.c_str() );
}

// Removes the private bundles whose owning process is gone (killed, crashed), so that
// the cache does not grow without bound.
void
RemoveAbandonedBundles( const std::string& root )
{
	DIR* d = opendir( root.c_str() );
	if ( ! d ) { return; }
	std::vector< std::string > abandoned;
	while ( struct dirent* e = readdir( d ) )
	{
		pid_t owner = BundleOwner( e->d_name );
		if ( owner > 0 && owner != getpid() && 0 != kill( owner, 0 ) && ESRCH == errno )
		{
			abandoned.push_back( root + "/" + e->d_name );
		}
	}
	closedir( d );
	for ( const std::string& path : abandoned ) { RemoveTree( path.c_str() ); }
}

// Starts the launcher on its prepared channel (PrepareLauncher), and the sound relay on its
// own, outside the game's namespace and before the game is confined.
void
SpawnLauncher()
{
	if ( ! HostLauncher::Spawn() ) { fprintf( stderr, "lumora: cannot start the launcher process: %s\n", strerror( errno ) ); }
	HostSoundRelay::Start();
}

// Makes the channel to the launcher, which the game's requests go to, and starts the
// notification helper, while the process runs one thread (before the screen, sound and GL
// drivers start theirs) and before the game is confined. The launcher itself starts with
// SpawnLauncher.
void
PrepareLauncher( const std::vector< std::string >& framePaths, bool windowed )
{
	BlockEndingSignals( true );
	bool prepared = HostLauncher::Prepare( framePaths, sPrivateBundle, windowed );
	int error = errno;
	// Desktop notifications (window runs) go through a helper of their own: the game's
	// process holds no session-bus connection, which would let a game ask the bus to start
	// programs outside its confinement. Its libraries are pointed at a bus that is not there.
	if ( windowed ) { HostDesktopNotification::StartHelper(); }
	// A window's sound goes through the sound relay (the game's process opens no device):
	// its channels are made now, before the game's process.
	if ( windowed && ! HostSoundRelay::Prepare() )
	{
		fprintf( stderr, "lumora: warning: the sound relay cannot start: %s; the game is silent\n", strerror( errno ) );
	}
	BlockEndingSignals( false );
	if ( ! prepared ) { fprintf( stderr, "lumora: cannot start the launcher process: %s\n", strerror( error ) ); }
	HostEnvironment::Set( "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-no-session-bus" );
	// Without a session bus there is no accessibility bus either: an empty address tells the
	// web engine so, where it would ask the bus and print that it could not (a caller's own
	// address stays).
	HostEnvironment::Set( "WEBKIT_A11Y_BUS_ADDRESS", "", false );
	// Variables that name the machine's host (a desktop session manager's address, a shell's
	// and the display's idea of it): the game's host has a name of its own.
	for ( const char* name : { "SESSION_MANAGER", "HOSTNAME", "XAUTHLOCALHOSTNAME" } ) { HostEnvironment::Unset( name ); }
	// What the game reads of the environment lumora was started with (/proc/self/environ)
	// holds none of what lumora took away or replaced: the restart's mark and tunables, the
	// session bus's address.
	HostEnvironment::HideWhatIsGone();
	// Nor the user's home and base folders, which name the machine's paths (the game's own
	// are its sandbox's, os.getenv), nor the user's login name and runtime folder, which
	// name the user: the libraries and the helpers lumora starts keep the user's.
	HostEnvironment::HideFromStartingBlock( { "HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
		"XDG_RUNTIME_DIR", "USER", "LOGNAME" } );
	EndRunAtTheEnd();
}

#if LUMORA_LEAK_CHECK
// The leak checker stops every thread to read it, which a thread confined more narrowly than
// the others (the game's own) may not: it runs on a starter's thread, confined as the
// process is. The process ends with _exit (Teardown), which leaves the sanitizer's own check
// at exit out: this is the check.
void
CheckLeaks()
{
	Rtt::HostThreadStarter::RunAndWait( []() { __lsan_do_leak_check(); } );
}
#endif

// The last of the process's end (Teardown's kProcess stage): what the run wrote is on disk
// and the output flushed; a sanitizer build checks for leaks.
void
EndProcess()
{
	fflush( nullptr );
#if LUMORA_LEAK_CHECK
	CheckLeaks();
#endif
}

// Runs the game in a process namespace of its own, lumora's process waiting for it (see
// HostProcessNamespace). The launcher and the notification helper are lumora's: the
// desktop's programs they start outlive the game's namespace, and the launcher removes the
// private bundle even when lumora and the game were killed.
int
RunGame( const std::string& bundle, const std::string& appId, const GameRunner::Options& options,
	const std::vector< std::string >& framePaths, bool windowed )
{
	PrepareLauncher( framePaths, windowed );
	int status = 0;
	switch ( HostProcessNamespace::Enter( status, &EndRun, &SpawnLauncher ) )
	{
		case HostProcessNamespace::kInNamespace:
			// lumora's process ends the run (EndRun) once the game's process ended.
			Teardown::Remove( sEndRunStep );
			// Once the game's files are written, the game's process tells lumora's process
			// (which waits for it, stops the launcher and removes the private bundle) that it
			// ends: that work goes on while the GL driver closes (tens of milliseconds) and the
			// kernel tears the process down. This step goes before the screen's, which the run
			// adds to the same stage later.
			Teardown::Add( Teardown::kScreen, []( int& ) { HostProcessNamespace::AnnounceEnd(); } );
			Teardown::Add( Teardown::kProcess, []( int& ) { EndProcess(); } );
			HostConfinement::LeaveUserSession();
			HostLauncher::Disown();
			HostDesktopNotification::DisownHelper();
			HostSoundRelay::KeepInGame();
			// The game's process keeps its channels and the sandbox's lock (held while it may
			// still write there), and nothing else. The hand-over's channel goes before the
			// confinement.
			HostConfinement::CloseDescriptorsBut( { HostLauncher::Channel(), HostDesktopNotification::HelperChannel(),
				HostProcessNamespace::EndChannel(), HostSandbox::HoldingDescriptor(), HostInputDevices::GameChannel(),
				HostSoundRelay::PlaybackChannel(), HostSoundRelay::CaptureChannel() } );
			Teardown::End( GameRunner::Run( bundle, appId, options ) );
		case HostProcessNamespace::kRefused:
			Teardown::Add( Teardown::kProcess, []( int& ) { EndProcess(); } );
			HostSoundRelay::KeepInGame();
			HostConfinement::LeaveUserSession();
			return GameRunner::Run( bundle, appId, options );
		case HostProcessNamespace::kFailed:
			return GameRunner::kLoadFailure;
		case HostProcessNamespace::kEnded:
			break;
	}
	// The game's status is lumora's: its exit code, or the signal that ended it. Lumora's
	// process ends here without the usual exit work: the game's process did that, the
	// private bundle went with the game's end (EndRun), and this process can start no
	// process any more (its children belong to the ended namespace), which the leak checker
	// of a sanitizer build would need.
	fflush( nullptr );
	if ( WIFSIGNALED( status ) )
	{
		signal( WTERMSIG( status ), SIG_DFL );
		raise( WTERMSIG( status ) );
		_exit( 128 + WTERMSIG( status ) );
	}
	_exit( WEXITSTATUS( status ) );
}

// The options, one a line: printed by --help and after a usage error.
const char kUsage[] =
	"usage: lumora [run] [options] GAME     runs a game\n"
	"       lumora build SRC BUNDLE         compiles the game folder SRC into BUNDLE\n"
	"       lumora --help | --version\n"
	"\n"
	"GAME is the game's folder (holding main.lua) or a bundle made by lumora build.\n"
	"\n"
	"options:\n"
	"  --headless            no window: off-screen GL, each frame exactly 1000/fps ms\n"
	"  --frames N            stop after N frames\n"
	"  --size WxH            surface size in pixels\n"
	"  --capture N:FILE.png  save frame N as a PNG (repeatable)\n"
	"  --script FILE         timed input, one JSON line an event\n"
	"  --sandbox DIR         where the game's files go\n"
	"  --url URL             launch the game with a URL\n"
	"  --audio-out FILE.wav  write what the game played\n"
	"  --service-control     tests: require \"lumora.services\" drives the simulated services\n"
	"  --help                print this and exit\n"
	"  --version             print this program's version (games read the API's through system.getInfo) and exit\n";

int
Usage()
{
	fputs( kUsage, stderr );
	return GameRunner::kUsage;
}

// A usage error: its reason on a line of its own, then the usage.
int
UsageBecause( const std::string& reason )
{
	fprintf( stderr, "lumora: %s\n", reason.c_str() );
	return Usage();
}

// A whole positive number.
bool
ParseFrames( const char* text, long& frames )
{
	if ( ! text || ! *text ) { return false; }
	errno = 0;
	char* end = nullptr;
	long n = strtol( text, &end, 10 );
	if ( 0 != errno || '\0' != *end || n < 1 ) { return false; }
	frames = n;
	return true;
}

// WxH with both sides whole numbers from 1 to kMaxSide.
bool
ParseSize( const char* text, int& width, int& height )
{
	const long kMaxSide = 16384;
	if ( ! text || ! *text ) { return false; }
	errno = 0;
	char* end = nullptr;
	long w = strtol( text, &end, 10 );
	if ( 0 != errno || end == text || ( 'x' != *end && 'X' != *end ) ) { return false; }
	const char* second = end + 1;
	long h = strtol( second, &end, 10 );
	if ( 0 != errno || end == second || '\0' != *end ) { return false; }
	if ( w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || '-' == *second || '+' == *second ) { return false; }
	width = (int)w;
	height = (int)h;
	return true;
}

// N:FILE with N a whole number above 0 and a non-empty file name.
bool
ParseCapture( const char* text, long& frame, std::string& path )
{
	if ( ! text ) { return false; }
	const char* colon = strchr( text, ':' );
	if ( ! colon || '\0' == colon[1] ) { return false; }
	std::string number( text, colon - text );
	if ( ! ParseFrames( number.c_str(), frame ) ) { return false; }
	path = colon + 1;
	return true;
}

std::string
BaseName( const std::string& path )
{
	std::string p = path;
	while ( p.size() > 1 && '/' == p.back() ) { p.pop_back(); }
	size_t slash = p.find_last_of( '/' );
	std::string name = ( slash == std::string::npos ) ? p : p.substr( slash + 1 );
	return ( name.empty() || name == "." || name == ".." || name == "/" ) ? "game" : name;
}

// The directory under which game folders are built before they run.
std::string
CacheRoot()
{
	std::string base;
	if ( const char* cache = getenv( "XDG_CACHE_HOME" ) )
	{
		if ( '/' == cache[0] ) { base = cache; }
	}
	if ( base.empty() )
	{
		const char* home = getenv( "HOME" );
		base = ( home && '/' == home[0] ) ? std::string( home ) + "/.cache" : std::string( Rtt_TempDirectoryPath() );
	}
	return base + "/lumora/bundles";
}

// The path as an absolute one, so that it keeps its meaning when the working directory
// changes: an existing path is resolved, another joined to the working directory (with "."
// components and repeated and trailing slashes left out).
std::string
Absolute( const std::string& path )
{
	char resolved[PATH_MAX];
	if ( path.empty() ) { return path; }
	if ( realpath( path.c_str(), resolved ) ) { return resolved; }
	std::string joined = path;
	if ( '/' != path[0] )
	{
		if ( ! getcwd( resolved, sizeof( resolved ) ) ) { return path; }
		joined = std::string( resolved ) + "/" + path;
	}
	std::string out;
	size_t at = 0;
	while ( at < joined.size() )
	{
		size_t slash = joined.find( '/', at );
		if ( slash == std::string::npos ) { slash = joined.size(); }
		std::string part = joined.substr( at, slash - at );
		if ( ! part.empty() && "." != part ) { out += "/" + part; }
		at = slash + 1;
	}
	return out.empty() ? "/" : out;
}

int
Build( int argc, char* argv[] )
{
	if ( 2 != argc ) { return UsageBecause( "build takes two folders: the game's sources and the bundle to write" ); }
	return BundleBuilder::Build( argv[0], argv[1] ) ? 0 : 1;
}

int
Run( int argc, char* argv[] )
{
	GameRunner::Options options;
	std::string game;
	for ( int i = 0; i < argc; i++ )
	{
		const char* arg = argv[i];
		if ( 0 == strcmp( arg, "--headless" ) )
		{
			options.headless = true;
		}
		else if ( 0 == strcmp( arg, "--frames" ) || 0 == strncmp( arg, "--frames=", 9 ) )
		{
			const char* value = ( '=' == arg[8] ) ? arg + 9 : ( i + 1 < argc ? argv[++i] : nullptr );
			if ( ! ParseFrames( value, options.frames ) )
			{
				return UsageBecause( "--frames takes a whole number above 0" );
			}
		}
		else if ( 0 == strcmp( arg, "--size" ) || 0 == strncmp( arg, "--size=", 7 ) )
		{
			const char* value = ( '=' == arg[6] ) ? arg + 7 : ( i + 1 < argc ? argv[++i] : nullptr );
			if ( ! ParseSize( value, options.width, options.height ) )
			{
				return UsageBecause( "--size takes WxH, whole numbers from 1 to 16384" );
			}
		}
		else if ( 0 == strcmp( arg, "--capture" ) || 0 == strncmp( arg, "--capture=", 10 ) )
		{
			const char* value = ( '=' == arg[9] ) ? arg + 10 : ( i + 1 < argc ? argv[++i] : nullptr );
			long frame = 0;
			std::string path;
			if ( ! ParseCapture( value, frame, path ) )
			{
				return UsageBecause( "--capture takes N:FILE.png with a frame number above 0" );
			}
			options.captures.emplace_back( frame, path );
		}
		else if ( 0 == strcmp( arg, "--script" ) || 0 == strncmp( arg, "--script=", 9 ) )
		{
			const char* value = ( '=' == arg[8] ) ? arg + 9 : ( i + 1 < argc ? argv[++i] : nullptr );
			if ( ! value || ! *value ) { return UsageBecause( "--script takes a file" ); }
			options.script = value;
		}
		else if ( 0 == strcmp( arg, "--audio-out" ) || 0 == strncmp( arg, "--audio-out=", 12 ) )
		{
			const char* value = ( '=' == arg[11] ) ? arg + 12 : ( i + 1 < argc ? argv[++i] : nullptr );
			if ( ! value || ! *value ) { return UsageBecause( "--audio-out takes a file" ); }
			options.audioOut = value;
		}
		else if ( 0 == strcmp( arg, "--sandbox" ) || 0 == strncmp( arg, "--sandbox=", 10 ) )
		{
			const char* value = ( '=' == arg[9] ) ? arg + 10 : ( i + 1 < argc ? argv[++i] : nullptr );
			if ( ! value || ! *value ) { return UsageBecause( "--sandbox takes a folder" ); }
			options.sandbox = value;
		}
		else if ( 0 == strcmp( arg, "--url" ) || 0 == strncmp( arg, "--url=", 6 ) )
		{
			// The URL the application is launched with (launch arguments "url").
			const char* value = ( '=' == arg[5] ) ? arg + 6 : ( i + 1 < argc ? argv[++i] : nullptr );
			if ( ! value || ! *value ) { return UsageBecause( "--url takes a URL" ); }
			options.url = value;
		}
		else if ( 0 == strcmp( arg, "--service-control" ) )
		{
			// Tests: require "lumora.services" drives the simulated services.
			options.serviceControl = true;
		}
		else if ( 0 == strcmp( arg, "--version" ) || 0 == strcmp( arg, "--help" ) || 0 == strcmp( arg, "-h" ) )
		{
			fprintf( stderr, "lumora: %s stands alone: 'lumora %s' takes no other arguments\n", arg, arg );
			return Usage();
		}
		else if ( '-' == arg[0] && '\0' != arg[1] )
		{
			fprintf( stderr, "lumora: unknown option '%s'\n", arg );
			return Usage();
		}
		else if ( game.empty() )
		{
			game = arg;
		}
		else
		{
			return UsageBecause( std::string( "unexpected argument '" ) + arg + "'" );
		}
	}
	if ( game.empty() ) { return UsageBecause( "no game given: name the game's folder" ); }

	// The game's working directory will be its sandbox's Documents folder: the command
	// line's own paths keep their meaning, and the game gets absolute paths.
	const std::string given = game;
	game = Absolute( game );
	options.sandbox = Absolute( options.sandbox );
	options.script = Absolute( options.script );
	options.audioOut = Absolute( options.audioOut );
	std::vector< std::string > framePaths;
	for ( auto& capture : options.captures )
	{
		capture.second = Absolute( capture.second );
		framePaths.push_back( capture.second );
	}

	struct stat st;
	if ( ! options.script.empty() && 0 == stat( options.script.c_str(), &st ) && S_ISDIR( st.st_mode ) )
	{
		fprintf( stderr, "lumora: --script names a directory: '%s'\n", options.script.c_str() );
		return Usage();
	}
	if ( ! options.sandbox.empty() && 0 == stat( options.sandbox.c_str(), &st ) && ! S_ISDIR( st.st_mode ) )
	{
		fprintf( stderr, "lumora: --sandbox names something other than a directory: '%s'\n", options.sandbox.c_str() );
		return Usage();
	}
	// A sandbox that cannot be made would leave the game without its folders.
	if ( ! options.sandbox.empty() )
	{
		if ( int error = HostSandbox::MakeDirectories( options.sandbox ) )
		{
			fprintf( stderr, "lumora: cannot make the --sandbox folder '%s': %s\n", options.sandbox.c_str(), strerror( error ) );
			return Usage();
		}
	}

	if ( ! Rtt_IsDirectory( game.c_str() ) )
	{
		// A common first try: the game's main.lua rather than its folder.
		size_t slash = given.find_last_of( '/' );
		std::string name = ( std::string::npos == slash ) ? given : given.substr( slash + 1 );
		if ( name.size() > 4 && 0 == name.compare( name.size() - 4, 4, ".lua" ) && Rtt_FileExists( game.c_str() ) )
		{
			std::string folder = ( std::string::npos == slash ) ? "." : ( 0 == slash ) ? "/" : given.substr( 0, slash );
			fprintf( stderr, "lumora: '%s' is a Lua file: pass the game's folder instead (lumora '%s')\n", given.c_str(), folder.c_str() );
			return GameRunner::kUsage;
		}
		struct stat any;
		fprintf( stderr, 0 == stat( game.c_str(), &any ) ? "lumora: '%s' is not a directory\n" : "lumora: '%s' does not exist\n",
			game.c_str() );
		return GameRunner::kLoadFailure;
	}

	// The launcher opens URLs and mails only for a run that asks for a window.
	bool windowed = ! options.headless && HostScreen::HasDisplay();
	char real[PATH_MAX];
	std::string appId = BaseName( realpath( game.c_str(), real ) ? real : game );
	std::string archive = game + "/" + BundleBuilder::kArchiveName;
	std::string mainSource = game + "/main.lua";

	// One run at a time on a sandbox: a second one would write the same state files. It
	// stops before it builds or writes anything.
	std::string sandboxRoot = options.sandbox.empty() ? HostSandbox::DefaultRoot( appId ) : options.sandbox;
	long holder = 0;
	int lockError = 0;
	std::string lockProblem;
	if ( ! sandboxRoot.empty() && ! HostSandbox::Hold( sandboxRoot, holder, lockError, lockProblem ) )
	{
		if ( holder > 0 )
		{
			fprintf( stderr, "lumora: the sandbox '%s' is in use by another run (process %ld)\n", sandboxRoot.c_str(), holder );
		}
		else if ( EWOULDBLOCK == lockError )
		{
			fprintf( stderr, "lumora: the sandbox '%s' is in use by another run\n", sandboxRoot.c_str() );
		}
		else
		{
			fprintf( stderr, "lumora: cannot hold the sandbox '%s': %s\n", sandboxRoot.c_str(),
				lockProblem.empty() ? strerror( lockError ) : lockProblem.c_str() );
		}
		return GameRunner::kUsage;
	}

	// The sandbox exists now: its path is made canonical once, so that every path lumora
	// answers the game (system.pathForFile) is the one its own checks compare with.
	if ( ! sandboxRoot.empty() ) { options.sandbox = Absolute( sandboxRoot ); }

	if ( Rtt_FileExists( archive.c_str() ) || ! Rtt_FileExists( mainSource.c_str() ) )
	{
		return RunGame( game, appId, options, framePaths, windowed );
	}

	// A game folder: built afresh into a private bundle that goes away after the run.
	std::string root = CacheRoot();
	if ( ! Rtt_MakeDirectory( root.c_str() ) )
	{
		fprintf( stderr, "lumora: cannot make the cache directory '%s'\n", root.c_str() );
		return GameRunner::kLoadFailure;
	}
	RemoveAbandonedBundles( root );
	std::string pattern = root + "/" + appId + "-" + std::to_string( (long)getpid() ) + "-XXXXXX";
	if ( pattern.size() >= sizeof( sPrivateBundle ) )
	{
		fprintf( stderr, "lumora: the cache directory's path is too long: '%s'\n", root.c_str() );
		return GameRunner::kLoadFailure;
	}
	std::vector< char > buffer( pattern.begin(), pattern.end() );
	buffer.push_back( '\0' );
	BlockEndingSignals( true );
	bool made = nullptr != Rtt_MakeTempDirectory( buffer.data() );
	if ( made ) { memcpy( sPrivateBundle, buffer.data(), buffer.size() ); }
	BlockEndingSignals( false );
	if ( ! made )
	{
		fprintf( stderr, "lumora: cannot make a directory in '%s'\n", root.c_str() );
		return GameRunner::kLoadFailure;
	}
	EndRunAtTheEnd();
	// A config.lua that does not compile is reported by the run, which goes on with the
	// default configuration; any other source that does not compile ends it here.
	if ( ! BundleBuilder::Build( game, sPrivateBundle, &options.configError ) ) { return GameRunner::kLuaError; }
	return RunGame( sPrivateBundle, appId, options, framePaths, windowed );
}

// The entries of a list of the dynamic loader's (split at any of the separators) that it would
// not look for from the working directory: for a library path the absolute folders (an empty
// one is the working directory), for preloads the absolute paths and the names without a
// slash (looked for in the library folders; empty entries are skipped). Answers whether an
// entry was left out.
bool
KeepAbsoluteEntries( const char* value, const char* separators, bool namesKept, std::string& outKept )
{
	outKept.clear();
	if ( ! value || '\0' == value[0] ) { return false; } // the loader ignores an empty one
	std::string list = value;
	bool dropped = false;
	for ( size_t start = 0; start <= list.size(); )
	{
		size_t end = list.find_first_of( separators, start );
		if ( std::string::npos == end ) { end = list.size(); }
		std::string entry = list.substr( start, end - start );
		start = end + 1;
		if ( namesKept && entry.empty() ) { continue; }
		if ( ( ! entry.empty() && '/' == entry[0] ) || ( namesKept && std::string::npos == entry.find( '/' ) ) )
		{
			outKept += ( outKept.empty() ? "" : ":" ) + entry;
		}
		else
		{
			dropped = true;
		}
	}
	return dropped;
}

// A run's heap takes the kernel's large pages where it gives them: the GL driver and its
// shader compiler allocate tens of megabytes before the first frame, and page by page each
// 4 KiB page faults in on its own, which on a virtual machine was a large part of the time to
// the first frame (the empty game's start took 39 ms longer without them). glibc's malloc asks
// for them only when its tunable is set as the program starts, which would take a restart
// (as long again as a program's start); instead the heap is grown once by a pad that malloc
// keeps at its top from then on (it hands out from there and trims no lower), and that
// region is marked for large pages. Not when the user set glibc's tunables (theirs hold), nor
// under a sanitizer (whose allocator is not glibc's).
void
TakeLargePagesForTheHeap()
{
#if ! LUMORA_OWN_ALLOCATOR
	if ( getenv( "GLIBC_TUNABLES" ) ) { return; }
	const size_t kPad = 128 << 20;
	mallopt( M_TOP_PAD, kPad );
	// Grows the heap by the pad now (a block smaller than what mmap serves).
	void* volatile block = malloc( 1 << 20 );
	free( block );
	char* end = (char*)sbrk( 0 );
	const struct mallinfo2 info = mallinfo2();
	if ( (void*)-1 == end || info.arena < kPad ) { return; }
	const uintptr_t page = (uintptr_t)sysconf( _SC_PAGESIZE );
	char* start = (char*)( ( (uintptr_t)( end - info.arena ) + page - 1 ) & ~( page - 1 ) );
	madvise( start, (size_t)( end - start ), MADV_HUGEPAGE );
#endif
}

// A list the dynamic loader reads once, as the program starts: a variable of the environment,
// or an option of the loader's command line when it was started to run lumora.
struct LoaderList
{
	const char* variable;
	const char* option;
	const char* separators;
	bool namesKept;
};
const LoaderList kLoaderLists[] = { { "LD_LIBRARY_PATH", "--library-path", ":;", false }, { "LD_PRELOAD", "--preload", " :", true } };

// The command that starts this program again as it was started: lumora's own arguments, after
// the dynamic loader's command line up to lumora's path when lumora was started through the
// loader (ld-linux-x86-64.so.2 [options] lumora ...), whose library path and preloads keep
// their absolute entries only (an option left with none goes). Answers whether that could be
// read, and in outDropped whether an entry was left out.
bool
CommandToStartAgain( int argc, char* argv[], std::vector< std::string >& outCommand, bool& outDropped )
{
	outCommand.assign( argv, argv + argc );
	outDropped = false;
	if ( 0 != getauxval( AT_BASE ) ) { return true; } // started by the kernel, the loader its interpreter
	// The loader left its own arguments before lumora's in the process's command line.
	std::string line;
	int fd = open( "/proc/self/cmdline", O_RDONLY | O_CLOEXEC );
	if ( fd < 0 ) { return false; }
	char buffer[4096];
	for ( ssize_t n; ( n = read( fd, buffer, sizeof( buffer ) ) ) != 0; )
	{
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n < 0 ) { break; }
		line.append( buffer, (size_t)n );
	}
	close( fd );
	std::vector< std::string > words;
	for ( size_t at = 0; at < line.size(); )
	{
		size_t end = line.find( '\0', at );
		if ( std::string::npos == end ) { end = line.size(); }
		words.push_back( line.substr( at, end - at ) );
		at = end + 1;
	}
	if ( argc < 1 || words.size() <= (size_t)argc ) { return false; }
	const size_t program = words.size() - (size_t)argc;
	std::vector< std::string > loader;
	for ( size_t i = 0; i <= program; i++ )
	{
		const LoaderList* list = nullptr;
		for ( const LoaderList& l : kLoaderLists ) { list = ( i + 1 < program && words[i] == l.option ) ? &l : list; }
		if ( ! list )
		{
			loader.push_back( words[i] );
			continue;
		}
		std::string kept;
		if ( KeepAbsoluteEntries( words[i + 1].c_str(), list->separators, list->namesKept, kept ) )
		{
			outDropped = true;
			if ( ! kept.empty() ) { loader.insert( loader.end(), { words[i], kept } ); }
		}
		else
		{
			loader.insert( loader.end(), { words[i], words[i + 1] } );
		}
		i++;
	}
	outCommand.erase( outCommand.begin() );
	outCommand.insert( outCommand.begin(), loader.begin(), loader.end() );
	return true;
}

// The dynamic loader reads its library path and preloads once, when a program starts, and
// searches the folders of the first for every library opened later (the modules' own
// libraries among them): an empty or relative folder or preloaded path is looked for from the
// working directory, which is the game's Documents folder while it runs, also by the web
// engine's helpers the game starts. lumora starts again without them (from the environment
// and from the loader's options). The restart's mark (kRestartMark) keeps the process's name
// (not the "exe" of /proc/self/exe) and the signals' state, and reaches neither the game nor
// the programs lumora starts.
void
StartAgainIfNeeded( int argc, char* argv[] )
{
	if ( sRestart.restarted ) { prctl( PR_SET_NAME, sRestart.name ); }
	unsetenv( kRestartMark );
	std::string kept[std::size( kLoaderLists )];
	bool droppedFrom[std::size( kLoaderLists )] = {};
	bool dropped = false;
	for ( size_t i = 0; i < std::size( kLoaderLists ); i++ )
	{
		const LoaderList& l = kLoaderLists[i];
		droppedFrom[i] = KeepAbsoluteEntries( getenv( l.variable ), l.separators, l.namesKept, kept[i] );
		dropped = dropped || droppedFrom[i];
	}
	std::vector< std::string > command;
	bool droppedOption = false;
	const bool readable = CommandToStartAgain( argc, argv, command, droppedOption );
	dropped = dropped || droppedOption;
	// The helper processes start this program the same way, without lumora's own arguments.
	if ( readable && argc >= 1 )
	{
		HostSelfSpawn::SetProgram( std::vector< std::string >( command.begin(), command.end() - ( argc - 1 ) ) );
	}
	if ( ! dropped ) { return; }
	// The new program gets an environment of its own: this one's list stays as it is.
	std::vector< std::string > environment;
	for ( char** at = environ; *at; at++ )
	{
		bool replaced = false;
		for ( size_t i = 0; i < std::size( kLoaderLists ); i++ )
		{
			size_t length = strlen( kLoaderLists[i].variable );
			replaced = replaced || ( droppedFrom[i] && 0 == strncmp( *at, kLoaderLists[i].variable, length ) && '=' == ( *at )[length] );
		}
		if ( ! replaced ) { environment.push_back( *at ); }
	}
	for ( size_t i = 0; i < std::size( kLoaderLists ); i++ )
	{
		if ( droppedFrom[i] && ! kept[i].empty() ) { environment.push_back( std::string( kLoaderLists[i].variable ) + "=" + kept[i] ); }
	}
	// The ending signals are blocked from here on, and the mark says which of them lumora's
	// caller had blocked and ignored.
	sigset_t ending, before;
	sigemptyset( &ending );
	for ( int s : kEndingSignals ) { sigaddset( &ending, s ); }
	sigprocmask( SIG_BLOCK, &ending, &before );
	int ignored = 0, blocked = 0;
	for ( size_t i = 0; i < std::size( kEndingSignals ); i++ )
	{
		ignored |= SIG_IGN == sStartingActions[i].sa_handler ? 1 << i : 0;
		blocked |= sigismember( &before, kEndingSignals[i] ) ? 1 << i : 0;
	}
	char name[16] = {};
	prctl( PR_GET_NAME, name );
	environment.push_back( std::string( kRestartMark ) + "=" + (char)( '0' + ignored )
		+ (char)( '0' + blocked ) + name );
	std::vector< char* > pointers;
	for ( std::string& variable : environment ) { pointers.push_back( &variable[0] ); }
	pointers.push_back( nullptr );
	std::vector< char* > arguments;
	for ( std::string& word : command ) { arguments.push_back( &word[0] ); }
	arguments.push_back( nullptr );
	if ( readable ) { execve( kRestartPath, arguments.data(), pointers.data() ); }
	int error = readable ? errno : ENOENT;
	sigprocmask( SIG_SETMASK, &before, nullptr );
	fprintf( stderr, "lumora: cannot start again without the relative entries of the dynamic loader's library path and preloads: %s\n", strerror( error ) );
	_exit( GameRunner::kLoadFailure );
}

} // namespace

int
main( int argc, char* argv[] )
{
	// The run's helper processes are this program started again by the run (and never return).
	HostOutputRelay::RunIfAsked();
	HostSoundRelay::RunIfAsked();
	HostInputDevices::RunIfAsked();
	HostLauncher::RunIfAsked( &RemoveTree );
	const bool help = 2 == argc && ( 0 == strcmp( argv[1], "--help" ) || 0 == strcmp( argv[1], "-h" ) );
	const bool version = 2 == argc && 0 == strcmp( argv[1], "--version" );
	const bool build = argc >= 2 && 0 == strcmp( argv[1], "build" );
	StartAgainIfNeeded( argc, argv );
	// The sound relay is an ordinary client of the user's: it gets the environment lumora
	// was started with, before the run changes it for the game.
	HostSoundRelay::KeepStartingEnvironment();
	// Only a run handles the ending signals itself.
	if ( help || version || build ) { RestoreStartingSignalActions(); }
	if ( help )
	{
		fputs( kUsage, stdout );
		return 0;
	}
	if ( version )
	{
		printf( "lumora %s\n", LUMORA_VERSION );
		return 0;
	}
	if ( build )
	{
		return Build( argc - 2, argv + 2 );
	}
	// Nothing lumora's parent left open reaches the game (or the programs lumora starts).
	HostConfinement::CloseDescriptorsBut( {} );
	HandleEndingSignals();
	// Blocks of a few megabytes that are taken and given back every frame (the software GL
	// driver's vertex storage for a draw of many particles) stay in the heap for the next
	// frame. Left to the defaults, each goes back to the kernel and comes again as fresh
	// pages that fault in as they are written: a fifth of an emitter's frame.
	mallopt( M_MMAP_THRESHOLD, 32 << 20 );
	mallopt( M_TRIM_THRESHOLD, 64 << 20 );
	TakeLargePagesForTheHeap();
	int first = ( argc >= 2 && 0 == strcmp( argv[1], "run" ) ) ? 2 : 1;
	// Every ending of a run goes through the run's ending, also one that never started.
	Teardown::End( Run( argc - first, argv + first ) );
}
