#include "Rtt_HostInputDevices.h"

#include "platform/host/process/Rtt_HostConfinement.h"
#include "platform/host/process/Rtt_HostProcessNamespace.h"
#include "platform/host/process/Rtt_HostSelfSpawn.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

// The kernel's numbers (linux/input-event-codes.h).
const unsigned kEvKey = 0x01;
const unsigned kEvAbs = 0x03;
const unsigned kAbsX = 0x00, kAbsY = 0x01, kAbsRx = 0x03, kAbsBrake = 0x0a; // RX, RY, RZ, throttle, rudder, wheel, gas, brake
const unsigned kKeyEsc = 1, kKeyKpDot = 83; // a keyboard's main block and keypad
const unsigned kBtn1 = 0x101, kBtnMouse = 0x110, kBtnMouseLast = 0x117, kBtnTrigger = 0x120, kBtnA = 0x130;
const unsigned kBtnDigiFirst = 0x140, kBtnDigiLast = 0x14f; // pen, finger, touch, stylus
const unsigned kPropAccelerometer = 0x06;

// A bitmap as sysfs shows it: hex words of a long each, the most significant first.
class Bitmap
{
	public:
		explicit Bitmap( const std::string& text )
		{
			std::istringstream words( text );
			std::string word;
			while ( words >> word ) { fWords.push_back( strtoul( word.c_str(), nullptr, 16 ) ); }
			std::reverse( fWords.begin(), fWords.end() );
		}

		bool Has( unsigned bit ) const
		{
			const unsigned kBits = sizeof( unsigned long ) * CHAR_BIT;
			return bit / kBits < fWords.size() && ( fWords[bit / kBits] >> ( bit % kBits ) ) & 1UL;
		}

		bool HasAny( unsigned first, unsigned last ) const
		{
			for ( unsigned bit = first; bit <= last; bit++ )
			{
				if ( Has( bit ) ) { return true; }
			}
			return false;
		}

		bool Empty() const
		{
			return std::all_of( fWords.begin(), fWords.end(), []( unsigned long w ) { return 0 == w; } );
		}

	private:
		std::vector< unsigned long > fWords;
};

// The first line of a small file (a sysfs attribute), "" when it cannot be read.
std::string
FirstLine( const std::string& path )
{
	int fd = open( path.c_str(), O_RDONLY | O_CLOEXEC );
	if ( fd < 0 ) { return std::string(); }
	char text[1024];
	ssize_t n = read( fd, text, sizeof( text ) );
	close( fd );
	std::string line( text, n > 0 ? (size_t)n : 0U );
	return line.substr( 0, line.find( '\n' ) );
}

const char kFolder[] = "/dev/input";

// In the game's process: whether its /dev/input is the cover of its own.
bool sCovered = false;

// In the keeper: the hand-over process and its channel (the hand-over's end until it starts).
pid_t sHandOver = 0;
int sChannel = -1;
int sHandOverEnd = -1;

// Whether the node of that name in the folder is a game controller's; st gets its status.
bool
IsControllerNode( const std::string& folder, const std::string& name, struct stat& st )
{
	if ( 0 != name.compare( 0, 5, "event" ) && 0 != name.compare( 0, 2, "js" ) ) { return false; }
	if ( 0 != lstat( ( folder + "/" + name ).c_str(), &st ) || ! S_ISCHR( st.st_mode ) ) { return false; }
	// The device the kernel describes under that name must be the node's own.
	std::string described = "/sys/class/input/" + name;
	if ( FirstLine( described + "/dev" ) != std::to_string( major( st.st_rdev ) ) + ":" + std::to_string( minor( st.st_rdev ) ) )
	{
		return false;
	}
	// Most nodes (keyboards, mice, buttons) have no absolute axis: their other bitmaps are
	// not read.
	HostInputDevices::Capabilities capabilities;
	capabilities.ev = FirstLine( described + "/device/capabilities/ev" );
	if ( ! Bitmap( capabilities.ev ).Has( kEvAbs ) ) { return false; }
	capabilities.key = FirstLine( described + "/device/capabilities/key" );
	capabilities.abs = FirstLine( described + "/device/capabilities/abs" );
	capabilities.properties = FirstLine( described + "/device/properties" );
	return HostInputDevices::IsController( capabilities );
}

// The kernel's mount interface (linux/mount.h), declared here as the C library's header and
// the kernel's conflict.
const unsigned kOpenTreeClone = 1U; // OPEN_TREE_CLONE
const unsigned kMoveMountEmptyPath = 0x4U; // MOVE_MOUNT_F_EMPTY_PATH

// A controller's node taken from a folder of the machine's nodes: a copy of its mount, made
// before the device behind the name was checked, and the node's status.
struct TakenNode
{
	std::string name;
	int tree;
	struct stat st;
};

void
Release( std::vector< TakenNode >& nodes )
{
	for ( const TakenNode& node : nodes ) { close( node.tree ); }
	nodes.clear();
}

// The controllers' nodes in the folder, each taken as it is now: a node is checked (the
// device the kernel describes under its name must be a controller with the node's numbers),
// then taken, and kept only when what was taken is the node checked, so that a node replaced
// meanwhile (a keyboard on an unplugged pad's number) is never taken for the pad's.
std::vector< TakenNode >
TakeControllers( const std::string& folder )
{
	std::vector< TakenNode > nodes;
	DIR* d = opendir( folder.c_str() );
	if ( ! d ) { return nodes; }
	while ( struct dirent* e = readdir( d ) )
	{
		std::string name = e->d_name;
		struct stat checked, taken;
		if ( ! IsControllerNode( folder, name, checked ) ) { continue; }
		std::string path = folder + "/" + name;
		int tree = (int)syscall( SYS_open_tree, AT_FDCWD, path.c_str(), kOpenTreeClone | (unsigned)O_CLOEXEC );
		if ( tree < 0 ) { continue; }
		if ( 0 == fstat( tree, &taken ) && taken.st_dev == checked.st_dev && taken.st_ino == checked.st_ino && taken.st_rdev == checked.st_rdev )
		{
			nodes.push_back( TakenNode{ name, tree, taken } );
		}
		else
		{
			close( tree );
		}
	}
	closedir( d );
	return nodes;
}

// Whether the game's /dev/input is its cover, in the mount namespace the calling thread is in.
bool
FolderIsCovered()
{
	struct stat folder, dev;
	return 0 == stat( kFolder, &folder ) && 0 == stat( "/dev", &dev ) && folder.st_dev != dev.st_dev;
}

// In the mount namespace of the game's covered /dev/input: makes the folder hold exactly the
// taken nodes, each under its name. Whatever else is there goes: the node of a controller
// unplugged (which would open whatever device takes its number next), a name the machine now
// gives another device, a place that was never bound.
void
Match( const std::vector< TakenNode >& nodes )
{
	if ( ! FolderIsCovered() ) { return; }
	std::vector< bool > there( nodes.size(), false );
	if ( DIR* d = opendir( kFolder ) )
	{
		std::vector< std::string > stale;
		while ( struct dirent* e = readdir( d ) )
		{
			std::string name = e->d_name;
			if ( "." == name || ".." == name ) { continue; }
			struct stat st;
			bool kept = false;
			if ( 0 == stat( ( std::string( kFolder ) + "/" + name ).c_str(), &st ) )
			{
				for ( size_t i = 0; i < nodes.size() && ! kept; i++ )
				{
					kept = nodes[i].name == name && nodes[i].st.st_dev == st.st_dev && nodes[i].st.st_ino == st.st_ino;
					if ( kept ) { there[i] = true; }
				}
			}
			if ( ! kept ) { stale.push_back( name ); }
		}
		closedir( d );
		for ( const std::string& name : stale )
		{
			std::string path = std::string( kFolder ) + "/" + name;
			while ( 0 == umount2( path.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW ) ) {}
			unlink( path.c_str() );
		}
	}
	for ( size_t i = 0; i < nodes.size(); i++ )
	{
		if ( there[i] ) { continue; }
		std::string path = std::string( kFolder ) + "/" + nodes[i].name;
		// Made with no permission at all: until the node is bound over it, the game (which
		// holds no capability) opens nothing there, never an empty file in its place.
		int made = open( path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0 );
		if ( made < 0 ) { continue; }
		close( made );
		if ( 0 != syscall( SYS_move_mount, nodes[i].tree, "", AT_FDCWD, path.c_str(), kMoveMountEmptyPath ) ) { unlink( path.c_str() ); }
	}
}

// The hand-over's way into the game's mounts: a mount namespace of its own in which
// /dev/input is the machine's, where it takes copies of the controllers' nodes, and the
// game's, where it binds those copies. Both are made or opened once the game has mounts of
// its own (inside the game's user namespace, where it has one: the keeper's user owns it).
struct Binder
{
	int own = -1;
	int game = -1;
	bool failed = false; // no way in: the controllers plugged in are not handed over
};

bool
EnterGame( Binder& b, pid_t game )
{
	if ( b.failed || ( b.game >= 0 && b.own >= 0 ) ) { return ! b.failed; }
	char theirs[64];
	snprintf( theirs, sizeof( theirs ), "/proc/%ld/ns/mnt", (long)game );
	struct stat gameMounts, ownMounts;
	// Not yet: the game still has lumora's mounts.
	if ( 0 != stat( theirs, &gameMounts ) || 0 != stat( "/proc/self/ns/mnt", &ownMounts ) || gameMounts.st_ino == ownMounts.st_ino )
	{
		return false;
	}
	char user[64];
	snprintf( user, sizeof( user ), "/proc/%ld/ns/user", (long)game );
	struct stat gameUsers, ownUsers;
	if ( 0 == stat( user, &gameUsers ) && 0 == stat( "/proc/self/ns/user", &ownUsers ) && gameUsers.st_ino != ownUsers.st_ino )
	{
		int fd = open( user, O_RDONLY | O_CLOEXEC );
		bool joined = fd >= 0 && 0 == setns( fd, CLONE_NEWUSER );
		if ( fd >= 0 ) { close( fd ); }
		b.failed = ! joined;
		if ( ! joined ) { return false; }
		prctl( PR_SET_PDEATHSIG, SIGKILL ); // kept through the change, but not by every kernel
	}
	b.game = open( theirs, O_RDONLY | O_CLOEXEC );
	// Its own mounts hold of the machine's only its /dev/input and /sys (which describes the
	// nodes), following the machine's, and nothing it does there reaches the machine: no
	// copy of a file system the user unmounts stays with it.
	std::string error;
	if ( b.game >= 0 && 0 == unshare( CLONE_NEWNS ) && 0 == mount( nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr )
		&& HostProcessNamespace::EnterRootOfOwn( { { kFolder, HostConfinement::kDevice }, { "/sys", HostConfinement::kRead } }, error ) )
	{
		b.own = open( "/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC );
	}
	b.failed = b.game < 0 || b.own < 0;
	return ! b.failed;
}

// Makes the game's covered /dev/input hold the machine's controllers as they are now.
void
HandOverControllers( Binder& b )
{
	std::vector< TakenNode > nodes = TakeControllers( kFolder );
	if ( 0 == setns( b.game, CLONE_NEWNS ) )
	{
		Match( nodes );
		b.failed = 0 != setns( b.own, CLONE_NEWNS );
	}
	Release( nodes );
}

// What the game's process sends the hand-over once its /dev/input is covered and holds the
// controllers there at its start (the keeper sends the game's process id, a pid_t).
const char kCovered = 'c';

// The hand-over's process: once the game's /dev/input is covered (the game's process says
// so), makes it hold the machine's controllers again whenever a node of the machine's
// /dev/input comes, goes or is replaced, until the keeper ends it.
// The hand-over's process is lumora started again (HostSelfSpawn) with this mark, whose value
// is the keeper's process id; its end of the channel is its descriptor 3.
const char kHandOverMark[] = "LUMORA_INPUT_HANDOVER";
const int kHandOverDescriptor = 3;
const int kHandOverIgnores[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE };

[[noreturn]] void
HandOver( int channel, pid_t keeper )
{
	prctl( PR_SET_PDEATHSIG, SIGKILL );
	if ( getppid() != keeper ) { _exit( 0 ); }
	for ( int s : kHandOverIgnores ) { signal( s, SIG_IGN ); }
	// Whenever the keeper starts it: it stops with the run (Ctrl-Z) as any process does.
	sigset_t none;
	sigemptyset( &none );
	sigprocmask( SIG_SETMASK, &none, nullptr );
	HostConfinement::CloseDescriptorsBut( { channel } );
	// It writes nothing, and holds none of lumora's streams (a pipe read to its end).
	int null = open( "/dev/null", O_RDWR | O_CLOEXEC );
	for ( int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO } ) { dup2( null, fd ); }
	if ( null > STDERR_FILENO ) { close( null ); }
	int watch = inotify_init1( IN_CLOEXEC );
	if ( watch >= 0 && inotify_add_watch( watch, kFolder, IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM ) < 0 )
	{
		close( watch );
		watch = -1;
	}
	pid_t game = 0;
	bool covered = false;
	Binder binder;
	struct pollfd watched[2] = { { channel, POLLIN, 0 }, { watch, POLLIN, 0 } };
	for ( ;; )
	{
		if ( poll( watched, 2, -1 ) < 0 )
		{
			if ( EINTR == errno ) { continue; }
			_exit( 1 );
		}
		bool changed = false;
		if ( watched[0].revents )
		{
			char told[sizeof( pid_t )];
			ssize_t got = recv( channel, told, sizeof( told ), 0 );
			if ( 0 == got || ( got < 0 && EINTR != errno ) ) { _exit( 0 ); }
			if ( got == (ssize_t)sizeof( pid_t ) ) { memcpy( &game, told, sizeof( game ) ); }
			else if ( 1 == got && kCovered == told[0] ) { covered = true; }
			changed = got > 0;
		}
		if ( watched[1].revents )
		{
			// Which node changed does not matter: the game's folder is made to match the
			// machine's again (also after the kernel dropped events, IN_Q_OVERFLOW).
			alignas( struct inotify_event ) char events[4096];
			changed = read( watch, events, sizeof( events ) ) > 0 || changed;
		}
		// Not before the game's process has bound what was there at its start: its binds
		// would undo what changed meanwhile.
		if ( changed && covered && game > 0 && EnterGame( binder, game ) ) { HandOverControllers( binder ); }
	}
}

} // namespace

bool
HostInputDevices::IsController( const Capabilities& capabilities )
{
	Bitmap ev( capabilities.ev ), key( capabilities.key ), abs( capabilities.abs ), properties( capabilities.properties );
	if ( ! ev.Has( kEvAbs ) ) { return false; }
	// What types or points is no controller, whatever else it has.
	if ( key.HasAny( kKeyEsc, kKeyKpDot ) || key.HasAny( kBtnMouse, kBtnMouseLast ) || key.HasAny( kBtnDigiFirst, kBtnDigiLast ) )
	{
		return false;
	}
	if ( properties.Has( kPropAccelerometer ) ) { return ! ev.Has( kEvKey ) || key.Empty(); }
	return abs.Has( kAbsX ) && abs.Has( kAbsY )
		&& ( key.Has( kBtnTrigger ) || key.Has( kBtnA ) || key.Has( kBtn1 ) || abs.HasAny( kAbsRx, kAbsBrake ) );
}

std::vector< std::string >
HostInputDevices::Controllers( const std::string& folder )
{
	std::vector< std::string > found;
	DIR* d = opendir( folder.c_str() );
	if ( ! d ) { return found; }
	while ( struct dirent* e = readdir( d ) )
	{
		struct stat st;
		if ( IsControllerNode( folder, e->d_name, st ) ) { found.push_back( folder + "/" + e->d_name ); }
	}
	closedir( d );
	std::sort( found.begin(), found.end() );
	return found;
}

bool
HostInputDevices::CoverWithControllers()
{
	sCovered = false;
	int machines = open( kFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	if ( machines < 0 ) { return false; }
	if ( 0 != mount( "lumora-input", kFolder, "tmpfs", MS_NOSUID | MS_NOEXEC, "size=4k,mode=0755" ) )
	{
		fprintf( stderr, "lumora: warning: the game's /dev/input cannot be a folder of its own (%s); "
			"it opens only the controllers there at its start\n", strerror( errno ) );
		close( machines );
		return false;
	}
	sCovered = true;
	// The machine's nodes, through the descriptor of their folder (covered now).
	std::vector< TakenNode > nodes = TakeControllers( "/proc/self/fd/" + std::to_string( machines ) );
	Match( nodes );
	Release( nodes );
	close( machines );
	// From now on the hand-over keeps the folder as the machine's controllers are.
	if ( sChannel >= 0 ) { send( sChannel, &kCovered, sizeof( kCovered ), MSG_NOSIGNAL | MSG_DONTWAIT ); }
	return true;
}

bool
HostInputDevices::IsCovered()
{
	return sCovered;
}

void
HostInputDevices::PrepareHandOver()
{
	struct stat st;
	if ( 0 != stat( kFolder, &st ) || ! S_ISDIR( st.st_mode ) ) { return; }
	int pair[2];
	if ( 0 != socketpair( AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair ) ) { return; }
	sChannel = pair[0];
	sHandOverEnd = pair[1];
}

void
HostInputDevices::StartHandOver()
{
	if ( sHandOverEnd < 0 ) { return; }
	sigset_t ignored;
	sigemptyset( &ignored );
	for ( int s : kHandOverIgnores ) { sigaddset( &ignored, s ); }
	fflush( nullptr );
	pid_t child = HostSelfSpawn::Spawn( kHandOverMark, std::to_string( (long)getpid() ), { { sHandOverEnd, kHandOverDescriptor } },
		ignored );
	close( sHandOverEnd );
	sHandOverEnd = -1;
	if ( child > 0 ) { sHandOver = child; }
	else
	{
		fprintf( stderr, "lumora: warning: the controllers plugged in or unplugged during the run are not handed over: %s\n",
			strerror( errno ) );
	}
}

void
HostInputDevices::RunIfAsked()
{
	std::string keeper;
	if ( ! HostSelfSpawn::Asked( kHandOverMark, keeper ) ) { return; }
	HandOver( kHandOverDescriptor, (pid_t)atol( keeper.c_str() ) );
}

void
HostInputDevices::HandOverTo( pid_t game )
{
	if ( sChannel < 0 ) { return; }
	while ( send( sChannel, &game, sizeof( game ), MSG_NOSIGNAL ) < 0 && EINTR == errno ) {}
}

void
HostInputDevices::KeepInGame()
{
	if ( sHandOverEnd >= 0 ) { close( sHandOverEnd ); }
	sHandOverEnd = -1;
	sHandOver = 0; // the keeper's child
}

int
HostInputDevices::GameChannel()
{
	return sChannel;
}

void
HostInputDevices::CloseInGame()
{
	if ( sChannel >= 0 ) { close( sChannel ); }
	sChannel = -1;
	sHandOver = 0;
}

void
HostInputDevices::EndHandOver()
{
	if ( sChannel >= 0 ) { close( sChannel ); }
	sChannel = -1;
	if ( sHandOverEnd >= 0 ) { close( sHandOverEnd ); } // never started
	sHandOverEnd = -1;
	if ( sHandOver > 0 )
	{
		kill( sHandOver, SIGKILL );
		while ( waitpid( sHandOver, nullptr, 0 ) < 0 && EINTR == errno ) {}
	}
	sHandOver = 0;
}

} // namespace Rtt
