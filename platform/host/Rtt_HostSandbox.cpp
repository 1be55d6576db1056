#include "Rtt_HostSandbox.h"

#include <cerrno>
#include <mutex>
#include <set>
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

// Warns once a run that a symbolic link beneath a sandbox is neither followed nor used.
void
WarnOfLink( const std::string& path )
{
	static std::mutex sLock;
	static std::set< std::string >* sWarned = new std::set< std::string >;
	std::lock_guard< std::mutex > lock( sLock );
	if ( ! sWarned->insert( path ).second ) { return; }
	fprintf( stderr, "lumora: warning: '%s' is a symbolic link; lumora does not follow links in the sandbox\n", path.c_str() );
}

// Opens name in the folder dir without following it when it is a symbolic link (ELOOP,
// with a warning naming it as path).
int
OpenNoLink( int dir, const std::string& name, int flags, const std::string& path )
{
	int fd = openat( dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC );
	if ( fd >= 0 ) { return fd; }
	int error = errno;
	struct stat st;
	if ( ( ELOOP == error || ENOTDIR == error ) && 0 == fstatat( dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW ) && S_ISLNK( st.st_mode ) )
	{
		WarnOfLink( path );
		error = ELOOP;
	}
	errno = error;
	return -1;
}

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

bool
HostSandbox::Hold( const std::string& root, long& holder, int& error )
{
	holder = 0;
	error = MakeDirectories( root );
	if ( 0 != error ) { return false; }
	std::string path = root + "/.lumora-run";
	// The descriptor stays open until the process ends: that is what holds the lock.
	int fd = open( path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644 );
	if ( fd < 0 )
	{
		error = errno;
		return false;
	}
	// The lock is the run's: its processes hold it until the last of them is gone. A run
	// whose lumora process was killed still holds it for the moments its game process takes
	// to end: a holder that is gone is waited for (a few seconds at most).
	const int kWaitSteps = 250;
	for ( int step = 0; 0 != flock( fd, LOCK_EX | LOCK_NB ); ++step )
	{
		error = errno;
		if ( EWOULDBLOCK == error )
		{
			char text[32] = { 0 };
			holder = pread( fd, text, sizeof( text ) - 1, 0 ) > 0 ? strtol( text, nullptr, 10 ) : 0;
			bool gone = holder > 0 && 0 != kill( (pid_t)holder, 0 ) && ESRCH == errno;
			if ( gone && step < kWaitSteps )
			{
				usleep( 20 * 1000 );
				continue;
			}
		}
		close( fd );
		return false;
	}
	sHolding = fd;
	error = 0;
	char text[32];
	int length = snprintf( text, sizeof( text ), "%ld\n", (long)getpid() );
	// Written over the last holder's number, then cut to length: truncating to nothing first
	// would free the file's block, which costs a disk discard on every start.
	if ( length != pwrite( fd, text, (size_t)length, 0 ) || 0 != ftruncate( fd, length ) ) {}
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
	int dir = open( fRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	std::string path = fRoot;
	for ( size_t at = 0; dir >= 0 && at < relative.size(); )
	{
		size_t slash = relative.find( '/', at );
		if ( std::string::npos == slash ) { slash = relative.size(); }
		std::string name = relative.substr( at, slash - at );
		at = slash + 1;
		if ( name.empty() ) { continue; }
		path += "/" + name;
		int next = -1;
		if ( "." == name || ".." == name ) { errno = EINVAL; }
		else
		{
			// Another process may make it in the meantime.
			if ( make && 0 != mkdirat( dir, name.c_str(), 0755 ) && EEXIST != errno ) {}
			next = OpenNoLink( dir, name, O_RDONLY | O_DIRECTORY, path );
		}
		int error = errno;
		close( dir );
		dir = next;
		errno = error;
	}
	return dir;
}

int
HostSandbox::HoldingDescriptor()
{
	return sHolding;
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
HostSandbox::ReadFile( const std::string& relative, std::string& content ) const
{
	size_t slash = relative.rfind( '/' );
	std::string folder = std::string::npos == slash ? std::string() : relative.substr( 0, slash );
	std::string name = std::string::npos == slash ? relative : relative.substr( slash + 1 );
	if ( name.empty() || "." == name || ".." == name ) { return EINVAL; }
	int dir = OpenFolder( folder, false );
	if ( dir < 0 ) { return errno; }
	// Not blocking on a pipe left in the folder's place of a file.
	int fd = OpenNoLink( dir, name, O_RDONLY | O_NONBLOCK, fRoot + "/" + relative );
	int error = errno;
	close( dir );
	if ( fd < 0 ) { return error; }
	struct stat st;
	if ( 0 != fstat( fd, &st ) || ! S_ISREG( st.st_mode ) )
	{
		close( fd );
		return EINVAL;
	}
	content.clear();
	char buffer[16384];
	ssize_t got;
	while ( ( got = read( fd, buffer, sizeof( buffer ) ) ) != 0 )
	{
		if ( got < 0 )
		{
			if ( EINTR == errno ) { continue; }
			error = errno;
			close( fd );
			return error;
		}
		content.append( buffer, (size_t)got );
	}
	close( fd );
	return 0;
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
