#include "platform/host/process/Rtt_HostConfinement.h"
#include "platform/host/process/Rtt_HostEnvironment.h"
#include "Rtt_HostModule.h"
#include "input/Rtt_HostInputDevices.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

// The kernel's interface (linux/landlock.h), declared here so that the rights of newer
// kernels are known whatever the installed headers hold.
const uint64_t kExecute = 1ULL << 0;
const uint64_t kWriteFile = 1ULL << 1;
const uint64_t kReadFile = 1ULL << 2;
const uint64_t kReadDir = 1ULL << 3;
const uint64_t kRemoveDir = 1ULL << 4;
const uint64_t kRemoveFile = 1ULL << 5;
const uint64_t kMakeChar = 1ULL << 6;
const uint64_t kMakeDir = 1ULL << 7;
const uint64_t kMakeReg = 1ULL << 8;
const uint64_t kMakeSock = 1ULL << 9;
const uint64_t kMakeFifo = 1ULL << 10;
const uint64_t kMakeBlock = 1ULL << 11;
const uint64_t kMakeSym = 1ULL << 12;
const uint64_t kRefer = 1ULL << 13; // version 2
const uint64_t kTruncate = 1ULL << 14; // version 3
const uint64_t kIoctlDev = 1ULL << 15; // version 5

const unsigned kCreateRulesetVersion = 1U << 0;
const int kRulePathBeneath = 1;
const uint64_t kScopeAbstractUnixSocket = 1ULL << 0; // version 6

struct RulesetAttr
{
	uint64_t handledAccessFs;
	uint64_t handledAccessNet; // version 4
	uint64_t scoped; // version 6
};

struct __attribute__(( packed )) PathBeneathAttr
{
	uint64_t allowedAccess;
	int32_t parentFd;
};

// The rights that apply to a file (the others apply to directories only).
const uint64_t kFileRights = kExecute | kWriteFile | kReadFile | kTruncate | kIoctlDev;

uint64_t
HandledRights( int version )
{
	uint64_t rights = kExecute | kWriteFile | kReadFile | kReadDir | kRemoveDir | kRemoveFile | kMakeChar
		| kMakeDir | kMakeReg | kMakeSock | kMakeFifo | kMakeBlock | kMakeSym;
	if ( version >= 2 ) { rights |= kRefer; }
	if ( version >= 3 ) { rights |= kTruncate; }
	if ( version >= 5 ) { rights |= kIoctlDev; }
	return rights;
}

uint64_t
Rights( HostConfinement::Access access )
{
	const uint64_t read = kReadFile | kReadDir;
	switch ( access )
	{
		case HostConfinement::kRead:
		case HostConfinement::kReadNoLinks:
			return read;
		case HostConfinement::kReadWrite:
			// Symbolic links may be made (lfs makes none that leads out of its folder);
			// devices, pipes and sockets may not.
			return read | kWriteFile | kTruncate | kRemoveDir | kRemoveFile | kMakeDir | kMakeReg | kMakeSym | kRefer;
		case HostConfinement::kDevice:
			return read | kWriteFile | kTruncate | kIoctlDev;
		case HostConfinement::kReadExecute:
			return read | kExecute;
		case HostConfinement::kList:
			return kReadDir;
		case HostConfinement::kFolder:
			return 0;
	}
	return 0;
}

// An absolute directory from an environment variable, else HOME + fallback ("" for none).
std::string
UserDirectory( const char* variable, const char* fallback )
{
	const char* value = getenv( variable );
	if ( value && '/' == value[0] ) { return value; }
	const char* home = getenv( "HOME" );
	return ( home && '/' == home[0] ) ? std::string( home ) + "/" + fallback : std::string();
}

// The system call filter every thread of the game gets: no program is started from a
// descriptor (execveat, which fexecve uses: a copy of a program in memory, a memfd, would
// run though no rule lets it), no memory file is made executable (memfd_create with
// MFD_EXEC), no input is pushed into a terminal (the ioctls TIOCSTI and TIOCLINUX, whose
// selection paste types too, on any descriptor), no kernel key is searched, read or added
// (keyctl, add_key, request_key), and no system call of another architecture's table is made
// (the filter reads this one's numbers); with localSockets false, no UNIX socket is made
// (socketpair stays). Everything else is left to the other rules.
bool
InstallSystemCallFilter( bool localSockets, std::string& outError )
{
#if defined( __x86_64__ )
	const uint32_t kArch = AUDIT_ARCH_X86_64;
	const uint32_t kX32 = 0x40000000U; // x32's numbers, also taken by this architecture
#elif defined( __aarch64__ )
	const uint32_t kArch = AUDIT_ARCH_AARCH64;
	const uint32_t kX32 = 0;
#else
	outError.clear();
	return true;
#endif
#if defined( __x86_64__ ) || defined( __aarch64__ )
	const uint32_t kMemfdExec = 0x0010U; // MFD_EXEC (Linux 6.3)
	struct sock_filter code[] = {
		BPF_STMT( BPF_LD | BPF_W | BPF_ABS, offsetof( struct seccomp_data, arch ) ),
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0 ),
		BPF_STMT( BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS ),
		BPF_STMT( BPF_LD | BPF_W | BPF_ABS, offsetof( struct seccomp_data, nr ) ),
		BPF_JUMP( BPF_JMP | BPF_JGE | BPF_K, kX32 ? kX32 : 0xffffffffU, 0, 1 ),
		BPF_STMT( BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS ),
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, SYS_execveat, 0, 1 ),
		BPF_STMT( BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES ),
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, SYS_keyctl, 2, 0 ),
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, SYS_add_key, 1, 0 ),
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, SYS_request_key, 0, 1 ),
		BPF_STMT( BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM ),
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, SYS_memfd_create, 0, 4 ),
		BPF_STMT( BPF_LD | BPF_W | BPF_ABS, offsetof( struct seccomp_data, args[1] ) ),
		BPF_JUMP( BPF_JMP | BPF_JSET | BPF_K, kMemfdExec, 0, 1 ),
		BPF_STMT( BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES ),
		BPF_STMT( BPF_RET | BPF_K, SECCOMP_RET_ALLOW ),
		// No io_uring: its requests (a socket's making and connecting among them) would pass
		// by every check below. Its users fall back to the plain calls on ENOSYS.
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 2, 0 ),
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_enter, 1, 0 ),
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_register, 0, 1 ),
		BPF_STMT( BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS ),
		// The request number is the argument's low word (the kernel takes an unsigned int).
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 0, 5 ),
		BPF_STMT( BPF_LD | BPF_W | BPF_ABS, offsetof( struct seccomp_data, args[1] ) ),
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 2, 0 ),
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, TIOCLINUX, 1, 0 ),
		BPF_STMT( BPF_RET | BPF_K, SECCOMP_RET_ALLOW ),
		BPF_STMT( BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM ),
		// Where local sockets are refused, the domain is socket's first argument.
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3 ),
		BPF_STMT( BPF_LD | BPF_W | BPF_ABS, offsetof( struct seccomp_data, args[0] ) ),
		BPF_JUMP( BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1 ),
		BPF_STMT( BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES ),
		BPF_STMT( BPF_RET | BPF_K, SECCOMP_RET_ALLOW ),
	};
	const size_t kLocalSocketSteps = 4;
	std::vector< struct sock_filter > steps( code, code + sizeof( code ) / sizeof( code[0] ) );
	if ( localSockets ) { steps.erase( steps.end() - 1 - kLocalSocketSteps, steps.end() - 1 ); }
	struct sock_fprog program = { (unsigned short)steps.size(), steps.data() };
	// Every thread of the process gets the filter, and with it no_new_privs.
	long failed = syscall( SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program );
	if ( 0 == failed ) { return true; }
	outError = failed > 0 ? "thread " + std::to_string( failed ) + " has a system call filter of its own"
		: std::string( "cannot filter the system calls: " ) + strerror( errno );
	return false;
#endif
}

// Restricting the threads that exist before the confinement. Landlock restricts the
// thread that asks (and the threads and processes it starts afterwards): each running
// thread is sent a signal whose handler restricts it, as it runs in that thread; the
// threads the driver starts block every signal but a few (SIGSYS among them), so each
// thread gets the first of kThreadSignals that it does not block.
const int kMaxThreads = 1024;
const int kThreadSignals[] = { SIGRTMIN + 6, SIGSYS };
std::atomic< int > sThreadCount( 0 );
std::atomic< pid_t > sThreadIds[kMaxThreads];
// The rule set every thread gets.
std::atomic< int > sThreadRuleset( -1 );
// 0 pending, 1 restricted, 2 refused by the kernel, kEndedState ended unconfirmed.
std::atomic< int > sThreadStates[kMaxThreads];
const int kEndedState = 3;

// Drops every capability of the calling thread (a root process's, or those of the owner of
// a user namespace): the bounding set, so that no program it starts gets any, the ambient
// set, and the effective, permitted and inheritable sets. A thread without the right to
// change its bounding set has nothing in it that a program could gain under no_new_privs.
// System calls only: it runs in a signal handler.
bool
DropThisThreadsCapabilities()
{
	struct __user_cap_header_struct header = { _LINUX_CAPABILITY_VERSION_3, 0 };
	struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
	if ( 0 != syscall( SYS_capget, &header, data ) ) { return false; }
	if ( data[CAP_TO_INDEX( CAP_SETPCAP )].effective & CAP_TO_MASK( CAP_SETPCAP ) )
	{
		// The kernel answers EINVAL past its last capability.
		for ( long cap = 0; cap < 64; cap++ )
		{
			if ( 0 == syscall( SYS_prctl, PR_CAPBSET_DROP, cap, 0L, 0L, 0L ) ) { continue; }
			if ( EINVAL == errno ) { break; }
			return false;
		}
	}
	// Kernels before 4.3 have no ambient set (EINVAL).
	if ( 0 != syscall( SYS_prctl, PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0L, 0L, 0L ) && EINVAL != errno ) { return false; }
	struct __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
	return 0 == syscall( SYS_capset, &header, none );
}

void
RestrictThisThread( int, siginfo_t* info, void* )
{
	int saved = errno;
	if ( SI_TKILL == info->si_code && getpid() == info->si_pid )
	{
		pid_t self = (pid_t)syscall( SYS_gettid );
		int count = sThreadCount.load();
		for ( int i = 0; i < count; i++ )
		{
			if ( sThreadIds[i].load() != self || 0 != sThreadStates[i].load() ) { continue; }
			bool restricted = 0 == syscall( SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0 )
				&& 0 == syscall( SYS_landlock_restrict_self, sThreadRuleset.load(), 0U )
				&& DropThisThreadsCapabilities();
			sThreadStates[i].store( restricted ? 1 : 2 );
		}
	}
	errno = saved;
}

// The process's threads (their ids), but the calling one.
std::vector< pid_t >
OtherThreads()
{
	std::vector< pid_t > threads;
	pid_t self = (pid_t)syscall( SYS_gettid );
	if ( DIR* d = opendir( "/proc/self/task" ) )
	{
		while ( struct dirent* e = readdir( d ) )
		{
			pid_t tid = (pid_t)atol( e->d_name );
			if ( tid > 0 && tid != self ) { threads.push_back( tid ); }
		}
		closedir( d );
	}
	return threads;
}

// The thread's status text ("" when the thread is gone).
std::string
ThreadStatusText( pid_t tid )
{
	char path[64];
	snprintf( path, sizeof( path ), "/proc/self/task/%d/status", (int)tid );
	int fd = open( path, O_RDONLY | O_CLOEXEC );
	if ( fd < 0 ) { return std::string(); }
	char buffer[4096];
	ssize_t n = read( fd, buffer, sizeof( buffer ) );
	close( fd );
	return n > 0 ? std::string( buffer, (size_t)n ) : std::string();
}

// The value of the field ("SigBlk", "NoNewPrivs", ...) in a thread's status text.
std::string
StatusField( const std::string& text, const char* field )
{
	std::string key = std::string( "\n" ) + field + ":";
	size_t at = ( "\n" + text ).find( key );
	if ( std::string::npos == at ) { return std::string(); }
	at += key.size() - 1; // in text, which lacks the leading line break
	while ( at < text.size() && ( ' ' == text[at] || '\t' == text[at] ) ) { at++; }
	return text.substr( at, text.find( '\n', at ) - at );
}

std::string
ThreadStatus( pid_t tid, const char* field )
{
	return StatusField( ThreadStatusText( tid ), field );
}

// The index of the thread in the table of those seen (registered now when it is new;
// -1 when the table is full).
int
ThreadIndex( pid_t tid )
{
	int count = sThreadCount.load();
	for ( int i = 0; i < count; i++ )
	{
		if ( sThreadIds[i].load() == tid ) { return i; }
	}
	if ( count >= kMaxThreads ) { return -1; }
	sThreadIds[count].store( tid );
	sThreadStates[count].store( 0 );
	sThreadCount.store( count + 1 );
	return count;
}

// Whether the thread has ended: its task is gone, or it is past its exit (a zombie, or
// dead) and runs nothing more.
bool
Ended( pid_t tid )
{
	std::string state = ThreadStatus( tid, "State" );
	return state.empty() || 'Z' == state[0] || 'X' == state[0];
}

// The most threads started while the confinement is under way that may end without
// confirming it: more are threads that keep replacing themselves to dodge it.
const int kMaxEndedNewThreads = 64;

// Restricts every thread of the process but the calling one with the rule set, and checks
// that each has no_new_privs; answers false, with the thread and the reason, when one is
// left unrestricted. A thread counts only once its own handler confirmed: one that blocks
// the signal and stays is not restricted, and the run stops. A thread that ends (the
// engine's own short-lived ones do around the confinement: the native layer's preparing
// thread, the sound library's device opened and closed, font set-up) is no threat once its
// task is gone: it runs nothing more, and what it may have left behind is checked on its own
// (each thread it started is listed and must confirm, and a process it started stops the
// run: EnterSandbox). What dodges is a thread alive and unconfirmed, or one replaced again
// and again by threads that end unconfirmed: past kMaxEndedNewThreads of them the run stops.
bool
RestrictOtherThreads( int ruleset, std::string& outError )
{
	sThreadRuleset.store( ruleset );
	struct sigaction action, previous[sizeof( kThreadSignals ) / sizeof( kThreadSignals[0] )];
	memset( &action, 0, sizeof( action ) );
	action.sa_sigaction = &RestrictThisThread;
	action.sa_flags = SA_SIGINFO | SA_RESTART;
	sigfillset( &action.sa_mask );
	for ( size_t i = 0; i < sizeof( kThreadSignals ) / sizeof( kThreadSignals[0] ); i++ )
	{
		sigaction( kThreadSignals[i], &action, &previous[i] );
	}

	// Threads may start while others are restricted (by a thread not yet restricted): the
	// threads are listed again until the list is stable (the same threads twice running,
	// as many as the kernel counts in the process) and every listed one confirmed.
	const long kRound = 100000; // nanoseconds between looks
	const int kMaxRounds = 50000; // 5 seconds
	std::vector< int > signalled( kMaxThreads, 0 ); // the round each was last signalled in, + 1
	std::vector< pid_t > listed, before;
	// The threads listed before the confinement began (Apply), and the threads started
	// since that ended unconfirmed.
	const int initialCount = sThreadCount.load();
	int endedNewThreads = 0;
	pid_t stuck = 0;
	std::string why;
	bool stable = false;
	for ( int round = 0; round < kMaxRounds && ! stable && why.empty(); round++ )
	{
		stuck = 0;
		int counted = HostEnvironment::ThreadCount();
		listed = OtherThreads();
		std::sort( listed.begin(), listed.end() );
		bool settled = counted == HostEnvironment::ThreadCount() && counted == (int)listed.size() + 1 && listed == before;
		before = listed;
		for ( pid_t tid : listed )
		{
			int index = ThreadIndex( tid );
			if ( index < 0 )
			{
				stuck = tid;
				why = " is one thread too many to confine";
				break;
			}
			int state = sThreadStates[index].load();
			if ( 1 == state ) { continue; }
			// An ending thread is no threat, but the list is not settled while it holds one: a
			// thread it started may be missing from the listing while the ending one is still
			// in the kernel's count.
			if ( Ended( tid ) )
			{
				settled = false;
				continue;
			}
			// The id of a thread that ended, taken again by a new one.
			if ( kEndedState == state && sThreadStates[index].compare_exchange_strong( state, 0 ) ) { state = 0; }
			stuck = tid;
			if ( 2 == state )
			{
				why = " was refused its confinement";
				break;
			}
			// Signalled again now and then: a thread blocking every signal for a moment
			// (while it starts a thread) takes it later.
			if ( signalled[index] > 0 && round - ( signalled[index] - 1 ) < 1000 ) { continue; }
			unsigned long long blocked = strtoull( ThreadStatus( tid, "SigBlk" ).c_str(), nullptr, 16 );
			for ( int signal : kThreadSignals )
			{
				if ( blocked & ( 1ULL << ( signal - 1 ) ) ) { continue; }
				if ( 0 == syscall( SYS_tgkill, getpid(), tid, signal ) ) { signalled[index] = round + 1; }
				break;
			}
		}
		// Threads seen before that are gone without confirming: those started meanwhile are
		// counted.
		for ( int i = 0, count = sThreadCount.load(); i < count && why.empty(); i++ )
		{
			pid_t tid = sThreadIds[i].load();
			if ( 0 != sThreadStates[i].load() || std::binary_search( listed.begin(), listed.end(), tid ) || ! Ended( tid ) ) { continue; }
			// Confirmed at the last moment, or ended unconfirmed.
			int pending = 0;
			if ( ! sThreadStates[i].compare_exchange_strong( pending, kEndedState ) || i < initialCount ) { continue; }
			if ( ++endedNewThreads > kMaxEndedNewThreads )
			{
				stuck = tid;
				why = " ended before it took its confinement, as " + std::to_string( kMaxEndedNewThreads )
					+ " threads started meanwhile did: threads replacing themselves";
			}
		}
		stable = 0 == stuck && settled;
		if ( stable || ! why.empty() ) { break; }
		struct timespec pause = { 0, kRound };
		nanosleep( &pause, nullptr );
	}
	if ( ! stable )
	{
		// The handlers stay: a thread signalled in the last round that has not taken its
		// signal yet would be ended, and the process with it, by the previous action.
		outError = stuck > 0 ? "thread " + std::to_string( (long)stuck ) + ( why.empty() ? " did not take its confinement" : why )
			: std::string( "its threads did not settle" );
		return false;
	}
	for ( size_t i = 0; i < sizeof( kThreadSignals ) / sizeof( kThreadSignals[0] ); i++ )
	{
		sigaction( kThreadSignals[i], &previous[i], nullptr );
	}
	for ( pid_t tid : OtherThreads() )
	{
		std::string value = ThreadStatus( tid, "NoNewPrivs" );
		if ( ! value.empty() && "1" != value )
		{
			outError = "thread " + std::to_string( (long)tid ) + " may still gain privileges";
			return false;
		}
	}
	return true;
}

} // namespace

void
HostConfinement::Allow( const std::string& path, Access access )
{
	if ( ! path.empty() ) { fRules.push_back( Rule{ path, access } ); }
}

void
HostConfinement::AllowSystem()
{
	// Shared libraries, their data (locales, fonts, GL and sound drivers' files).
	for ( const char* path : { "/usr", "/lib", "/lib64", "/lib32" } ) { Allow( path, kRead ); }
	// The engine's own modules, opened when a game first uses what they hold, and the
	// program's own folder (empty), through which they are found (bin/../lib/lumora).
	Allow( HostModule::Directory(), kRead );
	char program[PATH_MAX];
	ssize_t length = readlink( "/proc/self/exe", program, sizeof( program ) - 1 );
	if ( length > 0 )
	{
		std::string path( program, (size_t)length );
		Allow( path.substr( 0, path.rfind( '/' ) ), kFolder );
	}
#ifdef LUMORA_WEB_HELPERS_DIR
	// The web engine's own helper processes may be started; they inherit these rules.
	Allow( LUMORA_WEB_HELPERS_DIR, kReadExecute );
	// Starting a program opens its interpreter, the dynamic loader, for execution too.
	for ( const char* loader : { "/lib64/ld-linux-x86-64.so.2", "/lib/ld-linux-aarch64.so.1" } )
	{
		char resolved[PATH_MAX];
		if ( realpath( loader, resolved ) ) { Allow( resolved, kReadExecute ); }
	}
#endif

	// Configuration the libraries read while running: the dynamic loader (drivers and
	// modules are loaded late), fonts, time zone, TLS certificates and OpenSSL's settings,
	// name resolution, the sound mixer's and GL driver settings.
	for ( const char* path : {
		"/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d",
		"/etc/fonts",
		"/etc/localtime", "/etc/timezone",
		"/etc/ssl", "/etc/ca-certificates",
		"/etc/hosts", "/etc/resolv.conf", "/etc/nsswitch.conf", "/etc/host.conf", "/etc/gai.conf",
		"/etc/services", "/etc/protocols",
		"/etc/openal",
		"/etc/drirc", "/etc/glvnd" } )
	{
		Allow( path, kRead );
	}
	Allow( "/var/cache/fontconfig", kRead );
	// Certificate authorities named by the OpenSSL convention, which replace the system's
	// for the game's HTTPS requests.
	for ( const char* variable : { "SSL_CERT_FILE", "SSL_CERT_DIR" } )
	{
		const char* path = getenv( variable );
		if ( path && '/' == path[0] ) { Allow( path, kRead ); }
	}

	// The user's fonts and font configuration, and fontconfig's cache of them.
	std::string config = UserDirectory( "XDG_CONFIG_HOME", ".config" );
	std::string data = UserDirectory( "XDG_DATA_HOME", ".local/share" );
	std::string cache = UserDirectory( "XDG_CACHE_HOME", ".cache" );
	if ( ! config.empty() ) { Allow( config + "/fontconfig", kRead ); }
	if ( ! data.empty() ) { Allow( data + "/fonts", kRead ); }
	if ( ! cache.empty() ) { Allow( cache + "/fontconfig", kRead ); }

	// Not the X server's credentials: the window's connection is made before the
	// confinement, and the game opens no other.
	const char* home = getenv( "HOME" );
	if ( home && '/' == home[0] ) { Allow( std::string( home ) + "/.fonts", kRead ); }

	// OpenAL's settings besides /etc/openal, read when the library is opened by a confined
	// game's first sound: the files alone, not the folders holding them.
	const char* configDirs = getenv( "XDG_CONFIG_DIRS" );
	std::string systemConfigs = configDirs && configDirs[0] ? configDirs : "/etc/xdg";
	for ( size_t start = 0; start <= systemConfigs.size(); )
	{
		size_t end = std::min( systemConfigs.find( ':', start ), systemConfigs.size() );
		if ( end > start && '/' == systemConfigs[start] ) { Allow( systemConfigs.substr( start, end - start ) + "/alsoft.conf", kRead ); }
		start = end + 1;
	}
	if ( home && '/' == home[0] ) { Allow( std::string( home ) + "/.alsoftrc", kRead ); }
	if ( ! config.empty() ) { Allow( config + "/alsoft.conf", kRead ); }
	const char* alsoftConf = getenv( "ALSOFT_CONF" );
	if ( alsoftConf && '/' == alsoftConf[0] ) { Allow( alsoftConf, kRead ); }

	// The process's own /proc entries (memory maps, threads: also what the sanitizers
	// read) and the system-wide files that the C library, the GL driver and SDL read.
	for ( const char* path : { "/proc/self", "/proc/cpuinfo", "/proc/meminfo", "/proc/stat",
		"/proc/sys/vm/overcommit_memory", "/proc/sys/kernel/osrelease", "/proc/sys/kernel/hostname", "/proc/mounts", "/proc/filesystems",
		"/proc/zoneinfo" } )
	{
		Allow( path, kRead );
	}
#ifdef LUMORA_WEB_HELPERS_DIR
	// The web engine's processes read their own /proc entries (the main thread's stack
	// bounds come from its memory maps), which are not this process's /proc/self: reading
	// /proc is allowed: it is the game's own, in its process namespace (HostProcessNamespace),
	// and lists the game's processes only. The game's own thread reads less (ForGameThread).
	Allow( "/proc", kRead );
#endif
	// Of /sys the processors' counts and caches, the firmware's description of the machine's
	// model and maker (system.getInfo), and the descriptions of the GPU's and the
	// controllers' nodes, with udev's records of those nodes: nothing of the machine's other
	// devices (disks, network cards, USB devices, batteries and monitors, with their serials).
	Allow( "/sys/devices/system/cpu", kRead );
	Allow( "/sys/class/dmi/id", kRead );
	std::vector< std::string > described;
	if ( DIR* d = opendir( "/dev/dri" ) )
	{
		while ( struct dirent* e = readdir( d ) ) { described.push_back( std::string( "/dev/dri/" ) + e->d_name ); }
		closedir( d );
	}
	std::vector< std::string > controllers = HostInputDevices::Controllers();
	described.insert( described.end(), controllers.begin(), controllers.end() );
	for ( const std::string& node : described ) { AllowDescriptionOf( node ); }

#if defined( __SANITIZE_ADDRESS__ ) || defined( __SANITIZE_THREAD__ )
	// The sanitizers' suppression files: the leak checker reads its own when the process
	// ends.
	for ( const char* variable : { "LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS" } )
	{
		const char* options = getenv( variable );
		for ( const char* at = options ? strstr( options, "suppressions=" ) : nullptr; at; at = strstr( at + 1, "suppressions=" ) )
		{
			const char* value = at + strlen( "suppressions=" );
			Allow( std::string( value, strcspn( value, ": " ) ), kRead );
		}
	}
#endif

	for ( const char* path : { "/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom", "/dev/dri" } )
	{
		Allow( path, kDevice );
	}
	// Of the input devices the game controllers' nodes only, not the keyboards' and mice'
	// (a game run by root would read every key typed on the machine): the game's own
	// /dev/input, which holds nothing else, or else the controllers' nodes there now, and
	// the list, which SDL reads where it has no device manager to ask.
	if ( HostInputDevices::IsCovered() ) { Allow( "/dev/input", kDevice ); }
	else
	{
		Allow( "/dev/input", kList );
		for ( const std::string& path : HostInputDevices::Controllers() ) { Allow( path, kDevice ); }
	}
}

void
HostConfinement::AllowDescriptionOf( const std::string& node )
{
	struct stat st;
	if ( 0 != stat( node.c_str(), &st ) || ! S_ISCHR( st.st_mode ) ) { return; }
	const std::string numbers = std::to_string( major( st.st_rdev ) ) + ":" + std::to_string( minor( st.st_rdev ) );
	// The node's entry and its device's folder (the GL driver reads the PCI ids there), and
	// the bus the device hangs on, named but not listed.
	const std::string sys = "/sys/dev/char/" + numbers;
	Allow( sys, kRead );
	Allow( sys + "/device", kRead );
	Allow( sys + "/device/subsystem", kFolder );
	// An input node's entry as SDL and the controllers' check look it up.
	const std::string name = node.substr( node.rfind( '/' ) + 1 );
	if ( 0 == node.compare( 0, 11, "/dev/input/" ) )
	{
		Allow( "/sys/class/input/" + name, kRead );
		Allow( "/sys/class/input/" + name + "/device", kRead );
	}
	Allow( "/run/udev/data/c" + numbers, kRead );
}

void
HostConfinement::PointDriverCachesInto( const std::string& directory )
{
	// Mesa's names, the current one and the older one.
	for ( const char* variable : { "MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR" } )
	{
		if ( directory.empty() ) { HostEnvironment::Unset( variable ); }
		else { HostEnvironment::Set( variable, directory ); }
	}
	// The driver's database cache: one file and its index, opened when the cache is made,
	// rather than a file an entry made by the cache's writer threads (more of which start
	// while the game runs, whenever the writing falls behind).
	HostEnvironment::Unset( "MESA_DISK_CACHE_SINGLE_FILE" );
	if ( directory.empty() ) { HostEnvironment::Unset( "MESA_DISK_CACHE_DATABASE" ); }
	else { HostEnvironment::Set( "MESA_DISK_CACHE_DATABASE", "true" ); }
	// Set now, before the driver starts its threads, so that EndNewDriverCaches only
	// replaces the value of a variable in the list (HostEnvironment).
	HostEnvironment::Set( "MESA_SHADER_CACHE_DISABLE", directory.empty() ? "true" : "false" );
}

void
HostConfinement::EndNewDriverCaches()
{
	HostEnvironment::Set( "MESA_SHADER_CACHE_DISABLE", "true" );
}

void
HostConfinement::CloseDescriptorsOnExec()
{
	DIR* d = opendir( "/proc/self/fd" );
	if ( ! d ) { return; }
	while ( struct dirent* e = readdir( d ) )
	{
		char* end = nullptr;
		long fd = strtol( e->d_name, &end, 10 );
		if ( end == e->d_name || '\0' != *end || fd <= STDERR_FILENO || fd == dirfd( d ) ) { continue; }
		int flags = fcntl( (int)fd, F_GETFD );
		if ( flags >= 0 && ! ( flags & FD_CLOEXEC ) ) { fcntl( (int)fd, F_SETFD, flags | FD_CLOEXEC ); }
	}
	closedir( d );
}

void
HostConfinement::CloseDescriptorsBut( std::vector< int > keep )
{
	keep.push_back( STDERR_FILENO );
	std::sort( keep.begin(), keep.end() );
	unsigned next = STDERR_FILENO + 1;
	for ( int fd : keep )
	{
		if ( fd < (int)next ) { continue; }
		if ( (unsigned)fd > next ) { syscall( SYS_close_range, next, (unsigned)fd - 1U, 0U ); }
		next = (unsigned)fd + 1U;
	}
	syscall( SYS_close_range, next, ~0U, 0U );
}

void
HostConfinement::LeaveUserSession()
{
	if ( setsid() < 0 && getsid( 0 ) != getpid() )
	{
		// A session's leader would hang its terminal up for the session's other processes.
		int tty = open( "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC );
		if ( tty >= 0 )
		{
			ioctl( tty, TIOCNOTTY );
			close( tty );
		}
	}
	int null = open( "/dev/null", O_RDONLY );
	if ( null > STDIN_FILENO )
	{
		dup2( null, STDIN_FILENO );
		close( null );
	}
	const int kJoinSessionKeyring = 1; // KEYCTL_JOIN_SESSION_KEYRING, with no name: a new anonymous one
	syscall( SYS_keyctl, kJoinSessionKeyring, nullptr );
}

int
HostConfinement::KernelVersion()
{
	long version = syscall( SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion );
	return version > 0 ? (int)version : 0;
}

// Keeps the descriptor open until the process ends.
static void
KeepProcEntry( int fd )
{
	static std::vector< int >* sKept = new std::vector< int >; // never freed: held to the end
	sKept->push_back( fd );
}

// A rule set of the rules; answers its descriptor, or -1 with outError (empty when the
// kernel has none). A scoped set also refuses connections to abstract UNIX sockets made
// outside the confinement.
static int
MakeRuleset( const std::vector< HostConfinement::Rule >& rules, int version, bool scoped, std::string& outError )
{
	uint64_t handled = HandledRights( version );
	// Where the kernel can, the game also connects to no abstract UNIX socket made outside
	// its confinement (a new display connection, another program's private channel); the
	// connections made before stay.
	RulesetAttr attr = { handled, 0, scoped ? kScopeAbstractUnixSocket : 0 };
	size_t attrSize = version >= 6 ? sizeof( attr ) : sizeof( attr.handledAccessFs );
	int ruleset = (int)syscall( SYS_landlock_create_ruleset, &attr, attrSize, 0U );
	if ( ruleset < 0 )
	{
		if ( ENOSYS != errno && EOPNOTSUPP != errno ) { outError = std::string( "cannot make a Landlock rule set: " ) + strerror( errno ); }
		return -1;
	}
	for ( const HostConfinement::Rule& rule : rules )
	{
		int fd = open( rule.path.c_str(), O_PATH | O_CLOEXEC );
		if ( fd < 0 ) { continue; } // not on this machine
		struct stat st;
		uint64_t rights = Rights( rule.access ) & handled;
		if ( 0 == fstat( fd, &st ) && ! S_ISDIR( st.st_mode ) ) { rights &= kFileRights; }
		PathBeneathAttr beneath = { rights, fd };
		long added = rights ? syscall( SYS_landlock_add_rule, ruleset, kRulePathBeneath, &beneath, 0U ) : 0;
		int error = errno;
		// The kernel makes a /proc entry anew each time it looks up a name it dropped from
		// its cache, and a rule holds the entry it was given: the descriptor keeps that one
		// in use, and so named, for as long as the process runs.
		if ( added >= 0 && 0 == rule.path.compare( 0, 6, "/proc/" ) ) { KeepProcEntry( fd ); }
		else { close( fd ); }
		if ( added < 0 )
		{
			outError = "cannot allow '" + rule.path + "': " + strerror( error );
			close( ruleset );
			return -1;
		}
	}
	return ruleset;
}

HostConfinement::Result
HostConfinement::Apply( std::string& outError ) const
{
	int version = KernelVersion();
	if ( version < 1 ) { return kUnavailable; }
	outError.clear();
	int ruleset = MakeRuleset( fRules, version, true, outError );
	if ( ruleset < 0 ) { return outError.empty() ? kUnavailable : kFailed; }

	// Every thread of the process is confined, those the drivers started before it too, or
	// the game does not run: first the system call filter (with no_new_privs) for all at
	// once, then Landlock, which the kernel applies to one thread at a time, each thread
	// also giving up every capability it has.
	// The threads are known before any of them can tell that the confinement began (the
	// filter shows in their status): one that ends without confirming stops the run.
	sThreadCount.store( 0 );
	for ( pid_t tid : OtherThreads() ) { ThreadIndex( tid ); }
	if ( 0 != prctl( PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0 ) || ! InstallSystemCallFilter( ! fRefusesLocalSockets, outError )
		|| 0 != syscall( SYS_landlock_restrict_self, ruleset, 0U ) || ! DropThisThreadsCapabilities() )
	{
		if ( outError.empty() ) { outError = std::string( "cannot confine the process: " ) + strerror( errno ); }
		close( ruleset );
		return kFailed;
	}
	bool every = RestrictOtherThreads( ruleset, outError );
	close( ruleset );
	if ( ! every )
	{
		outError = "cannot confine every thread of the process: " + outError;
		return kFailed;
	}
	return kConfined;
}

// The process's own entries that name the machine's paths, kept from the game's thread: the
// command line (lumora's path, the game's and the sandbox's as typed) and the mount table
// (every mount's source folder and device; where the game has no mounts of its own, the
// machine's whole table). Neither is read by what runs on that thread: the C library and
// the fonts' library ask the kernel for a file system's flags (statfs). The memory maps
// stay: they name lumora's path, which /proc/self/exe names anyway.
static bool
NamesTheMachinesPaths( const std::string& entry )
{
	static const char* const kNaming[] = { "cmdline", "mountinfo", "mounts", "mountstats" };
	return std::end( kNaming ) != std::find( std::begin( kNaming ), std::end( kNaming ), entry );
}

HostConfinement
HostConfinement::ForGameThread() const
{
	HostConfinement narrowed;
	// Of the system-wide files not /proc/stat, whose processor times add up to the time
	// since the machine started, nor the mount table (NamesTheMachinesPaths).
	for ( const Rule& rule : fRules )
	{
		if ( "/proc" != rule.path && "/proc/self" != rule.path && "/proc/stat" != rule.path && "/proc/mounts" != rule.path )
		{
			narrowed.fRules.push_back( rule );
		}
	}
	// The process's own entries, but its links (its root, its working folder, its program:
	// what they lead to has rules of its own, or none) and what tells the machine: its view
	// of the network, its memory (which holds what the libraries read before the
	// confinement: the machine's id, its host name), its control groups (the machine's
	// paths: the user's session, a container's id), the login's and session's numbers, the
	// scheduler's clock and the time namespace's offsets (both give the machine's start).
	// Its threads' folders are listed only; of the threads there now their names and
	// states, and of this one its statistics too (a game measures its own processor time in
	// /proc/thread-self/schedstat). Each entry holds a descriptor (see MakeRuleset): a few
	// per thread.
	static const char* const kHidden[] = { "net", "mem", "pagemap", "cgroup", "cpuset", "loginuid", "sessionid", "autogroup",
		"sched", "timens_offsets" };
	if ( DIR* d = opendir( "/proc/self" ) )
	{
		while ( struct dirent* e = readdir( d ) )
		{
			const std::string name = e->d_name;
			if ( '.' == name[0] || DT_LNK == e->d_type ) { continue; }
			if ( std::end( kHidden ) != std::find( std::begin( kHidden ), std::end( kHidden ), name ) ) { continue; }
			if ( NamesTheMachinesPaths( name ) ) { continue; }
			narrowed.Allow( "/proc/self/" + name, "task" == name ? kList : kRead );
		}
		closedir( d );
	}
	for ( pid_t tid : OtherThreads() )
	{
		const std::string folder = "/proc/self/task/" + std::to_string( (long)tid ) + "/";
		for ( const char* name : { "comm", "status" } ) { narrowed.Allow( folder + name, kRead ); }
	}
	for ( const char* name : { "comm", "status", "stat", "schedstat" } ) { narrowed.Allow( std::string( "/proc/thread-self/" ) + name, kRead ); }
	return narrowed;
}

HostConfinement::Result
HostConfinement::ApplyToThisThread( std::string& outError ) const
{
	int version = KernelVersion();
	if ( version < 1 ) { return kUnavailable; }
	outError.clear();
	// The process's scope holds: the thread's own set needs none.
	int ruleset = MakeRuleset( fRules, version, false, outError );
	if ( ruleset < 0 ) { return outError.empty() ? kUnavailable : kFailed; }
	long restricted = syscall( SYS_landlock_restrict_self, ruleset, 0U );
	int error = errno;
	close( ruleset );
	if ( 0 != restricted )
	{
		outError = std::string( "cannot confine the game's thread: " ) + strerror( error );
		return kFailed;
	}
	return kConfined;
}

} // namespace Rtt
