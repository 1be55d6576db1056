#include "platform/host/process/Rtt_HostSandbox.h"

#include "platform/host/process/Rtt_HostSandboxFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

// The descriptor holding the sandbox (Hold).
int sHolding = -1;

} // namespace

std::string
HostSandbox::TrimTrailingSlashes( const char* path )
{
	std::string s = path ? path : "";
	while ( s.size() > 1 && '/' == s.back() ) { s.pop_back(); }
	return s;
}

HostSandbox::HostSandbox( const char* root )
:	fRoot( TrimTrailingSlashes( root ) )
{
}

void
HostSandbox::SetRoot( const char* root )
{
	fRoot = TrimTrailingSlashes( root );
}

int
HostSandbox::MakeDirectories( const std::string& path )
{
	if ( path.empty() ) { return ENOENT; }
	struct stat st;
	if ( 0 == stat( path.c_str(), &st ) ) { return S_ISDIR( st.st_mode ) ? 0 : ENOTDIR; }

	size_t slash = path.find_last_of( '/' );
	if ( slash != std::string::npos && slash > 0 )
	{
		int parent = MakeDirectories( path.substr( 0, slash ) );
		if ( 0 != parent ) { return parent; }
	}
	if ( 0 == mkdir( path.c_str(), 0755 ) ) { return 0; }
	int error = errno;
	// Another process may have made it in the meantime.
	return ( EEXIST == error && 0 == stat( path.c_str(), &st ) && S_ISDIR( st.st_mode ) ) ? 0 : error;
}

namespace
{

// The note that names the process holding the sandbox, in its root.
const char kHolderNote[] = ".lumora-run";
// The file locked where the folder itself takes no lock, in its root.
const char kLockFile[] = ".lumora-lock";
// Its path while this process holds the sandbox through it.
std::string sLockFile;

// The process the note of the sandbox dir names (0 when unknown). The note is only a name:
// the game may remove or rewrite it, which never frees the sandbox.
long
NotedHolder( int dir, const std::string& root )
{
	char text[32] = { 0 };
	int fd = HostSandboxFiles::Open( dir, kHolderNote, O_RDONLY | O_NONBLOCK, 0, root );
	long holder = fd >= 0 && pread( fd, text, sizeof( text ) - 1, 0 ) > 0 ? strtol( text, nullptr, 10 ) : 0;
	if ( fd >= 0 ) { close( fd ); }
	return holder;
}

// Where folders take no lock: a file in the sandbox folder itself, which every path to the
// folder reaches (a link, a bind mount, the folder renamed during the run) and which NFS
// locks for every machine that mounts it (it takes an exclusive lock only on a file open for
// writing). Nothing of the sandbox's parent is needed: it may be read-only, and the
// sandbox's name may be as long as a name may be. In the game's own root the file is bound
// read-only over itself (LockFile), so the game can neither remove nor replace it; what the
// game left under its name (a folder, a link, a pipe) is moved aside. Answers the
// descriptor, or -1 with error the errno and problem what stopped it (for the user).
int
OpenLockInside( int dir, const std::string& root, int& error, std::string& problem )
{
	const std::string shown = root + "/" + kLockFile;
	for ( int attempt = 0; attempt < 2; ++attempt )
	{
		int lock = HostSandboxFiles::Open( dir, kLockFile, O_RDWR | O_CREAT | O_NONBLOCK, 0644, root );
		error = errno;
		struct stat info;
		if ( lock >= 0 && 0 == fstat( lock, &info ) && S_ISREG( info.st_mode ) ) { return lock; }
		if ( lock >= 0 )
		{
			close( lock );
			error = EINVAL;
		}
		else if ( EACCES == error || EPERM == error )
		{
			// A file another user's run made (a run as root) that this user may not write.
			if ( 0 == fstatat( dir, kLockFile, &info, AT_SYMLINK_NOFOLLOW ) && info.st_uid != geteuid() )
			{
				problem = "its lock file '" + shown + "' belongs to user " + std::to_string( (long)info.st_uid ) +
					" and this user cannot open it for writing (a run as that user made it): once no run holds the sandbox, "
					"remove it or run as that user";
			}
			else
			{
				problem = "its lock file '" + shown + "' cannot be opened for writing (" + strerror( error ) + ")";
			}
			return -1;
		}
		else if ( ELOOP != error && EISDIR != error && ENXIO != error )
		{
			problem = "its lock file '" + shown + "' cannot be made (" + strerror( error ) + ")";
			return -1;
		}
		// Not a regular file: moved aside, once, under a name of its own.
		const std::string aside = HostSandboxFiles::TemporaryName( kLockFile + 1 );
		if ( aside.empty() || ( 0 != renameat( dir, kLockFile, dir, aside.c_str() ) && ENOENT != errno ) ) { break; }
	}
	problem = "its lock file '" + shown + "' is not a regular file and cannot be moved aside";
	return -1;
}

} // namespace

bool
HostSandbox::Hold( const std::string& root, long& holder, int& error, std::string& problem )
{
	holder = 0;
	problem.clear();
	error = MakeDirectories( root );
	if ( 0 != error ) { return false; }
	const std::string shownAs = TrimTrailingSlashes( root.c_str() );
	// The lock is on the root folder itself, through a descriptor that stays open until the
	// process ends: the game can change anything beneath the root, but not the root, so no
	// run's game can free the sandbox for another run. The root is the user's (it may be a
	// link); nothing in it is followed.
	int dir = open( root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	if ( dir < 0 )
	{
		error = errno;
		return false;
	}
	int lock = dir;
	int locked = flock( dir, LOCK_EX | LOCK_NB );
	if ( 0 != locked && EWOULDBLOCK != errno && EINTR != errno )
	{
		// A file system that locks no folders (NFS takes an exclusive lock only on a file
		// open for writing): a file in the folder is locked instead.
		lock = OpenLockInside( dir, shownAs, error, problem );
		if ( lock < 0 && EROFS == error )
		{
			// A read-only sandbox: nothing this run does writes there, so it mixes nothing
			// with another run's, and it holds nothing.
			close( dir );
			HostSandboxFiles::SetRoot( shownAs );
			problem.clear();
			error = 0;
			return true;
		}
		if ( lock < 0 )
		{
			close( dir );
			return false;
		}
		locked = flock( lock, LOCK_EX | LOCK_NB );
	}
	// The lock is the run's: its processes hold it until the last of them is gone. A run
	// whose lumora process was killed still holds it for the moments its game process takes
	// to end: a holder that is gone is waited for (a few seconds at most).
	const int kWaitSteps = 250;
	for ( int step = 0; 0 != locked; ++step, locked = flock( lock, LOCK_EX | LOCK_NB ) )
	{
		error = errno;
		if ( EINTR == error ) { continue; }
		if ( EWOULDBLOCK == error )
		{
			holder = NotedHolder( dir, shownAs );
			bool gone = holder > 0 && 0 != kill( (pid_t)holder, 0 ) && ESRCH == errno;
			if ( gone && step < kWaitSteps )
			{
				usleep( 20 * 1000 );
				continue;
			}
		}
		if ( lock != dir ) { close( lock ); }
		close( dir );
		return false;
	}
	sHolding = lock;
	if ( lock != dir ) { sLockFile = shownAs + "/" + kLockFile; }
	error = 0;
	// Its files go through HostSandboxFiles beneath it.
	HostSandboxFiles::SetRoot( shownAs );
	// What the game left under the note's name (a folder, a link) is left as it is.
	int note = HostSandboxFiles::Open( dir, kHolderNote, O_RDWR | O_CREAT | O_NONBLOCK, 0644, shownAs );
	struct stat info;
	if ( note >= 0 && 0 == fstat( note, &info ) && S_ISREG( info.st_mode ) )
	{
		char text[32];
		int length = snprintf( text, sizeof( text ), "%ld\n", (long)getpid() );
		// Written over the last holder's number, then cut to length: truncating to nothing
		// first would free the file's block, which costs a disk discard on every start.
		if ( length != pwrite( note, text, (size_t)length, 0 ) || 0 != ftruncate( note, length ) ) {}
	}
	if ( note >= 0 ) { close( note ); }
	if ( lock != dir ) { close( dir ); }
	return true;
}

int
HostSandbox::OpenFolder( const std::string& relative, bool make ) const
{
	if ( fRoot.empty() )
	{
		errno = ENOENT;
		return -1;
	}
	if ( make )
	{
		if ( int error = MakeDirectories( fRoot ) )
		{
			errno = error;
			return -1;
		}
	}
	int root = open( fRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	if ( root < 0 ) { return -1; }
	int dir = HostSandboxFiles::OpenFolder( root, relative, make, fRoot );
	int error = errno;
	close( root );
	errno = error;
	return dir;
}

int
HostSandbox::HoldingDescriptor()
{
	return sHolding;
}

const std::string&
HostSandbox::LockFile()
{
	return sLockFile;
}

std::string
HostSandbox::Folder( const char* relative, bool make ) const
{
	int dir = OpenFolder( relative, make );
	// A folder not made here may not exist yet, or have a file in its way: its caller makes it
	// and reports what failed. Only a link is never answered.
	if ( dir < 0 ) { return ( ! make && ( ENOENT == errno || ENOTDIR == errno ) && ! fRoot.empty() ) ? fRoot + "/" + relative : std::string(); }
	close( dir );
	return fRoot + "/" + relative;
}

int
HostSandbox::ReadFile( const std::string& relative, std::string& content, size_t limit ) const
{
	size_t slash = relative.rfind( '/' );
	std::string folder = std::string::npos == slash ? std::string() : relative.substr( 0, slash );
	std::string name = std::string::npos == slash ? relative : relative.substr( slash + 1 );
	if ( name.empty() || "." == name || ".." == name ) { return EINVAL; }
	int dir = OpenFolder( folder, false );
	if ( dir < 0 ) { return errno; }
	int error = HostSandboxFiles::Read( dir, name, content, limit, folder.empty() ? fRoot : fRoot + "/" + folder );
	close( dir );
	return error;
}

int
HostSandbox::OpenDocuments() const
{
	return OpenFolder( "Documents", true );
}

std::string
HostSandbox::DocumentsDirectory() const
{
	return Folder( "Documents", true );
}

std::string
HostSandbox::CachesDirectory() const
{
	return Folder( "Library/Caches", true );
}

std::string
HostSandbox::TemporaryDirectory() const
{
	return Folder( "tmp", true );
}

std::string
HostSandbox::PreferencesDirectory() const
{
	return Folder( "Library/Preferences", true );
}

std::string
HostSandbox::ApplicationSupportDirectory() const
{
	return Folder( "Library/Application Support", false );
}

std::string
HostSandbox::DefaultRoot( const std::string& appId )
{
	std::string base;
	if ( const char* data = getenv( "XDG_DATA_HOME" ) )
	{
		if ( '/' == data[0] ) { base = data; }
	}
	if ( base.empty() )
	{
		const char* home = getenv( "HOME" );
		if ( ! home || '/' != home[0] ) { return std::string(); }
		base = std::string( home ) + "/.local/share";
	}
	return base + "/lumora/" + appId;
}

} // namespace Rtt
