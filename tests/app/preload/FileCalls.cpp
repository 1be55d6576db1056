// Preloaded into lumora by the service state tests, to play a file system lumora may meet and
// to see what it reads:
//   LUMORA_TEST_NO_FCHMOD=1      fchmod fails with ENOSYS, as on file systems that have no
//                                modes to change (FUSE ones);
//   LUMORA_TEST_COUNT_READS=NAME the bytes read (read, pread) from each file whose name is
//                                NAME are counted, and as it is closed a line on standard
//                                error tells them: "read N bytes of NAME";
//   LUMORA_TEST_NO_HARD_LINKS=1  link and linkat fail with EPERM, as on file systems that make
//                                no second name for a file (FAT);
//   LUMORA_TEST_NO_FOLDER_LOCKS=1 flock on a folder fails with EBADF, as on NFS (which takes
//                                an exclusive lock only on a file open for writing).
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{

const int kDescriptors = 4096;
// The bytes read through each descriptor open on a file counted, since it was opened.
std::atomic< long long > sRead[kDescriptors];

template < typename F >
F
Next( const char* name )
{
	return reinterpret_cast< F >( dlsym( RTLD_NEXT, name ) );
}

// Whether fd is open on a file named as LUMORA_TEST_COUNT_READS says (looked at each time: a
// descriptor number comes back for other files).
bool
Counted( int fd )
{
	static const char* const sName = getenv( "LUMORA_TEST_COUNT_READS" );
	if ( ! sName || fd < 0 || fd >= kDescriptors ) { return false; }
	char link[64], path[4096];
	snprintf( link, sizeof( link ), "/proc/self/fd/%d", fd );
	const ssize_t n = readlink( link, path, sizeof( path ) - 1 );
	path[n > 0 ? n : 0] = '\0';
	const char* base = strrchr( path, '/' );
	return base && 0 == strcmp( base + 1, sName );
}

void
Count( int fd, ssize_t got )
{
	if ( got > 0 && Counted( fd ) ) { sRead[fd] += got; }
}

} // namespace

extern "C" ssize_t
read( int fd, void* buffer, size_t size )
{
	using F = ssize_t ( * )( int, void*, size_t );
	static const F next = Next< F >( "read" );
	const ssize_t got = next( fd, buffer, size );
	Count( fd, got );
	return got;
}

extern "C" ssize_t
pread( int fd, void* buffer, size_t size, off_t offset )
{
	using F = ssize_t ( * )( int, void*, size_t, off_t );
	static const F next = Next< F >( "pread" );
	const ssize_t got = next( fd, buffer, size, offset );
	Count( fd, got );
	return got;
}

// The same call under its large-file name.
extern "C" ssize_t pread64( int fd, void* buffer, size_t size, off_t offset ) __attribute__( ( alias( "pread" ) ) );

extern "C" int
close( int fd )
{
	using F = int ( * )( int );
	static const F next = Next< F >( "close" );
	if ( Counted( fd ) )
	{
		char line[256];
		const int n = snprintf( line, sizeof( line ), "read %lld bytes of %s\n", sRead[fd].exchange( 0 ),
			getenv( "LUMORA_TEST_COUNT_READS" ) );
		if ( n > 0 && write( STDERR_FILENO, line, (size_t)n ) ) {}
	}
	return next( fd );
}

extern "C" int
fchmod( int fd, mode_t mode )
{
	using F = int ( * )( int, mode_t );
	static const F next = Next< F >( "fchmod" );
	if ( getenv( "LUMORA_TEST_NO_FCHMOD" ) )
	{
		errno = ENOSYS;
		return -1;
	}
	return next( fd, mode );
}

extern "C" int
linkat( int fromDir, const char* from, int toDir, const char* to, int flags )
{
	using F = int ( * )( int, const char*, int, const char*, int );
	static const F next = Next< F >( "linkat" );
	if ( getenv( "LUMORA_TEST_NO_HARD_LINKS" ) )
	{
		errno = EPERM;
		return -1;
	}
	return next( fromDir, from, toDir, to, flags );
}

extern "C" int
link( const char* from, const char* to )
{
	return linkat( AT_FDCWD, from, AT_FDCWD, to, 0 );
}

extern "C" int
flock( int fd, int operation )
{
	using F = int ( * )( int, int );
	static const F next = Next< F >( "flock" );
	struct stat info;
	if ( getenv( "LUMORA_TEST_NO_FOLDER_LOCKS" ) && 0 == fstat( fd, &info ) && S_ISDIR( info.st_mode ) )
	{
		errno = EBADF;
		return -1;
	}
	return next( fd, operation );
}
