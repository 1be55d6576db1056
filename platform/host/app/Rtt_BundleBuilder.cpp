/*
 * Turns a source tree into a bundle: Lua sources are compiled into one archive, other files are
 * copied under their relative paths, and the resources carried by the executable are added. Build
 * first walks the tree into an inventory, then compiles, and only when no error is pending does it
 * write the archive and the copies. Problems are printed as they are met and gathered in a flag,
 * so one run can report several. The whole sequence holds a lock on the bundle directory.
 */
#include "Rtt_BundleBuilder.h"

#include "Archive/Rtt_ArchiveTool.h"
#include "File/Rtt_FileSystem.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Lua/Rtt_LuaChunk.h"
#include "platform/ios/Rtt_ApplePlatform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Rtt
{

const char BundleBuilder::kArchiveName[] = "resource.lumora-archive";

namespace
{

// Resolves links and relative parts to an absolute path; the path must exist, otherwise the answer
// is empty.
std::string
RealPath( const std::string& path )
{
	char buffer[PATH_MAX];
	return realpath( path.c_str(), buffer ) ? std::string( buffer ) : std::string();
}

bool
EndsWith( const std::string& s, const char* suffix )
{
	size_t n = strlen( suffix );
	// The size test comes first because the subtraction would wrap around for a string shorter
	// than the suffix.
	return s.size() >= n && 0 == s.compare( s.size() - n, n, suffix );
}

// What the walk found under SRC, as paths relative to it.
struct Inventory
{
	std::vector< std::string > sources;
	std::vector< std::string > others;
};

// Sorted names of a directory, without "." and "..".
std::vector< std::string >
SortedNames( const std::string& dir )
{
	std::vector< std::string > names;
	DIR* d = opendir( dir.c_str() );
	if ( ! d ) { return names; }
	while ( struct dirent* e = readdir( d ) )
	{
		if ( 0 != strcmp( e->d_name, "." ) && 0 != strcmp( e->d_name, ".." ) ) { names.push_back( e->d_name ); }
	}
	closedir( d );
	// readdir gives no fixed order. Sorting makes the order of archive entries, copies and
	// messages the same on each build of the same tree.
	std::sort( names.begin(), names.end() );
	return names;
}

// Recurses below root, carrying the path relative to it. An entry that cannot be examined makes
// the result false, but the walk goes on to the rest. Pipes, sockets and devices match no branch
// and are left out without a message.
bool
Walk( const std::string& root, const std::string& relative, const std::string& skipDir, Inventory& inventory )
{
	std::string dir = relative.empty() ? root : root + "/" + relative;
	bool ok = true;
	for ( const std::string& name : SortedNames( dir ) )
	{
		if ( '.' == name[0] ) { continue; } // hidden
		std::string rel = relative.empty() ? name : relative + "/" + name;
		std::string path = root + "/" + rel;
		struct stat st;
		if ( 0 != lstat( path.c_str(), &st ) )
		{
			fprintf( stderr, "lumora: cannot read '%s': %s\n", path.c_str(), strerror( errno ) );
			ok = false;
		}
		else if ( S_ISLNK( st.st_mode ) )
		{
			fprintf( stderr, "lumora: skipping symbolic link '%s'\n", rel.c_str() );
		}
		else if ( S_ISDIR( st.st_mode ) )
		{
			// The bundle may lie inside the source tree. Without this test, the output of an
			// earlier build would be taken as input.
			if ( RealPath( path ) != skipDir )
			{
				// The recursive call stands left of the && so that it runs even when an earlier
				// entry has failed.
				ok = Walk( root, rel, skipDir, inventory ) && ok;
			}
		}
		else if ( S_ISREG( st.st_mode ) )
		{
			// Only the name at the top level would collide with the archive; a file of that name
			// in a subfolder is copied like any other.
			if ( relative.empty() && name == BundleBuilder::kArchiveName )
			{
				fprintf( stderr, "lumora: skipping '%s': the bundle writes its own\n", rel.c_str() );
			}
			else
			{
				( EndsWith( name, ".lua" ) ? inventory.sources : inventory.others ).push_back( rel );
			}
		}
	}
	return ok;
}

bool
ReadFile( const std::string& path, std::string& contents )
{
	std::ifstream in( path, std::ios::binary );
	if ( ! in ) { return false; }
	contents.assign( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() );
	return ! in.bad();
}

// Paths inside the bundle never climb out of it, and never pass through a symbolic link
// that could point elsewhere.
bool
IsInsideRelativePath( const std::string& rel )
{
	if ( rel.empty() || '/' == rel[0] ) { return false; }
	size_t start = 0;
	// The bound includes the size itself so that a trailing slash yields an empty last part: "a/"
	// has size 2, the second round starts at 2 and the path is refused. "a/../b" is refused at its
	// second part.
	while ( start <= rel.size() )
	{
		size_t end = rel.find( '/', start );
		if ( end == std::string::npos ) { end = rel.size(); }
		std::string part = rel.substr( start, end - start );
		if ( part.empty() || part == "." || part == ".." ) { return false; }
		start = end + 1;
	}
	return true;
}

// Makes the folder before each slash, outermost first: "img/ui/a.png" makes "img", then "img/ui",
// and leaves the last name to the caller. lstat is used so that a link to a directory counts as an
// obstacle. When mkdir reports EEXIST, something appeared after the first lstat, and it is
// accepted only if it is a directory.
bool
MakeParents( const std::string& bundle, const std::string& rel )
{
	size_t slash = rel.find( '/' );
	while ( slash != std::string::npos )
	{
		std::string dir = bundle + "/" + rel.substr( 0, slash );
		struct stat st;
		if ( 0 == lstat( dir.c_str(), &st ) )
		{
			if ( ! S_ISDIR( st.st_mode ) ) { return false; } // a link or a file in the way
		}
		else if ( 0 != mkdir( dir.c_str(), 0755 ) && ! ( EEXIST == errno && 0 == lstat( dir.c_str(), &st ) && S_ISDIR( st.st_mode ) ) )
		{
			return false;
		}
		slash = rel.find( '/', slash + 1 );
	}
	return true;
}

bool
WriteBytes( const std::string& path, const void* bytes, size_t size )
{
	// O_NOFOLLOW refuses a link only in the last part of the path; MakeParents checks the folders
	// above it.
	int fd = open( path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644 );
	if ( fd < 0 ) { return false; }
	bool ok = Rtt_WriteDescriptor( fd, bytes, size );
	// close stands first so that the descriptor is released even after a failed write, and an
	// error reported only at closing still fails the call.
	return ( 0 == close( fd ) ) && ok;
}

bool
CopyInto( const std::string& source, const std::string& bundle, const std::string& rel )
{
	if ( ! IsInsideRelativePath( rel ) )
	{
		fprintf( stderr, "lumora: refusing '%s': it would leave the bundle\n", rel.c_str() );
		return false;
	}
	std::string contents;
	// The source is read whole before the destination is opened, so an unreadable source does not
	// truncate an existing copy.
	if ( ! ReadFile( source + "/" + rel, contents ) )
	{
		fprintf( stderr, "lumora: cannot read '%s'\n", rel.c_str() );
		return false;
	}
	std::string dest = bundle + "/" + rel;
	if ( ! MakeParents( bundle, rel ) || ! WriteBytes( dest, contents.data(), contents.size() ) )
	{
		fprintf( stderr, "lumora: cannot write '%s': %s\n", dest.c_str(), strerror( errno ) );
		return false;
	}
	return true;
}

// Writes the files the executable carries for games (the widget themes' sheets) into the
// bundle's engine resources folder, which the resource directory falls back to. A file that
// already holds the same bytes is left alone; others are replaced whole, never truncated in
// place under a running game.
bool
WriteEngineResources( const std::string& bundle )
{
	const std::string folder = std::string( ApplePlatform::kResourcesBundleName ) + ".bundle";
	bool ok = true;
	// The table ends with an entry whose name is null.
	for ( const EmbeddedChunkEntry* e = kEmbeddedResourceTable; e->name; ++e )
	{
		const std::string rel = folder + "/" + e->name;
		const std::string dest = bundle + "/" + rel;
		std::string current;
		if ( ReadFile( dest, current ) && current.size() == *e->size && 0 == memcmp( current.data(), e->bytes, *e->size ) )
		{
			continue;
		}
		// The temporary file sits beside its target because rename replaces a file in one step
		// only within one filesystem.
		const std::string temp = dest + ".part";
		if ( ! MakeParents( bundle, rel ) || ! WriteBytes( temp, e->bytes, *e->size ) || 0 != rename( temp.c_str(), dest.c_str() ) )
		{
			fprintf( stderr, "lumora: cannot write '%s': %s\n", dest.c_str(), strerror( errno ) );
			unlink( temp.c_str() );
			ok = false;
		}
	}
	return ok;
}

// Holds an exclusive lock on a directory while it lives: builds into one bundle run one
// after the other.
class DirectoryLock
{
	public:
		explicit DirectoryLock( const std::string& dir )
		:	fFd( open( dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC ) )
		{
			if ( fFd >= 0 )
			{
				// flock waits for the current holder; a signal can interrupt the wait, and then it
				// is started again.
				while ( 0 != flock( fFd, LOCK_EX ) && EINTR == errno ) {}
			}
		}
		~DirectoryLock()
		{
			// Closing the descriptor also releases the lock, as no other descriptor shares it.
			if ( fFd >= 0 ) { close( fFd ); }
		}
		DirectoryLock( const DirectoryLock& ) = delete;
		DirectoryLock& operator=( const DirectoryLock& ) = delete;

	private:
		int fFd;
};

} // namespace

// "ui/button.lua" becomes "ui.button". So does "ui.button.lua" at the top level, which is why
// Build checks for two sources that make the same module.
std::string
BundleBuilder::ModuleName( const std::string& relativePath )
{
	std::string module = relativePath;
	if ( EndsWith( module, ".lua" ) ) { module.erase( module.size() - 4 ); }
	std::replace( module.begin(), module.end(), '/', '.' );
	return module;
}

// When configError is given, a compile error in the top-level config.lua is handed to the caller
// and the build goes on without that module. With a null configError it fails the build like an
// error in any other source.
bool
BundleBuilder::Build( const std::string& source, const std::string& bundle, std::string* configError )
{
	struct stat st;
	if ( 0 != stat( source.c_str(), &st ) || ! S_ISDIR( st.st_mode ) )
	{
		fprintf( stderr, "lumora: '%s' is not a directory\n", source.c_str() );
		return false;
	}
	if ( ! Rtt_MakeDirectory( bundle.c_str() ) )
	{
		fprintf( stderr, "lumora: cannot make the directory '%s'\n", bundle.c_str() );
		return false;
	}
	// The bundle directory is made before this because only an existing path resolves. Comparing
	// resolved paths also catches one directory spelled in two ways, such as through a link.
	std::string sourceReal = RealPath( source );
	std::string bundleReal = RealPath( bundle );
	if ( sourceReal.empty() || bundleReal.empty() || sourceReal == bundleReal )
	{
		fprintf( stderr, "lumora: the bundle must be a directory other than the source\n" );
		return false;
	}

	// Held until Build returns, so it covers the walk, the archive and the copies.
	DirectoryLock lock( bundleReal );

	Inventory inventory;
	bool ok = Walk( sourceReal, std::string(), bundleReal, inventory );

	// Compile everything first: a game with an error is not archived at all.
	std::map< std::string, std::string > origins; // module -> source file
	std::vector< std::pair< std::string, std::vector< unsigned char > > > chunks;
	for ( const std::string& rel : inventory.sources )
	{
		std::string module = ModuleName( rel );
		auto found = origins.find( module );
		if ( found != origins.end() )
		{
			fprintf( stderr, "lumora: '%s' and '%s' both make the module '%s'\n", found->second.c_str(), rel.c_str(), module.c_str() );
			ok = false;
			continue;
		}
		origins[module] = rel;

		std::string text;
		if ( ! ReadFile( sourceReal + "/" + rel, text ) )
		{
			fprintf( stderr, "lumora: cannot read '%s'\n", rel.c_str() );
			ok = false;
			continue;
		}
		std::vector< unsigned char > chunk;
		// Debug information stays, so run-time errors name the file and line.
		LuaChunk::Result r = LuaChunk::Compile( text.data(), text.size(), ( "@" + rel ).c_str(), false, chunk );
		if ( ! r.ok && configError && "config.lua" == rel )
		{
			*configError = r.message;
			continue;
		}
		if ( ! r.ok )
		{
			fprintf( stderr, "lumora: %s\n", r.message.c_str() );
			ok = false;
			continue;
		}
		chunks.emplace_back( module + ".lu", std::move( chunk ) );
	}
	// Reached with the flag cleared by the walk, a duplicate module, an unreadable source or a
	// compile error; no archive or copied file has been written yet.
	if ( ! ok ) { return false; }

	// A fresh archive (entries of removed sources must not linger), put in place at once: a
	// run never sees half an archive.
	std::string archive = bundleReal + "/" + kArchiveName;
	if ( ! WriteResourceArchive( archive.c_str(), chunks ) ) { return false; }

	for ( const std::string& rel : inventory.others )
	{
		// The copy stands before the && so that one failed file does not keep the others from
		// being copied.
		ok = CopyInto( sourceReal, bundleReal, rel ) && ok;
	}
	// The engine's resources come after the copies, so they replace a source file that was copied
	// to the same path. They are written even when a copy failed.
	return WriteEngineResources( bundleReal ) && ok;
}

} // namespace Rtt
