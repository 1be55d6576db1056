#include "platform/host/process/Rtt_HostProcessNamespace.h"

#include "platform/host/process/Rtt_HostOutputRelay.h"
#include "platform/host/audio/Rtt_HostSoundRelay.h"
#include "platform/host/process/Rtt_HostConfinement.h"
#include "input/Rtt_HostInputDevices.h"
#include "File/Rtt_FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef CLONE_NEWTIME
#define CLONE_NEWTIME 0x00000080
#endif

namespace Rtt
{

namespace
{

const int kForwardedSignals[] = { SIGINT, SIGTERM, SIGHUP };
// The signals that stop a job, which stop the game with the keeper.
const int kStopSignals[] = { SIGTSTP, SIGTTIN, SIGTTOU };

// The game's process as the keeper sees it (0 until known).
volatile sig_atomic_t sGame = 0;

// The keeper's process id, recorded before the namespace's first process is forked.
pid_t sKeeper = 0;

// In the game's process: where it tells the keeper that it is about to end.
int sEndChannel = -1;

// In the game's process: whether its mounts are its own (a mount namespace of its own).
bool sOwnMounts = false;

// In the game's process: the GL driver's shader cache folder made a mount of its own
// (StageDriverCache), as the machine's tree resolves it, and whether the game's root holds
// it at kDriverCacheInRoot.
std::string sStagedCache;
bool sCacheMoved = false;
const char kDriverCacheInRoot[] = "/var/cache/lumora-shaders";

// The game's host name: its own, the same on every machine, and whether the game's process
// may set it (a UTS namespace of its own).
const char kHostName[] = "lumora";
bool sOwnHostName = false;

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

// The game's process and its process group (its session's, of which it is the leader:
// the helpers it starts too) get the signal; the process alone where it has no group of
// its own.
void
SignalGame( pid_t game, int signal )
{
	if ( 0 != kill( -game, signal ) ) { kill( game, signal ); }
}

// In the keeper: Ctrl-Z (SIGTSTP), and SIGTTIN and SIGTTOU (a read or write of the terminal
// by a job in the background), stop the whole run as they stop any program. The game's
// process has a session of its own, with no terminal, and the kernel discards these signals
// for such an orphaned group; it gets SIGSTOP instead (which no process can catch), then
// the keeper stops itself with the signal it got, as the shell expects of its job. Once the
// keeper goes on (SIGCONT, or at once where its own group is orphaned and the stop is
// discarded) the game goes on too.
void
StopWithTheGame( int signal, siginfo_t*, void* )
{
	int saved = errno;
	pid_t game = (pid_t)sGame;
	if ( game > 0 ) { SignalGame( game, SIGSTOP ); }
	struct sigaction defaultAction, handled;
	memset( &defaultAction, 0, sizeof( defaultAction ) );
	defaultAction.sa_handler = SIG_DFL;
	sigaction( signal, &defaultAction, &handled );
	sigset_t only, mask;
	sigemptyset( &only );
	sigaddset( &only, signal );
	kill( getpid(), signal );
	// The signal, blocked while its handler runs, stops the process as it is unblocked.
	sigprocmask( SIG_UNBLOCK, &only, &mask );
	sigprocmask( SIG_SETMASK, &mask, nullptr );
	sigaction( signal, &handled, nullptr );
	if ( game > 0 ) { SignalGame( game, SIGCONT ); }
	errno = saved;
}

// In the keeper: SIGCONT goes on to the game (stopped with the keeper, or on its own).
void
ContinueTheGame( int, siginfo_t*, void* )
{
	int saved = errno;
	pid_t game = (pid_t)sGame;
	if ( game > 0 ) { SignalGame( game, SIGCONT ); }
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

// Makes the time namespace that the process's next child starts, whose clock since the
// machine's start runs ahead by a random 1 to 31 days: the moment the machine started
// (/proc/stat's btime, a process's start in /proc/self/stat set against the time of day)
// tells one boot of one machine from every other, as the boot id does. The other clocks
// are the machine's. Warns where the kernel refuses it.
void
MakeTimeNamespace()
{
	unsigned random = 0;
	if ( sizeof( random ) != getrandom( &random, sizeof( random ), 0 ) ) { random = (unsigned)getpid() * 2654435761U; }
	char offsets[64];
	snprintf( offsets, sizeof( offsets ), "boottime %u 0\n", 86400U + random % ( 30U * 86400U ) );
	int fd = -1;
	if ( 0 != unshare( CLONE_NEWTIME ) || ( fd = open( "/proc/self/timens_offsets", O_WRONLY | O_CLOEXEC ) ) < 0
		|| write( fd, offsets, strlen( offsets ) ) != (ssize_t)strlen( offsets ) )
	{
		fprintf( stderr, "lumora: warning: the game cannot have a clock of its own (%s); it can tell when the machine started\n",
			strerror( errno ) );
	}
	if ( fd >= 0 ) { close( fd ); }
}

// Makes the PID namespace that the process's next child starts: as it is where the
// process may (a privileged user), else inside a user namespace of its own in which its
// user and group are mapped to themselves (files keep their owners; the process gains no
// right outside). Answers 0 or the kernel's error; withUsers tells whether it made a user
// namespace. The child starts in a time namespace of its own too (MakeTimeNamespace).
int
MakePidNamespace( bool& withUsers )
{
	withUsers = false;
	if ( 0 == unshare( CLONE_NEWPID ) )
	{
		MakeTimeNamespace();
		return 0;
	}
	unsigned uid = (unsigned)geteuid();
	unsigned gid = (unsigned)getegid();
	if ( 0 != unshare( CLONE_NEWUSER | CLONE_NEWPID ) ) { return errno; }
	withUsers = true;
	char map[64];
	WriteText( "/proc/self/setgroups", "deny" );
	snprintf( map, sizeof( map ), "%u %u 1\n", uid, uid );
	WriteText( "/proc/self/uid_map", map );
	snprintf( map, sizeof( map ), "%u %u 1\n", gid, gid );
	WriteText( "/proc/self/gid_map", map );
	MakeTimeNamespace();
	return 0;
}

// Mounts a /proc of the new PID namespace over /proc, in a mount namespace of the calling
// process whose mounts reach no other. Its copy of the machine's mounts still follows the
// machine's: a file system the user unmounts (a USB stick) leaves it too, rather than staying
// mounted, busy and unclean, until the game ends. In a user namespace of its own the kernel
// makes the copy so (shared mounts become the machine's slaves); elsewhere the copy is
// made so here. Answers 0 or the kernel's error.
int
MountOwnProc( bool inOwnUsers )
{
	if ( 0 != unshare( CLONE_NEWNS ) ) { return errno; }
	if ( ! inOwnUsers && 0 != mount( nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr ) ) { return errno; }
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
// and a session (with a process group) of its own, which keeps signals sent to lumora's
// group from reaching it twice.
void
StartGame( const sigset_t& mask, bool inOwnUsers )
{
	if ( int error = MountOwnProc( inOwnUsers ) )
	{
		fprintf( stderr, "lumora: warning: the game cannot have a /proc of its own (%s); it sees the other processes\n",
			strerror( error ) );
	}
	else
	{
		sOwnMounts = true;
	}
	// A host name of its own (BuildRoot names it): until then the machine's, which the display
	// server's credentials are filed under for the window's connection.
	if ( 0 != unshare( CLONE_NEWUTS ) )
	{
		fprintf( stderr, "lumora: warning: the game cannot have a host name of its own (%s); it reads the machine's\n", strerror( errno ) );
	}
	else
	{
		sOwnHostName = true;
	}
	// No memory file of the namespace's processes may be executable (the kernel allows the
	// setting to a privileged keeper only; elsewhere the confinement's system call filter
	// refuses what it can).
	WriteText( "/proc/sys/vm/memfd_noexec", "2" );
	// A session of its own: no controlling terminal (HostConfinement::LeaveUserSession).
	setsid();
	sigprocmask( SIG_SETMASK, &mask, nullptr );
}

void
Reap( pid_t child, int& status )
{
	while ( waitpid( child, &status, 0 ) < 0 && EINTR == errno ) {}
}

// Ends the namespace's first process, and with it whatever is left in the namespace, and
// waits until they are gone. The first process ends only once every other process of the
// namespace is reaped, the game's too (whose parent is the keeper): the game goes first.
void
EndFirst( pid_t first )
{
	kill( first, SIGKILL );
	int status = 0;
	Reap( first, status );
}

// Waits until the game announced that its run is over (true) or its process ended without
// doing so (false). Its process may still be going then: the kernel takes several
// milliseconds to tear down what it mapped. The announcement carries nothing the keeper
// trusts: the game's status comes from the kernel once its process ended, and an early or
// repeated announcement only starts the keeper's end work sooner. Without a process
// descriptor to watch, it waits for the process's end.
bool
WaitForAnnouncement( pid_t game, int channel )
{
	int process = channel >= 0 ? (int)syscall( SYS_pidfd_open, game, 0U ) : -1;
	if ( process < 0 ) { return false; }
	struct pollfd watched[2] = { { channel, POLLIN, 0 }, { process, POLLIN, 0 } };
	bool announced = false;
	for ( ;; )
	{
		if ( poll( watched, 2, -1 ) < 0 )
		{
			if ( EINTR == errno ) { continue; }
			break;
		}
		if ( watched[0].revents )
		{
			char byte = 0;
			ssize_t got;
			while ( ( got = read( channel, &byte, sizeof( byte ) ) ) < 0 && EINTR == errno ) {}
			announced = got > 0;
			break;
		}
		if ( watched[1].revents ) { break; }
	}
	close( process );
	return announced;
}

// Starts the processes that stay outside the game's namespace: the caller's, the output's
// relay and the controllers' hand-over.
void
StartOutside( void ( *startOutside )() )
{
	startOutside();
	HostOutputRelay::Start();
	HostInputDevices::StartHandOver();
}

} // namespace

HostProcessNamespace::Result
HostProcessNamespace::Enter( int& outStatus, void ( *whenGameEnds )(), void ( *startOutside )() )
{
	outStatus = 0;
	// No ending signal is handled between the fork and the keeper's forwarding.
	sigset_t ending, mask;
	sigemptyset( &ending );
	for ( int s : kForwardedSignals ) { sigaddset( &ending, s ); }
	sigprocmask( SIG_BLOCK, &ending, &mask );

	// Where the keeper may come back to its own namespace once the game's has its processes
	// (a privileged user), the processes that stay outside start then, while the game's
	// process already starts; elsewhere they start first. Joining one's own namespace
	// changes nothing but tells whether coming back later is allowed.
	int own = open( "/proc/self/ns/pid", O_RDONLY | O_CLOEXEC );
	bool comesBack = own >= 0 && 0 == setns( own, CLONE_NEWPID );

	// The game's output to a terminal or a file goes through lumora's relay
	// (HostOutputRelay), and the controllers plugged in or unplugged while the game runs are
	// bound into its /dev/input or taken away from outside (HostInputDevices): their pipes
	// and channel are made now, their processes start with the others that stay outside
	// (the game's output waits in the pipes meanwhile).
	HostOutputRelay::Prepare();
	HostInputDevices::PrepareHandOver();
	if ( ! comesBack ) { StartOutside( startOutside ); }

	// The first process's end of the channel closes when the keeper ends.
	int pair[2] = { -1, -1 };
	int error = 0;
	bool withUsers = false;
	if ( 0 != socketpair( AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair ) )
	{
		error = errno;
	}
	else
	{
		error = MakePidNamespace( withUsers );
	}
	if ( 0 != error )
	{
		if ( pair[0] >= 0 ) { close( pair[0] ); close( pair[1] ); }
		// The game runs in this process: it writes to the terminal itself, and its
		// /dev/input is the machine's.
		if ( comesBack ) { startOutside(); }
		if ( own >= 0 ) { close( own ); }
		HostInputDevices::EndHandOver();
		HostOutputRelay::Finish();
		sigprocmask( SIG_SETMASK, &mask, nullptr );
		fprintf( stderr, "lumora: warning: the game cannot run in a process namespace of its own (%s); it sees the other processes\n",
			strerror( error ) );
		return kRefused;
	}

	// The keeper's next children are the namespace's: the first becomes its first process, the
	// second the game's, which starts at once rather than after the first one ran.
	sKeeper = getpid();
	// Nor a stopping one, from the game's fork on: the keeper stops the game with itself
	// (the relay takes them as any process does).
	for ( int s : kStopSignals ) { sigaddset( &ending, s ); }
	sigprocmask( SIG_BLOCK, &ending, nullptr );
	pid_t first = fork();
	if ( 0 == first )
	{
		close( pair[0] );
		ServeAsFirst( pair[1] );
	}
	close( pair[1] );
	// The game announces its end here (made after the first process, which holds none of it).
	int announce[2] = { -1, -1 };
	if ( first > 0 && 0 != pipe2( announce, O_CLOEXEC ) ) { announce[0] = announce[1] = -1; }
	pid_t game = first > 0 ? fork() : -1;
	if ( 0 == game )
	{
		close( pair[0] );
		if ( own >= 0 ) { close( own ); }
		if ( announce[0] >= 0 ) { close( announce[0] ); }
		sEndChannel = announce[1];
		HostOutputRelay::UseInGame();
		HostInputDevices::KeepInGame();
		StartGame( mask, withUsers );
		return kInNamespace;
	}
	HostOutputRelay::CloseGameEnds();
	HostSoundRelay::CloseGameEnds();
	if ( game > 0 ) { HostInputDevices::HandOverTo( game ); }
	if ( announce[1] >= 0 ) { close( announce[1] ); }
	if ( game < 0 )
	{
		// Without its first process the namespace takes no process any more: the run stops.
		fprintf( stderr, "lumora: cannot start the game's process: %s\n", strerror( errno ) );
		if ( first > 0 ) { EndFirst( first ); }
		HostInputDevices::EndHandOver();
		HostOutputRelay::Finish();
		if ( announce[0] >= 0 ) { close( announce[0] ); }
		if ( own >= 0 ) { close( own ); }
		close( pair[0] );
		sigprocmask( SIG_SETMASK, &mask, nullptr );
		return kFailed;
	}

	// Back in the keeper's own namespace, whose children are not the game's.
	if ( comesBack )
	{
		if ( 0 != setns( own, CLONE_NEWPID ) )
		{
			fprintf( stderr, "lumora: warning: cannot leave the game's process namespace (%s)\n", strerror( errno ) );
		}
		StartOutside( startOutside );
	}
	if ( own >= 0 ) { close( own ); }

	// The keeper.
	sGame = game;
	struct sigaction action;
	memset( &action, 0, sizeof( action ) );
	action.sa_sigaction = &Forward;
	action.sa_flags = SA_SIGINFO | SA_RESTART;
	action.sa_mask = ending;
	for ( int s : kForwardedSignals ) { sigaction( s, &action, nullptr ); }
	// The run stops as a whole and goes on as a whole (Ctrl-Z, fg).
	action.sa_sigaction = &StopWithTheGame;
	for ( int s : kStopSignals ) { sigaction( s, &action, nullptr ); }
	action.sa_sigaction = &ContinueTheGame;
	sigaction( SIGCONT, &action, nullptr );
	sigprocmask( SIG_SETMASK, &mask, nullptr );

	// Once the game announced its end, the keeper's own end work (whenGameEnds) goes on while
	// the kernel tears the game's process down. The status is the kernel's, taken when the
	// process ended: the game's process may write anything to the channel. The namespace
	// ends after the game: ending it sooner would kill the game before its exit.
	int status = 0;
	bool announced = WaitForAnnouncement( game, announce[0] );
	if ( announced ) { whenGameEnds(); }
	Reap( game, status );
	sGame = 0;
	HostInputDevices::EndHandOver();
	EndFirst( first );
	// Every process that held the game's output is gone: what it wrote is on the terminal.
	HostOutputRelay::Finish();
	if ( ! announced ) { whenGameEnds(); }
	if ( announce[0] >= 0 ) { close( announce[0] ); }
	close( pair[0] );
	outStatus = status;
	return kEnded;
}

void
HostProcessNamespace::AnnounceEnd()
{
	if ( sEndChannel < 0 ) { return; }
	const char byte = 1;
	ssize_t written;
	while ( ( written = write( sEndChannel, &byte, sizeof( byte ) ) ) < 0 && EINTR == errno ) {}
	close( sEndChannel );
	sEndChannel = -1;
}

namespace
{

// The machine's tree and the game's root while the game's root is built, each a folder of
// the build's own tmpfs (which is the process's root meanwhile).
const std::string kMachine = "/machine";
const std::string kBuilt = "/root";

// The kernel's mount_setattr (Linux 5.12): sets a mount's flags, and those of the mounts
// beneath it with AT_RECURSIVE.
struct MountAttributes
{
	uint64_t set;
	uint64_t clear;
	uint64_t propagation;
	uint64_t userNamespace;
};
const uint64_t kReadOnly = 0x1, kNoSetId = 0x2, kNoDevices = 0x4, kNoPrograms = 0x8, kNoLinks = 0x00200000;

int
SetMountFlags( const std::string& path, uint64_t flags, bool beneath )
{
	MountAttributes attributes = { flags, 0, 0, 0 };
	if ( 0 == syscall( SYS_mount_setattr, AT_FDCWD, path.c_str(), beneath ? AT_RECURSIVE : 0, &attributes, sizeof( attributes ) ) )
	{
		return 0;
	}
	return errno;
}

// Builds the game's root in kBuilt from the machine's tree in kMachine.
class RootBuilder
{
	public:
		// Answers the kernel's error ("" when done) for the rule's path, which is absent or
		// bound into the game's root at the same path, as the rule's access allows.
		std::string Add( const HostConfinement::Rule& rule )
		{
			std::string machine = Place( rule.path, 0 );
			if ( machine.empty() ) { return std::string(); } // not on this machine
			struct stat st;
			if ( 0 != stat( ( kMachine + machine ).c_str(), &st ) ) { return std::string(); }
			const bool writes = HostConfinement::kReadWrite == rule.access || HostConfinement::kDevice == rule.access;
			if ( HostConfinement::kFolder == rule.access )
			{
				if ( S_ISDIR( st.st_mode ) && ! Beneath( machine ) ) { mkdir( ( kBuilt + machine ).c_str(), 0755 ); }
				return std::string();
			}
			// Already there with the access it needs, in a folder bound before.
			const bool noLinks = HostConfinement::kReadNoLinks == rule.access;
			if ( Beneath( machine ) && ! writes && ! noLinks ) { return std::string(); }
			std::string target = kBuilt + machine;
			if ( ! Beneath( machine ) )
			{
				if ( S_ISDIR( st.st_mode ) ) { mkdir( target.c_str(), 0755 ); }
				else
				{
					int made = open( target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600 );
					if ( made >= 0 ) { close( made ); }
				}
			}
			uint64_t flags = kNoSetId;
			if ( HostConfinement::kDevice == rule.access ) { flags |= kNoPrograms; }
			else if ( HostConfinement::kReadWrite == rule.access ) { flags |= kNoDevices; }
			else { flags |= kReadOnly | kNoDevices; }
			if ( noLinks ) { flags |= kNoLinks; }
			int error = 0;
			if ( 0 != mount( ( kMachine + machine ).c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr ) ) { error = errno; }
			else { error = SetMountFlags( target, flags, true ); }
			if ( 0 != error ) { return "'" + rule.path + "': " + strerror( error ); }
			fBound.push_back( machine );
			return std::string();
		}

	private:
		// Whether the path is a folder bound before, or beneath one: made by the machine's
		// tree, where nothing is made.
		bool Beneath( const std::string& path ) const
		{
			for ( const std::string& bound : fBound )
			{
				if ( path == bound || ( path.size() > bound.size() && 0 == path.compare( 0, bound.size(), bound ) && '/' == path[bound.size()] ) )
				{
					return true;
				}
			}
			return false;
		}

		// Makes the path's folders in the game's root, and each link on the way as the
		// machine's tree has it (the game's paths lead where they lead on the machine);
		// answers the path the machine's tree resolves it to ("" when it has none).
		std::string Place( const std::string& path, int links )
		{
			if ( links > 40 ) { return std::string(); }
			std::vector< std::string > parts;
			for ( size_t at = 0; at < path.size(); )
			{
				size_t end = std::min( path.find( '/', at ), path.size() );
				if ( end > at && 0 != path.compare( at, end - at, "." ) ) { parts.push_back( path.substr( at, end - at ) ); }
				at = end + 1;
			}
			std::string resolved;
			for ( size_t i = 0; i < parts.size(); i++ )
			{
				if ( ".." == parts[i] )
				{
					resolved.erase( resolved.empty() ? 0 : resolved.rfind( '/' ) );
					continue;
				}
				std::string next = resolved + "/" + parts[i];
				struct stat st;
				if ( 0 != lstat( ( kMachine + next ).c_str(), &st ) ) { return std::string(); }
				if ( S_ISLNK( st.st_mode ) )
				{
					char target[PATH_MAX];
					ssize_t length = readlink( ( kMachine + next ).c_str(), target, sizeof( target ) - 1 );
					if ( length <= 0 ) { return std::string(); }
					target[length] = '\0';
					if ( ! Beneath( next ) && 0 != symlink( target, ( kBuilt + next ).c_str() ) && EEXIST != errno ) { return std::string(); }
					std::string rest = '/' == target[0] ? std::string( target ) : resolved + "/" + target;
					for ( size_t j = i + 1; j < parts.size(); j++ ) { rest += "/" + parts[j]; }
					return Place( rest, links + 1 );
				}
				if ( i + 1 < parts.size() )
				{
					if ( ! S_ISDIR( st.st_mode ) ) { return std::string(); }
					if ( ! Beneath( next ) ) { mkdir( ( kBuilt + next ).c_str(), 0755 ); }
				}
				resolved = next;
			}
			return resolved.empty() ? std::string( "/" ) : resolved;
		}

		std::vector< std::string > fBound;
};

bool
WriteNewFile( const std::string& path, const std::string& text )
{
	int fd = open( path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644 );
	if ( fd < 0 ) { return false; }
	bool written = (ssize_t)text.size() == write( fd, text.data(), text.size() );
	close( fd );
	return written;
}

} // namespace

void
HostProcessNamespace::StageDriverCache( const std::string& folder )
{
	char resolved[PATH_MAX];
	if ( ! sOwnMounts || folder.empty() || ! realpath( folder.c_str(), resolved ) ) { return; }
	if ( 0 == mount( resolved, resolved, nullptr, MS_BIND, nullptr ) ) { sStagedCache = resolved; }
}

std::string
HostProcessNamespace::DriverCacheInRoot()
{
	return sCacheMoved ? kDriverCacheInRoot : std::string();
}

namespace
{

// Moves the staged shader cache into the game's root being built; answers whether it is there.
bool
MoveDriverCache()
{
	// The folders on its way are the root's own (its tmpfs), or what the rules bound there.
	const std::string target = kBuilt + kDriverCacheInRoot;
	for ( const std::string& folder : { kBuilt + "/var", kBuilt + "/var/cache", target } )
	{
		if ( 0 != mkdir( folder.c_str(), 0755 ) && EEXIST != errno ) { return false; }
	}
	sCacheMoved = 0 == mount( ( kMachine + sStagedCache ).c_str(), target.c_str(), nullptr, MS_MOVE, nullptr );
	// Not read-only: the driver writes through the files it holds open (the confinement lets
	// no thread open anything there for writing).
	if ( sCacheMoved ) { SetMountFlags( target, kNoSetId | kNoDevices | kNoPrograms, false ); }
	return sCacheMoved;
}

} // namespace

bool
HostProcessNamespace::BuildRoot( const std::vector< HostConfinement::Rule >& rules, std::string& outError )
{
	outError.clear();
	return ! sOwnMounts || EnterRootOfOwn( rules, outError );
}

bool
HostProcessNamespace::EnterRootOfOwn( const std::vector< HostConfinement::Rule >& rules, std::string& outError )
{
	auto failed = [&outError]( const std::string& what )
	{
		outError = "cannot build the game's root: " + what;
		return false;
	};
	// The build's own tmpfs becomes the root, with the machine's tree beneath it and the
	// game's root made beside. Nothing is made in the machine's tree: only in tmpfs mounts of
	// the game's own.
	if ( 0 != mount( "lumora-build", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0700" ) )
	{
		return failed( std::string( "/tmp: " ) + strerror( errno ) );
	}
	if ( 0 != mkdir( ( "/tmp" + kMachine ).c_str(), 0700 ) || 0 != mkdir( ( "/tmp" + kBuilt ).c_str(), 0755 )
		|| 0 != syscall( SYS_pivot_root, "/tmp", ( "/tmp" + kMachine ).c_str() ) || 0 != chdir( "/" ) )
	{
		return failed( std::string( "cannot leave the machine's root: " ) + strerror( errno ) );
	}
	if ( 0 != mount( "lumora-root", kBuilt.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755" ) ) { return failed( strerror( errno ) ); }
	// Its own /tmp and /dev (into which the device nodes are bound), the game's own /proc,
	// and /etc's hosts naming the game's host.
	for ( const char* folder : { "/tmp", "/dev", "/proc", "/etc" } ) { mkdir( ( kBuilt + folder ).c_str(), 0755 ); }
	if ( 0 != mount( "lumora-tmp", ( kBuilt + "/tmp" ).c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=1777" )
		|| 0 != mount( "lumora-dev", ( kBuilt + "/dev" ).c_str(), "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755" )
		|| 0 != mount( ( kMachine + "/proc" ).c_str(), ( kBuilt + "/proc" ).c_str(), nullptr, MS_BIND | MS_REC, nullptr ) )
	{
		return failed( std::string( "/tmp, /dev or /proc: " ) + strerror( errno ) );
	}
	const std::pair< const char*, const char* > kStreams[] = { { "fd", "/proc/self/fd" }, { "stdin", "/proc/self/fd/0" },
		{ "stdout", "/proc/self/fd/1" }, { "stderr", "/proc/self/fd/2" } };
	for ( const auto& link : kStreams ) { symlink( link.second, ( kBuilt + "/dev/" + link.first ).c_str() ); }
	std::string hosts = std::string( "127.0.0.1\tlocalhost\n127.0.1.1\t" ) + kHostName + "\n::1\tlocalhost ip6-localhost ip6-loopback\n";
	if ( ! WriteNewFile( kBuilt + "/etc/hosts", hosts ) )
	{
		return failed( std::string( "/etc/hosts: " ) + strerror( errno ) );
	}
	// Folders before what is beneath them, as the machine's tree resolves them (/lib may be
	// /usr/lib).
	std::vector< std::pair< std::string, HostConfinement::Rule > > sorted;
	for ( const HostConfinement::Rule& rule : rules )
	{
		if ( rule.path.empty() || '/' != rule.path[0] || "/etc/hosts" == rule.path || 0 == rule.path.compare( 0, 6, "/proc/" )
			|| "/proc" == rule.path )
		{
			continue;
		}
		char resolved[PATH_MAX];
		bool found = realpath( ( kMachine + rule.path ).c_str(), resolved ) && 0 == strncmp( resolved, kMachine.c_str(), kMachine.size() );
		sorted.emplace_back( found ? std::string( resolved + kMachine.size() ) : rule.path, rule );
	}
	std::stable_sort( sorted.begin(), sorted.end(), []( const auto& a, const auto& b ) { return a.first < b.first; } );
	RootBuilder builder;
	for ( const auto& entry : sorted )
	{
		if ( ! sStagedCache.empty() && entry.first == sStagedCache && MoveDriverCache() ) { continue; }
		std::string error = builder.Add( entry.second );
		if ( ! error.empty() ) { return failed( error ); }
	}
	if ( 0 != SetMountFlags( kBuilt + "/dev", kReadOnly | kNoSetId | kNoPrograms, false ) ) { return failed( "/dev" ); }
	// The game's root replaces the build's, which goes with the machine's tree beneath it:
	// the machine's mounts are no longer in the game's namespace, and none made later enters
	// it but beneath a folder bound here.
	if ( 0 != chdir( kBuilt.c_str() ) || 0 != syscall( SYS_pivot_root, ".", "." ) || 0 != umount2( ".", MNT_DETACH ) || 0 != chdir( "/" ) )
	{
		return failed( std::string( "cannot enter the game's root: " ) + strerror( errno ) );
	}
	if ( int error = SetMountFlags( "/", kReadOnly | kNoSetId | kNoDevices, false ) ) { return failed( std::string( "/: " ) + strerror( error ) ); }
	if ( sOwnHostName && 0 != sethostname( kHostName, strlen( kHostName ) ) ) { return failed( std::string( "host name: " ) + strerror( errno ) ); }
	return true;
}

namespace
{

// Covers the file, where there is one, with an empty one (/dev/null, bound read-only) in the
// game's own mounts; warns when it cannot.
void
CoverWithEmptyFile( const std::string& path )
{
	struct stat st;
	if ( 0 != stat( path.c_str(), &st ) || S_ISDIR( st.st_mode ) ) { return; } // not on this machine
	if ( 0 != mount( "/dev/null", path.c_str(), nullptr, MS_BIND, nullptr )
		|| 0 != mount( nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NOEXEC, nullptr ) )
	{
		fprintf( stderr, "lumora: warning: '%s' stays within the game's reach (%s)\n", path.c_str(), strerror( errno ) );
	}
}

// Covers the .uuid files in the folder and the folders beneath it (links not followed).
void
CoverFolderIdentifiers( const std::string& folder, int depth )
{
	if ( depth > 8 ) { return; }
	for ( const std::string& path : Rtt_ListDirectory( folder.c_str() ) )
	{
		struct stat st;
		if ( 0 != lstat( path.c_str(), &st ) ) { continue; }
		if ( S_ISDIR( st.st_mode ) ) { CoverFolderIdentifiers( path, depth + 1 ); }
		else if ( 0 == path.compare( path.rfind( '/' ), std::string::npos, "/.uuid" ) && S_ISREG( st.st_mode ) ) { CoverWithEmptyFile( path ); }
	}
}

// udev's record of a device kept to what tells its kind: its input classes (which SDL reads)
// and its tags, not its serial numbers, paths, names made from hardware addresses or the
// time it was set up.
std::string
KindOnly( const std::string& record )
{
	std::string kept;
	std::istringstream lines( record );
	for ( std::string line; std::getline( lines, line ); )
	{
		if ( 0 == line.compare( 0, 10, "E:ID_INPUT" ) || 0 == line.compare( 0, 2, "G:" ) || 0 == line.compare( 0, 2, "Q:" ) ) { kept += line + "\n"; }
	}
	return kept;
}

// The devices' unique ids, serial numbers and attachment addresses (a wireless pad's phys
// names the machine's Bluetooth adapter by its hardware address) and, under a GPU's
// connectors, the monitors' descriptions (EDID, with their serial numbers) read empty; udev's
// records of them hold their kind only (the game's own /run/udev/data, holding just those).
void
HideDeviceIdentities( const std::vector< std::string >& nodes )
{
	std::vector< std::pair< std::string, std::string > > records;
	for ( const std::string& node : nodes )
	{
		struct stat st;
		if ( 0 != stat( node.c_str(), &st ) || ! S_ISCHR( st.st_mode ) ) { continue; }
		const std::string numbers = std::to_string( major( st.st_rdev ) ) + ":" + std::to_string( minor( st.st_rdev ) );
		std::vector< std::string > folders = { "/sys/dev/char/" + numbers + "/device/" };
		if ( 0 == node.compare( 0, 11, "/dev/input/" ) ) { folders.push_back( "/sys/class/input/" + node.substr( 11 ) + "/device/" ); }
		for ( const std::string& folder : folders )
		{
			for ( const char* name : { "uniq", "phys", "serial", "serial_number", "unique_id" } ) { CoverWithEmptyFile( folder + name ); }
			for ( const std::string& card : Rtt_ListDirectory( ( folder + "drm" ).c_str() ) )
			{
				for ( const std::string& connector : Rtt_ListDirectory( card.c_str() ) ) { CoverWithEmptyFile( connector + "/edid" ); }
			}
		}
		std::ifstream in( "/run/udev/data/c" + numbers, std::ios::binary );
		if ( in ) { records.emplace_back( "c" + numbers, KindOnly( std::string( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() ) ) ); }
	}
	struct stat st;
	if ( 0 != stat( "/run/udev/data", &st ) || ! S_ISDIR( st.st_mode ) ) { return; }
	if ( 0 != mount( "lumora-udev", "/run/udev/data", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=256k,mode=0755" ) )
	{
		fprintf( stderr, "lumora: warning: udev's records stay within the game's reach (%s)\n", strerror( errno ) );
		return;
	}
	for ( const auto& record : records )
	{
		std::ofstream out( "/run/udev/data/" + record.first, std::ios::binary );
		out << record.second;
	}
	mount( nullptr, "/run/udev/data", nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr );
}

} // namespace

void
HostProcessNamespace::HideUserKeys()
{
	if ( ! sOwnMounts ) { return; }
	for ( const char* path : { "/proc/keys", "/proc/key-users" } ) { CoverWithEmptyFile( path ); }
}

void
HostProcessNamespace::HideMachineIdentity()
{
	if ( ! sOwnMounts ) { return; }
	CoverWithEmptyFile( "/proc/sys/kernel/random/boot_id" );
	for ( const char* name : { "product_serial", "product_uuid", "board_serial", "chassis_serial", "board_asset_tag", "chassis_asset_tag" } )
	{
		CoverWithEmptyFile( std::string( "/sys/class/dmi/id/" ) + name );
	}
	// What the kernel and udev tell of the devices the game may use (the GPU's nodes, the
	// controllers') names their kind, not the device itself.
	std::vector< std::string > nodes = HostInputDevices::Controllers();
	for ( const std::string& node : Rtt_ListDirectory( "/dev/dri" ) ) { nodes.push_back( node ); }
	HideDeviceIdentities( nodes );
	// The font folders' identifiers (.uuid: a random id fontconfig once wrote into each folder
	// it indexed, on each machine, and left there).
	const char* home = getenv( "HOME" );
	const char* data = getenv( "XDG_DATA_HOME" );
	std::vector< std::string > fonts = { "/usr/share/fonts", "/usr/local/share/fonts" };
	if ( home && '/' == home[0] ) { fonts.insert( fonts.end(), { std::string( home ) + "/.fonts", std::string( home ) + "/.local/share/fonts" } ); }
	if ( data && '/' == data[0] ) { fonts.push_back( std::string( data ) + "/fonts" ); }
	for ( const std::string& folder : fonts ) { CoverFolderIdentifiers( folder, 0 ); }
	// The machine's network as the kernel shows it to each process (its cards' addresses,
	// the link-local ones made from their hardware addresses, the gateway's hardware address,
	// the routes and open connections): the game's process's own view, its threads', and the
	// namespace's first process's are empty folders.
	std::vector< std::string > views = { "/proc/self/net", "/proc/1/net" };
	for ( const std::string& task : Rtt_ListDirectory( "/proc/self/task" ) ) { views.push_back( task + "/net" ); }
	for ( const std::string& view : views )
	{
		if ( 0 != mount( "lumora-empty", view.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, "size=4k,mode=0555" ) )
		{
			fprintf( stderr, "lumora: warning: '%s' stays within the game's reach (%s)\n", view.c_str(), strerror( errno ) );
		}
	}
}

std::vector< pid_t >
HostProcessNamespace::OtherProcesses()
{
	std::vector< pid_t > others;
	if ( ! sOwnMounts ) { return others; }
	if ( DIR* d = opendir( "/proc" ) )
	{
		while ( struct dirent* e = readdir( d ) )
		{
			char* end = nullptr;
			long pid = strtol( e->d_name, &end, 10 );
			if ( end != e->d_name && '\0' == *end && pid > 1 && pid != (long)getpid() ) { others.push_back( (pid_t)pid ); }
		}
		closedir( d );
	}
	std::sort( others.begin(), others.end() );
	return others;
}

bool
HostProcessNamespace::HasOwnMounts()
{
	return sOwnMounts;
}

int
HostProcessNamespace::EndChannel()
{
	return sEndChannel;
}

pid_t
HostProcessNamespace::LumoraProcessId()
{
	return sKeeper > 0 ? sKeeper : getpid();
}

} // namespace Rtt
