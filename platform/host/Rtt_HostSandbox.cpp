#include "Rtt_HostSandbox.h"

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
	error = 0;
	char text[32];
	int length = snprintf( text, sizeof( text ), "%ld\n", (long)getpid() );
	// Written over the last holder's number, then cut to length: truncating to nothing first
	// would free the file's block, which costs a disk discard on every start.
	if ( length != pwrite( fd, text, (size_t)length, 0 ) || 0 != ftruncate( fd, length ) ) {}
	return true;
}

std::string
HostSandbox::Folder( const char* relative, bool make ) const
{
	if ( fRoot.empty() ) { return std::string(); }
	std::string path = fRoot + "/" + relative;
	if ( make && 0 != MakeDirectories( path ) ) { return std::string(); }
	return path;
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
