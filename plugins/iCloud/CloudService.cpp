/*
 * Connects the simulated cloud to the host's service framework and checks file paths against the
 * game's directories. The simulation is made on first use and takes over the saved state, after
 * which events, snapshots, reads and resets all go to it. The directories are asked from Lua once
 * per CollectDirectories call, and the path tests answer false until that has run.
 */
#include "ICloudInternal.h"

#include <cstdlib>
#include <filesystem>

namespace Lumora
{
namespace ICloud
{

namespace
{

// Script lines can name the cloud before the game opens the module.
Rtt::HostServices::Definition< CloudService > sDefinition;

} // namespace

CloudService::CloudService( Rtt::HostServices& services )
:	HostServiceSimulation( services, kName ),
	fTypedOnLoad( false )
{
}

CloudSimulation&
CloudService::Simulation()
{
	if ( fSimulation ) { return *fSimulation; }
	// The simulation keeps the state (taken, not copied: a store can be big) and marks the
	// entries it changes. Its state was typed as it loaded.
	Rtt::HostServices& services = Services();
	// Once the state is moved out, the simulation holds the current one, which is why Recorded and
	// Snapshot ask it. The last argument says the types were already checked, so the constructor
	// does not check them again.
	fSimulation.reset( new CloudSimulation( Config(), std::move( State() ), [this]( Path path ) { SaveEntry( std::move( path ) ); },
		Folder(), [&services]() { return services.Now(); },
		[&services]( size_t count ) { return services.GeneratedBytes( count ); }, true ) );
	// Changes made while loading went through no SaveEntry call, so the whole state is saved here.
	if ( fSimulation->ChangedOnLoad() || fTypedOnLoad ) { SaveState(); }
	return *fSimulation;
}

bool
CloudService::TypeState( Json& state )
{
	// The result is kept for Simulation(), which saves the cleaned state when it makes the
	// simulation.
	fTypedOnLoad = CloudSimulation::TypeSaved( state );
	return fTypedOnLoad;
}

bool
CloudService::OnEvent( const Json& line, std::string& error )
{
	return Simulation().HandleEvent( line, error );
}

Rtt::HostServiceSimulation::Json
CloudService::Recorded()
{
	return Simulation().GetState();
}

bool
CloudService::CheckSettings( const Json& section, std::string& problem )
{
	static const SettingType kTypes[] = {
		{ "account", kText }, { "cloudKit", kFlag }, { "containers", kList }, { "identityToken", kText } };
	return CheckTypes( section, kTypes, problem );
}

Rtt::HostServiceSimulation::Json
CloudService::Snapshot()
{
	return Simulation().GetState();
}

void
CloudService::ReadSaved( const std::function< void( const Json& ) >& read )
{
	Simulation().ReadState( read );
}

void
CloudService::OnReset()
{
	Simulation().Reset();
}

// ----------------------------------------------------------------------------
// The game's directories, for the paths that Lua gives (assets and their copies).

namespace
{

std::string
Canonical( const std::string& path )
{
	std::error_code ec;
	// weakly_canonical resolves the links in the part that exists and accepts a missing tail, so a
	// file still to be written can be tested too. A failure gives an empty string, which Inside
	// refuses.
	std::filesystem::path p = std::filesystem::weakly_canonical( std::filesystem::absolute( path, ec ), ec );
	return ec ? std::string() : p.lexically_normal().string();
}

bool
Inside( const std::vector< std::string >& roots, const std::string& path )
{
	// System calls end a path at a NUL, so the path tested here could differ from the one opened.
	if ( path.empty() || std::string::npos != path.find( '\0' ) ) { return false; }
	const std::string p = Canonical( path );
	if ( p.empty() ) { return false; }
	for ( const std::string& root : roots )
	{
		// The slash after the root keeps "/a/Docs2" out of the root "/a/Docs". The root itself is
		// not inside, as the path must be longer.
		if ( p.size() > root.size() && 0 == p.compare( 0, root.size(), root ) && p[root.size()] == '/' ) { return true; }
	}
	return false;
}

} // namespace

void
Library::CollectDirectories( lua_State* L )
{
	// system.pathForFile( nil, directory ) answers the directory's own path.
	struct Dir { const char* name; bool writable; };
	const Dir dirs[] = { { "ResourceDirectory", false }, { "DocumentsDirectory", true }, { "TemporaryDirectory", true },
		{ "CachesDirectory", true }, { "ApplicationSupportDirectory", true } };
	const int top = lua_gettop( L );
	lua_getglobal( L, "system" );
	const int system = lua_gettop( L );
	for ( const Dir& d : dirs )
	{
		if ( ! lua_istable( L, system ) ) { break; }
		lua_getfield( L, system, "pathForFile" );
		lua_pushnil( L );
		lua_getfield( L, system, d.name );
		// The function sits just above the system table, with its two arguments on top. A
		// directory constant this system table lacks is nil and is skipped, as is a failed call.
		if ( lua_isfunction( L, system + 1 ) && ! lua_isnil( L, -1 ) && 0 == LumoraLuaDoCall( L, 2, 1 )
			&& LUA_TSTRING == lua_type( L, -1 ) )
		{
			std::string root = Canonical( lua_tostring( L, -1 ) );
			// Inside looks for the slash right after the root, so the root must not end in one.
			while ( root.size() > 1 && root.back() == '/' ) { root.pop_back(); }
			if ( ! root.empty() )
			{
				fReadable.push_back( root );
				if ( d.writable ) { fWritable.push_back( root ); }
			}
		}
		// Drops whatever this round left, be it a result, an error or an unused function with its
		// arguments.
		lua_settop( L, system );
	}
	lua_settop( L, top );
}

bool
Library::IsReadablePath( const std::string& path ) const
{
	return Inside( fReadable, path );
}

bool
Library::IsWritablePath( const std::string& path ) const
{
	return Inside( fWritable, path );
}

} // namespace ICloud
} // namespace Lumora
