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

bool
HostSandbox::Hold( const std::string& root, long& holder, int& error )
{
	holder = 0;
	error = MakeDirectories( root );
	if ( 0 != error ) { return false; }
	// The descriptor stays open until the process ends: that is what holds the lock. The
	// root is the user's; the file in it is not followed when the game left a link there.
	int dir = open( root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	int fd = dir < 0 ? -1 : HostSandboxFiles::Open( dir, ".lumora-run", O_RDWR | O_CREAT, 0644, TrimTrailingSlashes( root.c_str() ) );
	error = errno;
	if ( dir >= 0 ) { close( dir ); }
	if ( fd < 0 ) { return false; }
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
	// Its files go through HostSandboxFiles beneath it.
	HostSandboxFiles::SetRoot( TrimTrailingSlashes( root.c_str() ) );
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
