/*
 * Wraps C streams, POSIX descriptors, memory mapping and directory operations behind plain
 * functions. The one-line wrappers pass results through unchanged, while the larger ones combine
 * them: deletion recurses over the directory listing, and copying writes through the descriptor
 * helper. Failures come back as return values, and their form differs between functions, so check
 * each one.
 */
#include "File/Rtt_FileSystem.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

FILE* Rtt_FileOpen( const char* path, const char* mode ) { return fopen( path, mode ); }
void Rtt_FileFlush( FILE* stream ) { fflush( stream ); }
size_t Rtt_FileRead( void* buffer, size_t size, size_t count, FILE* stream ) { return fread( buffer, size, count, stream ); }
int Rtt_FileEnd( FILE* stream ) { return feof( stream ); }
int Rtt_FileClose( FILE* stream ) { return fclose( stream ); }
int Rtt_FileError( FILE* stream ) { return ferror( stream ); }
int Rtt_FileGetChar( FILE* stream ) { return getc( stream ); }
int Rtt_FileUngetChar( int c, FILE* stream ) { return ungetc( c, stream ); }
void Rtt_FileClearError( FILE* stream ) { clearerr( stream ); }
long Rtt_FileTell( FILE* stream ) { return ftell( stream ); }
int Rtt_FileSeek( FILE* stream, long offset, int whence ) { return fseek( stream, offset, whence ); }
void Rtt_FileRewind( FILE* stream ) { rewind( stream ); }

int Rtt_DescriptorOpen( const char* path, int flags, mode_t mode ) { return open( path, flags, mode ); }
int Rtt_DescriptorClose( int fd ) { return close( fd ); }
int Rtt_LinkStatus( const char* path, struct stat* status ) { return lstat( path, status ); }

// Follows symbolic links, so a link whose target is missing counts as not existing.
bool Rtt_FileExists( const char* path )
{
	struct stat s;
	return 0 == stat( path, &s );
}

void* Rtt_MapFile( int fd, off_t offset, size_t length, int writable )
{
	// mmap rejects a zero length, so an empty file gives null just as a failed mapping does.
	if ( 0 == length ) { return nullptr; }
	int protection = PROT_READ | ( writable ? PROT_WRITE : 0 );
	// MAP_SHARED carries writes through to the file. The offset must be a multiple of the page
	// size.
	void* p = mmap( nullptr, length, protection, MAP_SHARED, fd, offset );
	return ( MAP_FAILED == p ) ? nullptr : p;
}

int Rtt_UnmapFile( void* address, size_t length )
{
	// Null counts as success, so a result of Rtt_MapFile can be passed on without a check.
	return address ? munmap( address, length ) : 0;
}

int Rtt_SyncMappedFile( void* address, size_t length )
{
	return address ? msync( address, length, MS_SYNC ) : 0;
}

bool Rtt_DeleteFile( const char* path ) { return 0 == unlink( path ); }

// Tests by opening, so a directory that the process may not read also answers false.
bool Rtt_IsDirectory( const char* path )
{
	DIR* d = opendir( path );
	if ( ! d ) { return false; }
	closedir( d );
	return true;
}

// mkdtemp rewrites the template in place, so it must be a modifiable string ending in "XXXXXX".
char* Rtt_MakeTempDirectory( char* pathTemplate ) { return mkdtemp( pathTemplate ); }

const char* Rtt_TempDirectoryPath() { return "/tmp"; }

namespace
{

// mkdir that also accepts a directory that is already there.
bool MakeOne( const std::string& path, int& error )
{
	if ( 0 == mkdir( path.c_str(), 0755 ) ) { return true; }
	// Saved at once, because the opendir in Rtt_IsDirectory may change errno.
	error = errno;
	return EEXIST == error && Rtt_IsDirectory( path.c_str() );
}

// Tries the full path first and climbs only when a parent is missing. With only "a" present,
// "a/b/c" fails, "a/b" is made, then "a/b/c" is tried again.
bool MakeDirectory( std::string path )
{
	// "a/b/" names the same directory as "a/b"; the root itself is kept.
	while ( path.size() > 1 && '/' == path.back() ) { path.pop_back(); }
	if ( path.empty() ) { return false; }

	int error = 0;
	if ( MakeOne( path, error ) ) { return true; }
	// Any other error, such as denied permission, would not be cured by making parents.
	if ( ENOENT != error ) { return false; }

	size_t slash = path.rfind( '/' );
	// No parent name is left to create, which also ends the recursion.
	if ( std::string::npos == slash || 0 == slash ) { return false; }
	if ( ! MakeDirectory( path.substr( 0, slash ) ) ) { return false; }
	return MakeOne( path, error );
}

} // namespace

bool Rtt_MakeDirectory( const char* path )
{
	// The null test must come first, since a std::string cannot be built from null.
	return path && MakeDirectory( path );
}

// Entries carry the given path as a prefix and come in readdir's order, unsorted. A directory that
// cannot be opened gives an empty list, like an empty one.
std::vector<std::string> Rtt_ListDirectory( const char* path )
{
	std::vector<std::string> result;
	DIR* d = opendir( path );
	if ( ! d ) { return result; }
	while ( struct dirent* e = readdir( d ) )
	{
		// Rtt_DeleteDirectory relies on this: following ".." would take its recursion into the
		// parent.
		if ( 0 == strcmp( e->d_name, "." ) || 0 == strcmp( e->d_name, ".." ) ) { continue; }
		result.push_back( std::string( path ) + "/" + e->d_name );
	}
	closedir( d );
	return result;
}

bool Rtt_DeleteDirectory( const char* path )
{
	for ( const std::string& entry : Rtt_ListDirectory( path ) )
	{
		struct stat s;
		// lstat does not follow links, so a link to a directory is itself removed and the target's
		// contents stay.
		bool isDirectory = ( 0 == lstat( entry.c_str(), &s ) && S_ISDIR( s.st_mode ) );
		bool removed = isDirectory ? Rtt_DeleteDirectory( entry.c_str() ) : Rtt_DeleteFile( entry.c_str() );
		if ( ! removed )
		{
			fprintf( stderr, "Rtt_DeleteDirectory: failed for '%s'\n", entry.c_str() );
			// The entry left behind makes the rmdir below fail, so false travels up through the
			// outer calls.
			break;
		}
	}
	return 0 == rmdir( path );
}

// write may accept only part of the data, so the loop advances until all is out. An interrupted
// call is retried, and a result of 0 counts as failure rather than looping forever.
bool Rtt_WriteDescriptor( int fd, const void* bytes, size_t n )
{
	const unsigned char* p = static_cast<const unsigned char*>( bytes );
	while ( n > 0 )
	{
		ssize_t w = write( fd, p, n );
		if ( w < 0 && EINTR == errno ) { continue; }
		if ( w <= 0 ) { return false; }
		p += w;
		n -= (size_t)w;
	}
	return true;
}

int Rtt_CopyFile( const char* sourcePath, const char* destinationPath )
{
	FILE* src = Rtt_FileOpen( sourcePath, "rb" );
	if ( ! src )
	{
		printf( "Rtt_CopyFile: failed to open '%s' for reading\n", sourcePath );
		return 0;
	}
	// Opening with "wb" empties the destination, so the source is opened first: a missing source
	// leaves an existing destination untouched.
	FILE* dst = Rtt_FileOpen( destinationPath, "wb" );
	if ( ! dst )
	{
		printf( "Rtt_CopyFile: failed to open '%s' for writing\n", destinationPath );
		Rtt_FileClose( src );
		return 0;
	}

	// Straight on the descriptors: the streams were opened only for their modes.
	int in = fileno( src );
	int out = fileno( dst );
	int result = 0;
	unsigned char buffer[1024];
	for ( ;; )
	{
		ssize_t n = read( in, buffer, sizeof( buffer ) );
		if ( n < 0 && EINTR == errno ) { continue; }
		// Reaching the end of the input is the only way to success; errors leave the loop with
		// result still 0.
		if ( 0 == n ) { result = 1; break; }
		if ( n < 0 || ! Rtt_WriteDescriptor( out, buffer, (size_t)n ) ) { break; }
	}
	Rtt_FileClose( src );
	// Closing can report a late write error, which turns a finished copy into a failure.
	if ( 0 != Rtt_FileClose( dst ) ) { result = 0; }
	return result;
}

// Answers the bytes written. A length of 0 still creates or empties the file but answers 0, the
// same as failure.
size_t Rtt_WriteFile( const char* path, const void* bytes, int32_t length )
{
	if ( length < 0 || ( length > 0 && ! bytes ) ) { return 0; }
	FILE* f = Rtt_FileOpen( path, "wb" );
	if ( ! f ) { return 0; }
	size_t written = ( length > 0 ) ? fwrite( bytes, 1, (size_t)length, f ) : 0;
	// Buffered bytes may reach the file only at close, so a failed close cancels the count.
	if ( 0 != Rtt_FileClose( f ) ) { written = 0; }
	return written;
}
