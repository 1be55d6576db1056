#include "Rtt_HostModule.h"

#include "Core/Rtt_SharedObjectFile.h"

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

std::mutex sModulesMutex;

// Opened modules by name; a failed open is not remembered, so its reason is given again.
std::map< std::string, void* >&
Modules()
{
	static std::map< std::string, void* >* modules = new std::map< std::string, void* >;
	return *modules;
}

bool
IsDirectory( const std::string& path )
{
	struct stat st;
	return 0 == stat( path.c_str(), &st ) && S_ISDIR( st.st_mode );
}

} // namespace

std::string
HostModule::Directory()
{
	char exe[PATH_MAX];
	ssize_t n = readlink( "/proc/self/exe", exe, sizeof( exe ) - 1 );
	if ( n > 0 )
	{
		std::string path( exe, (size_t)n );
		size_t slash = path.rfind( '/' );
		if ( std::string::npos != slash )
		{
			std::string beside = path.substr( 0, slash ) + "/../lib/lumora";
			if ( IsDirectory( beside ) )
			{
				char resolved[PATH_MAX];
				return realpath( beside.c_str(), resolved ) ? std::string( resolved ) : beside;
			}
		}
	}
#ifdef LUMORA_MODULE_DIR
	return LUMORA_MODULE_DIR;
#else
	return std::string();
#endif
}

void*
HostModule::Entry( const char* name, std::string& outError )
{
	std::lock_guard< std::mutex > lock( sModulesMutex );
	std::string entryName = std::string( "LumoraModule_" ) + name;
	auto found = Modules().find( name );
	void* handle = Modules().end() != found ? found->second : nullptr;
	if ( ! handle )
	{
		std::string directory = Directory();
		if ( directory.empty() )
		{
			outError = std::string( "the module folder of '" ) + name + "' was not found";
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
		Modules()[name] = handle;
	}
	void* entry = dlsym( handle, entryName.c_str() );
	if ( ! entry )
	{
		outError = std::string( "the module '" ) + name + "' has no entry " + entryName;
		return nullptr;
	}
	return entry;
}

bool
HostModule::IsOpen( const char* name )
{
	std::lock_guard< std::mutex > lock( sModulesMutex );
	return Modules().count( name ) > 0;
}

} // namespace Rtt
