#include "LumoraIOSLoader.h"

#include "Core/Rtt_SharedObjectFile.h"
#include "Core/Rtt_String.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Runtime/Rtt_MPlatform.h"

#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace Lumora
{

namespace
{

// The longest file name the file system takes.
const size_t kMaxFileName = 255;

std::string
Underscored( const char* moduleName, size_t length )
{
	std::string s( moduleName, length );
	for ( char& c : s )
	{
		if ( '.' == c ) { c = '_'; }
	}
	return s;
}

// The bundle's plug-ins directory ("" when the platform has none).
std::string
PluginsDirectory( lua_State* L )
{
	Rtt::MPlatform* platform = Rtt::LuaContext::GetPlatform( L );
	if ( ! platform ) { return std::string(); }
	Rtt::String dir;
	platform->PathForFile( nullptr, Rtt::MPlatform::kPluginsDir, Rtt::MPlatform::kDefaultPathFlags, dir );
	return dir.IsEmpty() ? std::string() : std::string( dir.GetString() );
}

} // namespace

std::string
IOSLoader::SymbolName( const char* moduleName )
{
	return "luaopen_" + Underscored( moduleName, strlen( moduleName ) );
}

std::string
IOSLoader::FileName( const char* moduleName, size_t length )
{
	// Dots become underscores, so only a "/" or a NUL inside the name could reach another
	// directory or cut the name short.
	if ( 0 == length || length != strlen( moduleName ) || strchr( moduleName, '/' ) ) { return std::string(); }
	std::string name = "Lumora_" + Underscored( moduleName, length ) + ".so";
	return name.size() <= kMaxFileName ? name : std::string();
}

void
IOSLoader::Register( lua_State* L, void* context )
{
	LumoraLuaInitializeContext( L, context, nullptr );
	LumoraLuaInsertPackageLoader( L, &SymbolLoader, -1 );
	LumoraLuaInsertPackageLoader( L, &FrameworkSymbolLoader, -1 );
}

int
IOSLoader::SymbolLoader( lua_State* L )
{
	size_t length = 0;
	const char* name = lua_tolstring( L, 1, &length );
	if ( ! name ) { return 0; }
	std::string symbol = "luaopen_" + Underscored( name, length );
	void* f = ( length == strlen( name ) ) ? dlsym( RTLD_DEFAULT, symbol.c_str() ) : nullptr;
	if ( f )
	{
		// C++ exceptions of the plug-in's functions become Lua errors naming them.
		Rtt::Lua::PushCatchingOpener( L, reinterpret_cast< lua_CFunction >( f ), name );
	}
	else
	{
		lua_pushfstring( L, "\n\tno symbol '%s' in the executable", symbol.c_str() );
	}
	return 1;
}

int
IOSLoader::FrameworkSymbolLoader( lua_State* L )
{
	size_t length = 0;
	const char* name = lua_tolstring( L, 1, &length );
	if ( ! name ) { return 0; }

	std::string fileName = FileName( name, length );
	if ( fileName.empty() )
	{
		lua_pushliteral( L, "\n\tno plug-in file for this name (refused)" );
		return 1;
	}
	std::string dir = PluginsDirectory( L );
	if ( dir.empty() )
	{
		lua_pushliteral( L, "\n\tno plug-ins directory" );
		return 1;
	}

	std::string path = dir + "/" + fileName;
	struct stat st;
	if ( 0 != stat( path.c_str(), &st ) || ! S_ISREG( st.st_mode ) )
	{
		lua_pushfstring( L, "\n\tno file '%s'", path.c_str() );
		return 1;
	}

	// A cut or damaged file is refused before the dynamic loader maps it.
	std::string damage;
	if ( ! Rtt::SharedObjectFileIsWhole( path, damage ) )
	{
		Rtt_Log( "WARNING: Could not load code in framework (%s)\n", path.c_str() );
		lua_pushfstring( L, "\n\tcould not load '%s': %s", path.c_str(), damage.c_str() );
		return 1;
	}
	// The library stays loaded once its opener was taken: RTLD_NODELETE keeps it mapped
	// after the handle is closed.
	void* handle = dlopen( path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE );
	if ( ! handle )
	{
		const char* reason = dlerror();
		Rtt_Log( "WARNING: Could not load code in framework (%s)\n", path.c_str() );
		lua_pushfstring( L, "\n\tcould not load '%s': %s", path.c_str(), reason ? reason : "unknown error" );
		return 1;
	}
	std::string symbol = SymbolName( name );
	void* f = dlsym( handle, symbol.c_str() );
	dlclose( handle );
	if ( f )
	{
		Rtt::Lua::PushCatchingOpener( L, reinterpret_cast< lua_CFunction >( f ), name );
	}
	else
	{
		lua_pushfstring( L, "\n\tno symbol '%s' in '%s'", symbol.c_str(), path.c_str() );
	}
	return 1;
}

} // namespace Lumora
