#include "Rtt_HostModule.h"

#include "Core/Rtt_SharedObjectFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

std::mutex sModulesMutex; // the maps below
std::mutex sOpeningMutex; // held while a module is being opened

// Opened modules by name; a failed open is not remembered, so its reason is given again.
std::map< std::string, void* >&
Modules()
{
	static std::map< std::string, void* >* modules = new std::map< std::string, void* >;
	return *modules;
}

// Entries of the modules opened, by name.
std::map< std::string, void* >&
Entries()
{
	static std::map< std::string, void* >* entries = new std::map< std::string, void* >;
	return *entries;
}

bool
IsDirectory( const std::string& path )
{
	struct stat st;
	return 0 == stat( path.c_str(), &st ) && S_ISDIR( st.st_mode );
}

// The program's own file: the one mapped where this code lies. /proc/self/exe names the
// dynamic loader instead when the loader was started to run lumora (ld-linux-x86-64.so.2
// lumora ...), so it is only the answer where the map cannot be read.
std::string
ProgramPath()
{
	const uintptr_t here = reinterpret_cast< uintptr_t >( &ProgramPath );
	std::string path;
	if ( FILE* maps = fopen( "/proc/self/maps", "re" ) )
	{
		char line[PATH_MAX + 256];
		while ( path.empty() && fgets( line, sizeof( line ), maps ) )
		{
			unsigned long start = 0, end = 0;
			int name = 0;
			if ( 2 == sscanf( line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &name ) && here >= start && here < end && '/' == line[name] )
			{
				path.assign( line + name, strcspn( line + name, "\n" ) );
			}
		}
		fclose( maps );
	}
	if ( path.empty() )
	{
		char exe[PATH_MAX];
		ssize_t n = readlink( "/proc/self/exe", exe, sizeof( exe ) - 1 );
		if ( n > 0 ) { path.assign( exe, (size_t)n ); }
	}
	return path;
}

// Where the modules belong: "lib/lumora" beside the executable's folder (bin/), as a path
// that may not exist; empty when the executable's own path cannot be read.
std::string
BesideProgram()
{
	std::string path = ProgramPath();
	size_t slash = path.rfind( '/' );
	return std::string::npos == slash ? std::string() : path.substr( 0, slash ) + "/../lib/lumora";
}

} // namespace

// Only the folder beside the program counts: a program copied elsewhere loads the modules
// that came with it, never those of the build it was made in.
// Worked out once, at the first call (the confinement makes it before the game's root is
// built): that root holds the module folder but not the program's own folder, so the path
// beside the program no longer resolves there.
// Never destroyed: a worker may still open a module while an exit() (os.exit) runs the
// destructors.
std::string
HostModule::Directory()
{
	static const std::string* sDirectory = []
	{
		std::string beside = BesideProgram();
		if ( beside.empty() || ! IsDirectory( beside ) ) { return new std::string(); }
		char resolved[PATH_MAX];
		return new std::string( realpath( beside.c_str(), resolved ) ? resolved : beside.c_str() );
	}();
	return *sDirectory;
}

void*
HostModule::Entry( const char* name, std::string& outError )
{
	{
		std::lock_guard< std::mutex > lock( sModulesMutex );
		auto found = Entries().find( name );
		if ( Entries().end() != found ) { return found->second; }
	}
	// One opening at a time; lookups of modules already open do not wait for it.
	std::lock_guard< std::mutex > opening( sOpeningMutex );
	void* handle = nullptr;
	{
		std::lock_guard< std::mutex > lock( sModulesMutex );
		auto found = Entries().find( name );
		if ( Entries().end() != found ) { return found->second; }
		auto open = Modules().find( name );
		if ( Modules().end() != open ) { handle = open->second; }
	}
	std::string entryName = std::string( "LumoraModule_" ) + name;
	if ( ! handle )
	{
		std::string directory = Directory();
		if ( directory.empty() )
		{
			const std::string beside = BesideProgram();
			outError = std::string( "cannot load the module '" ) + name + "': "
				+ ( beside.empty() ? std::string( "the program's own path cannot be read" )
					: "there is no module folder '" + beside + "' beside the program" );
			return nullptr;
		}
		std::string path = directory + "/liblumora_" + name + ".so";
		// A cut or damaged file fails here as a missing one does, not inside the loader.
		std::string damage;
		if ( ! SharedObjectFileIsWhole( path, damage ) )
		{
			outError = std::string( "cannot load the module '" ) + name + "': " + damage;
			return nullptr;
		}
		handle = dlopen( path.c_str(), RTLD_NOW | RTLD_LOCAL );
		if ( ! handle )
		{
			const char* reason = dlerror();
			outError = std::string( "cannot load the module '" ) + name + "': " + ( reason ? reason : path );
			return nullptr;
		}
		std::lock_guard< std::mutex > lock( sModulesMutex );
		Modules()[name] = handle;
	}
	void* entry = dlsym( handle, entryName.c_str() );
	if ( ! entry )
	{
		outError = std::string( "the module '" ) + name + "' has no entry " + entryName;
		return nullptr;
	}
	std::lock_guard< std::mutex > lock( sModulesMutex );
	Entries()[name] = entry;
	return entry;
}

bool
HostModule::IsOpen( const char* name )
{
	std::lock_guard< std::mutex > lock( sModulesMutex );
	return Modules().count( name ) > 0;
}

} // namespace Rtt
