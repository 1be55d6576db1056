/*
 * Turns a library's file name into an absolute path by building an ordered list of folders and
 * testing each in turn, then hands that path to dlopen. The order decides which copy wins when
 * several folders hold one. Nothing is cached, so each call reads the environment and the file
 * system again.
 */
#include "Core/Rtt_SystemLibrary.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <vector>

namespace Rtt
{

namespace
{

// The folder the C library was loaded from ("" when unknown).
std::string
LibraryFolderOfC()
{
	// RTLD_NOLOAD gives a handle only if the library is already in the process. The handle still
	// counts as a reference, which the dlclose below gives back.
	void* c = dlopen( "libc.so.6", RTLD_NOW | RTLD_NOLOAD );
	if ( ! c ) { return std::string(); }
	char origin[PATH_MAX] = { 0 };
	bool found = 0 == dlinfo( c, RTLD_DI_ORIGIN, origin ) && '/' == origin[0];
	dlclose( c );
	return found ? std::string( origin ) : std::string();
}

} // namespace

std::string
SystemLibraryPath( const char* soname )
{
	if ( ! soname || ! *soname ) { return std::string(); }
	std::vector< std::string > folders;
	if ( const char* paths = getenv( "LD_LIBRARY_PATH" ) )
	{
		std::string list = paths;
		for ( size_t start = 0; start <= list.size(); )
		{
			size_t end = list.find_first_of( ":;", start );
			if ( std::string::npos == end ) { end = list.size(); }
			// Only absolute folders: an empty or relative one is the working directory's.
			if ( end > start && '/' == list[start] ) { folders.push_back( list.substr( start, end - start ) ); }
			// Steps over the separator; at the last element this passes list.size() and ends the
			// loop. For "/a:/b" start goes 0, 3, 6.
			start = end + 1;
		}
	}
	std::string c = LibraryFolderOfC();
	if ( ! c.empty() ) { folders.push_back( c ); }
#if defined( __x86_64__ )
	for ( const char* f : { "/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib64", "/lib64" } ) { folders.push_back( f ); }
#elif defined( __aarch64__ )
	for ( const char* f : { "/usr/lib/aarch64-linux-gnu", "/lib/aarch64-linux-gnu", "/usr/lib64", "/lib64" } ) { folders.push_back( f ); }
#endif
	for ( const char* f : { "/usr/lib", "/lib" } ) { folders.push_back( f ); }
	for ( const std::string& folder : folders )
	{
		std::string path = folder + "/" + soname;
		struct stat st;
		// stat follows symbolic links, so a soname that links to a regular file counts, while a
		// folder of that name does not.
		if ( 0 == stat( path.c_str(), &st ) && S_ISREG( st.st_mode ) ) { return path; }
	}
	return std::string();
}

void*
OpenSystemLibrary( const char* soname, int flags )
{
	std::string path = SystemLibraryPath( soname );
	return path.empty() ? nullptr : dlopen( path.c_str(), flags );
}

} // namespace Rtt
