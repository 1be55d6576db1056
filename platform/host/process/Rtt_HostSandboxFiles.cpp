#include "platform/host/process/Rtt_HostSandboxFiles.h"

#include "platform/host/process/Rtt_HostSandbox.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/openat2.h>
#include <mutex>
#include <set>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace Rtt
{

namespace
{

// 1: openat2 not tried yet or works; 0: the kernel has none.
std::atomic< int > sResolvesBeneath( 1 );

std::string&
RootText()
{
	static std::string* sRoot = new std::string;
	return *sRoot;
}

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

// Opens name (one name) in dir without following it when it is a link (ELOOP, warned as
// path).
int
OpenName( int dir, const std::string& name, int flags, mode_t mode, const std::string& path )
{
	int fd = openat( dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode );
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

// The names of relative, or false when one would leave its folder.
bool
Split( const std::string& relative, std::vector< std::string >& names )
{
	names.clear();
	if ( ! relative.empty() && '/' == relative[0] ) { return false; }
	for ( size_t at = 0; at < relative.size(); )
	{
		size_t slash = relative.find( '/', at );
		if ( std::string::npos == slash ) { slash = relative.size(); }
		std::string name = relative.substr( at, slash - at );
		at = slash + 1;
		if ( name.empty() ) { continue; }
		if ( "." == name || ".." == name ) { return false; }
		names.push_back( name );
	}
	return true;
}

// Name by name: every folder on the way, then the last name with flags.
int
Walk( int dir, const std::vector< std::string >& names, int flags, mode_t mode, bool make, const std::string& shownAs )
{
	int at = fcntl( dir, F_DUPFD_CLOEXEC, 0 );
	std::string path = shownAs;
	for ( size_t i = 0; at >= 0 && i < names.size(); i++ )
	{
		const std::string& name = names[i];
		path += "/" + name;
		bool last = i + 1 == names.size();
		// Another process may make it in the meantime.
		if ( make && 0 != mkdirat( at, name.c_str(), 0755 ) && EEXIST != errno ) {}
		int next = OpenName( at, name, last ? flags : ( O_RDONLY | O_DIRECTORY ), last ? mode : 0, path );
		int error = errno;
		close( at );
		at = next;
		errno = error;
	}
	return at;
}

int
OpenBeneath( int dir, const std::string& relative, int flags, mode_t mode, bool make, const std::string& shownAs )
{
	std::vector< std::string > names;
	if ( ! Split( relative, names ) )
	{
		errno = EINVAL;
		return -1;
	}
	if ( names.empty() )
	{
		if ( ! ( flags & O_DIRECTORY ) )
		{
			errno = EINVAL;
			return -1;
		}
		return fcntl( dir, F_DUPFD_CLOEXEC, 0 );
	}
	if ( ! make && sResolvesBeneath.load() )
	{
		struct open_how how;
		memset( &how, 0, sizeof( how ) );
		how.flags = (unsigned)( flags | O_NOFOLLOW | O_CLOEXEC );
		how.mode = ( flags & ( O_CREAT | O_TMPFILE ) ) ? mode : 0;
		how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
		int fd = (int)syscall( SYS_openat2, dir, relative.c_str(), &how, sizeof( how ) );
		if ( fd >= 0 ) { return fd; }
		if ( ENOSYS == errno ) { sResolvesBeneath = 0; }
		// A link on the way is found name by name, which names it in the warning.
		else if ( ELOOP != errno && EXDEV != errno && ENOTDIR != errno ) { return -1; }
	}
	return Walk( dir, names, flags, mode, make, shownAs );
}

} // namespace

int
HostSandboxFiles::Open( int dir, const std::string& relative, int flags, mode_t mode, const std::string& shownAs )
{
	return OpenBeneath( dir, relative, flags, mode, false, shownAs );
}

int
HostSandboxFiles::OpenFolder( int dir, const std::string& relative, bool make, const std::string& shownAs )
{
	return OpenBeneath( dir, relative, O_RDONLY | O_DIRECTORY, 0, make, shownAs );
}

void
HostSandboxFiles::SetRoot( const std::string& root )
{
	std::string& text = RootText();
	text = root;
	while ( text.size() > 1 && '/' == text.back() ) { text.pop_back(); }
}

const std::string&
HostSandboxFiles::Root()
{
	return RootText();
}

int
HostSandboxFiles::OpenPath( const std::string& path, bool make )
{
	std::string folder = path;
	while ( folder.size() > 1 && '/' == folder.back() ) { folder.pop_back(); }
	const std::string& root = Root();
	bool beneath = ! root.empty() && folder.size() >= root.size() && 0 == folder.compare( 0, root.size(), root )
		&& ( folder.size() == root.size() || '/' == folder[root.size()] );
	if ( ! beneath )
	{
		// A folder outside the sandbox is the user's: made and opened as it is.
		if ( make )
		{
			if ( int error = HostSandbox::MakeDirectories( folder ) )
			{
				errno = error;
				return -1;
			}
		}
		return open( folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	}
	int base = open( root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	if ( base < 0 ) { return -1; }
	int dir = OpenFolder( base, folder.size() > root.size() ? folder.substr( root.size() + 1 ) : std::string(), make, root );
	int error = errno;
	close( base );
	errno = error;
	return dir;
}

int
HostSandboxFiles::OpenParent( const std::string& path, std::string& name, bool make )
{
	size_t slash = path.rfind( '/' );
	name = std::string::npos == slash ? path : path.substr( slash + 1 );
	if ( std::string::npos == slash || name.empty() || "." == name || ".." == name )
	{
		errno = EINVAL;
		return -1;
	}
	return OpenPath( 0 == slash ? "/" : path.substr( 0, slash ), make );
}

int
HostSandboxFiles::Read( int dir, const std::string& name, std::string& content, size_t limit, const std::string& shownAs )
{
	content.clear();
	// Not blocking on a pipe left in a file's place.
	int fd = Open( dir, name, O_RDONLY | O_NONBLOCK, 0, shownAs );
	if ( fd < 0 ) { return errno; }
	struct stat st;
	int error = 0;
	if ( 0 != fstat( fd, &st ) || ! S_ISREG( st.st_mode ) ) { error = EINVAL; }
	else if ( (unsigned long long)st.st_size > limit ) { error = EFBIG; }
	char buffer[16384];
	while ( 0 == error )
	{
		ssize_t got = read( fd, buffer, sizeof( buffer ) );
		if ( 0 == got ) { break; }
		if ( got < 0 )
		{
			if ( EINTR != errno ) { error = errno; }
			continue;
		}
		// A file that grows while it is read is held to the limit too.
		if ( content.size() + (size_t)got > limit ) { error = EFBIG; }
		else { content.append( buffer, (size_t)got ); }
	}
	close( fd );
	if ( 0 != error ) { content.clear(); }
	return error;
}

std::string
HostSandboxFiles::ReadProblem( int error )
{
	return EFBIG == error ? "larger than " + std::to_string( kMaxParsedFile >> 20 ) + " MiB" : "cannot be read";
}

bool
HostSandboxFiles::WriteAtomically( int dir, const std::string& name, const std::string& bytes )
{
	return WriteAtomically( dir, name, [&bytes]( int fd )
	{
		for ( size_t done = 0; done < bytes.size(); )
		{
			ssize_t n = write( fd, bytes.data() + done, bytes.size() - done );
			if ( n < 0 && EINTR == errno ) { continue; }
			if ( n <= 0 ) { return false; }
			done += (size_t)n;
		}
		return true;
	} );
}

bool
HostSandboxFiles::WriteAtomically( int dir, const std::string& name, const std::function< bool( int fd ) >& fill )
{
	std::string temporary;
	int fd = -1;
	for ( int attempt = 0; fd < 0 && attempt < 100; attempt++ )
	{
		temporary = TemporaryName( name );
		if ( temporary.empty() ) { return false; }
		fd = openat( dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644 );
		if ( fd < 0 && EEXIST != errno ) { return false; }
	}
	if ( fd < 0 ) { return false; }
	// The mode given to openat is narrowed by the umask; the file's mode is a nicety, so a
	// file system that has no modes to change (FUSE ones answer ENOSYS) is written anyway.
	if ( 0 != fchmod( fd, 0644 ) ) {}
	bool ok = fill( fd );
	// The data reaches the disk before the name does: a power cut after the rename must find
	// the new file whole, not an empty one (which a later run would keep as damaged).
	ok = ok && 0 == fdatasync( fd );
	ok = ( 0 == close( fd ) ) && ok;
	ok = ok && 0 == renameat( dir, temporary.c_str(), dir, name.c_str() );
	if ( ! ok )
	{
		int error = errno;
		unlinkat( dir, temporary.c_str(), 0 );
		errno = error;
		return false;
	}
	// And the rename itself: the file is written whatever this answers, so its failure only
	// leaves the old one to a power cut.
	fsync( dir );
	return true;
}

} // namespace Rtt
