#include "Lua/Rtt_LuaContext.h"

#include "Core/Rtt_String.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaBaseLibrary.h"
#include "Lua/Rtt_LuaLibCrypto.h"
#include "Lua/Rtt_LuaLibStore.h"
#include "Lua/Rtt_LuaLibMedia.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "Lua/Rtt_LumoraLibrary.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LuaStateSlots.h"
#include "Lua/Modules/Rtt_LuaLibGuards.h"
#include "Lua/Modules/Rtt_LuaLibRandom.h"
#include "Lua/Modules/Rtt_LuaLibSQLite3.h"
#include "Platform/Rtt_PlatformData.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_MRuntimeDelegate.h"
#include "Runtime/Rtt_MRuntimeDisplay.h"
#include "Runtime/Rtt_Runtime.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// Lua 5.1's own collector steps (the library's, not in its public headers): the separation of
// every userdata not yet finalized and the calls of their finalizers, which lua_close runs once.
size_t luaC_separateudata( lua_State* L, int all );
void luaC_callGCTM( lua_State* L );

namespace Rtt
{

namespace
{

// ----------------------------------------------------------------------------
// Process-wide registrations
// ----------------------------------------------------------------------------

struct PreloadEntry
{
	std::string name;
	lua_CFunction opener; // a preload function, or null for a chunk
	LuaContext::ChunkLoader loader;
	std::string chunkName;
};

void
OpenLibraryFramework( lua_State* L, Runtime& )
{
	LumoraLibraryInitialize( L );
}

struct Registrations
{
	std::vector< PreloadEntry > preloads;
	LuaContext::EngineLibraryOpener engineLibraries[LuaContext::kNumEngineLibraries];
	std::vector< LuaContext::BaseLibraryHook > baseHooks;
	LuaContext::ChunkLoader startupLoader;
	std::string startupChunk;
	LuaContext::ChunkLoader embeddedLoader;

	Registrations() { Reset(); }

	void Reset()
	{
		preloads.clear();
		preloads.push_back( PreloadEntry{ "lpeg", &LuaLibGuards::OpenLpeg, nullptr, std::string() } );
		preloads.push_back( PreloadEntry{ "crypto", &LuaLibCrypto::Open, nullptr, std::string() } );
		preloads.push_back( PreloadEntry{ "sqlite3", &LuaLibSQLite3::Open, nullptr, std::string() } );
		preloads.push_back( PreloadEntry{ "store", &LuaLibStore::Open, nullptr, std::string() } );
		for ( auto& opener : engineLibraries ) { opener = nullptr; }
		engineLibraries[LuaContext::kProxyLibrary] = &LuaProxy::OpenLibrary;
		engineLibraries[LuaContext::kLibraryFramework] = &OpenLibraryFramework;
		engineLibraries[LuaContext::kSystemLibrary] = &LuaLibSystem::Open;
		engineLibraries[LuaContext::kMediaLibrary] = &LuaLibMedia::Open;
		engineLibraries[LuaContext::kPlatformDataLibrary] = &PlatformData::OpenLibrary;
		baseHooks.clear();
		startupLoader = nullptr;
		startupChunk.clear();
		embeddedLoader = nullptr;
	}
};

Registrations&
GetRegistrations()
{
	static Registrations sRegistrations;
	return sRegistrations;
}

// The preload function of a chunk module: upvalue 1 the loader (light userdata),
// upvalue 2 the chunk name. Runs the chunk with require's arguments; one result.
int
ChunkPreload( lua_State* L )
{
	LuaContext::ChunkLoader loader =
		reinterpret_cast< LuaContext::ChunkLoader >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	const char* chunkName = lua_tostring( L, lua_upvalueindex( 2 ) );
	int narg = lua_gettop( L );
	if ( ! loader || 0 != loader( L, chunkName ) )
	{
		if ( ! loader ) { lua_pushfstring( L, "no loader for module '%s'", chunkName ? chunkName : "?" ); }
		return lua_error( L );
	}
	lua_insert( L, 1 );
	lua_call( L, narg, 1 );
	return 1;
}

// dofile, load and loadfile once the parser is switched off (upvalue 1: the name).
int
ParserNotLoaded( lua_State* L )
{
	const char* name = lua_tostring( L, lua_upvalueindex( 1 ) );
	Rtt_Log( "Error: %s() is not available because the parser is not loaded", name ? name : "function" );
	return 0;
}

// The start-up chunk's listener call: (f, ...) calls f with the arguments and one result;
// answers true and the result, or false once a failure was reported through the traceback
// handler, so that one failing listener does not keep the others from their event.
// The traceback handler is its upvalue, so a call allocates nothing: listeners run for every
// frame and every touch.
int
CallListener( lua_State* L )
{
	int narg = lua_gettop( L ) - 1;
	if ( narg < 0 ) { return luaL_argerror( L, 1, "function expected" ); }
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	lua_insert( L, 1 );
	int status = lua_pcall( L, narg, 1, 1 );
	lua_remove( L, 1 );
	if ( 0 != status ) { lua_gc( L, LUA_GCCOLLECT, 0 ); }
	lua_pushboolean( L, 0 == status );
	lua_insert( L, -2 );
	return 2;
}

} // namespace

void
LuaContext::RegisterPreload( const char* moduleName, lua_CFunction opener )
{
	if ( ! moduleName || ! opener ) { return; }
	auto& preloads = GetRegistrations().preloads;
	for ( auto& e : preloads )
	{
		if ( e.name == moduleName )
		{
			e = PreloadEntry{ moduleName, opener, nullptr, std::string() };
			return;
		}
	}
	preloads.push_back( PreloadEntry{ moduleName, opener, nullptr, std::string() } );
}

void
LuaContext::RegisterChunkPreload( const char* moduleName, ChunkLoader loader, const char* chunkName )
{
	if ( ! moduleName || ! loader ) { return; }
	PreloadEntry entry{ moduleName, nullptr, loader, chunkName ? chunkName : moduleName };
	auto& preloads = GetRegistrations().preloads;
	for ( auto& e : preloads )
	{
		if ( e.name == moduleName )
		{
			e = entry;
			return;
		}
	}
	preloads.push_back( entry );
}

void
LuaContext::RegisterEngineLibrary( EngineLibrary slot, EngineLibraryOpener opener )
{
	if ( slot >= 0 && slot < kNumEngineLibraries )
	{
		GetRegistrations().engineLibraries[slot] = opener;
	}
}

void
LuaContext::RegisterBaseLibraryHook( BaseLibraryHook hook )
{
	if ( hook ) { GetRegistrations().baseHooks.push_back( hook ); }
}

void
LuaContext::SetStartupChunk( ChunkLoader loader, const char* chunkName )
{
	Registrations& r = GetRegistrations();
	r.startupLoader = loader;
	r.startupChunk = chunkName ? chunkName : "";
}

void
LuaContext::SetEmbeddedChunkLoader( ChunkLoader loader )
{
	GetRegistrations().embeddedLoader = loader;
}

int
LuaContext::LoadEmbeddedChunk( lua_State* L, const char* chunkName )
{
	ChunkLoader loader = GetRegistrations().embeddedLoader;
	if ( ! loader )
	{
		lua_pushfstring( L, "no embedded chunk loader for '%s'", chunkName ? chunkName : "(null)" );
		return LUA_ERRSYNTAX;
	}
	return loader( L, chunkName );
}

void
LuaContext::PreloadChunk( lua_State* L, const char* moduleName, ChunkLoader loader, const char* chunkName )
{
	if ( ! moduleName || ! loader ) { return; }
	lua_pushlightuserdata( L, reinterpret_cast< void* >( loader ) );
	lua_pushstring( L, chunkName ? chunkName : moduleName );
	Lua::RegisterModuleLoader( L, moduleName, &ChunkPreload, 2 );
}

void
LuaContext::ResetRegistrations()
{
	GetRegistrations().Reset();
}

// ----------------------------------------------------------------------------
// Creation and lookups
// ----------------------------------------------------------------------------

LuaContext*
LuaContext::New( Rtt_Allocator* allocator, MPlatform& platform, Runtime* runtime )
{
	// The record with the engine's slots after it (LuaStateSlots), freed by Delete.
	LuaStateSlots* slots = static_cast< LuaStateSlots* >( malloc( sizeof( LuaStateSlots ) ) );
	if ( ! slots ) { return nullptr; }
	LuaStateRecord* record = &slots->record;
	record->allocator = allocator;
	record->platform = &platform;
	record->runtime = runtime;
	record->context = nullptr;
	slots->mainThread = nullptr;
	slots->criticalSection = runtime ? static_cast< const MCriticalSection* >( runtime ) : nullptr;
	slots->globalContext = nullptr;
	slots->moduleKindsMade = false;
	slots->callingThread = nullptr;

	lua_State* L = lua_newstate( &Lua::Alloc, record );
	if ( ! L )
	{
		free( slots );
		return nullptr;
	}
	lua_atpanic( L, &Lua::Panic );
	slots->mainThread = L;

	// Kept in the registry too, for native code that looks there; the engine reads the record.
	lua_pushlightuserdata( L, L );
	lua_setfield( L, LUA_REGISTRYINDEX, Lua::kLumoraThreadKey );

	LuaContext* context = new LuaContext( L, WeakReference::Create() );
	if ( ! record->context ) { record->context = context; }

	lua_pushlightuserdata( L, const_cast< MCriticalSection* >( slots->criticalSection ) );
	lua_setfield( L, LUA_REGISTRYINDEX, Lua::kCriticalSectionKey );

	return context;
}

namespace
{

int
CallFinalizers( lua_State* L )
{
	luaC_callGCTM( L );
	return 0;
}

// The registry key of the weak table in which the base library's newproxy keeps every
// metatable it made (its first upvalue), saved when the libraries open: the game may replace
// the global newproxy.
char kProxyMetatablesKey;

// Removes a __gc that is a Lua function from the table at the top of the stack (raw
// accesses: no metamethod of the game's runs).
void
DropLuaFinalizer( lua_State* L )
{
	lua_pushliteral( L, "__gc" );
	lua_rawget( L, -2 );
	bool isLua = lua_isfunction( L, -1 ) && ! lua_iscfunction( L, -1 );
	lua_pop( L, 1 );
	if ( isLua )
	{
		lua_pushliteral( L, "__gc" );
		lua_pushnil( L );
		lua_rawset( L, -3 );
	}
}

// Past the last round no game finalizer runs: the __gc that are Lua functions are removed
// from the metatables a game can give one (those newproxy made, and the named metatables in
// the registry, e.g. the io library's). Lua looks a userdata's __gc up when it finalizes it,
// so the userdata already separated lose theirs too; the engine's C finalizers stay.
int
DropGameFinalizers( lua_State* L )
{
	lua_pushlightuserdata( L, &kProxyMetatablesKey );
	lua_rawget( L, LUA_REGISTRYINDEX );
	lua_pushvalue( L, LUA_REGISTRYINDEX );
	for ( int t = lua_gettop( L ) - 1; t <= lua_gettop( L ); t++ )
	{
		if ( ! lua_istable( L, t ) ) { continue; }
		lua_pushnil( L );
		while ( lua_next( L, t ) )
		{
			// newproxy's table maps metatable -> true; the registry maps name -> metatable.
			if ( lua_istable( L, -2 ) ) { lua_pushvalue( L, -2 ); DropLuaFinalizer( L ); lua_pop( L, 1 ); }
			if ( lua_istable( L, -1 ) ) { DropLuaFinalizer( L ); }
			lua_pop( L, 1 );
		}
	}
	return 0;
}

// lua_close finalizes only the userdata that exist when it starts: what a finalizer makes
// then (a display object, a texture, a request, a library a late require opens) would never
// be finalized, and its engine object never freed. So the state is finalized in rounds
// first, each round the userdata the previous round's finalizers made, while everything
// the game can reach still lives; lua_close then finds nothing left. Finalizers that keep
// making finalized objects are cut off after a bound: the game's finalizers are dropped
// then (Lua turns hooks off while a finalizer runs, so a hook could not refuse them), and
// further rounds run only the engine's C finalizers, which free what the last game
// finalizers made (a display object's proxy among them). A second bound stops those too.
void
FinalizeEverything( lua_State* L )
{
	const int kMaxRounds = 64;
	for ( int round = 0; round < 2 * kMaxRounds && luaC_separateudata( L, 1 ) > 0; round++ )
	{
		if ( kMaxRounds == round ) { lua_cpcall( L, &DropGameFinalizers, nullptr ); lua_settop( L, 0 ); }
		// A finalizer's error ends only that call, as in lua_close; the others still run.
		while ( 0 != lua_cpcall( L, &CallFinalizers, nullptr ) ) { lua_settop( L, 0 ); }
		lua_settop( L, 0 );
	}
}

} // namespace

void
LuaContext::Delete( LuaContext* context )
{
	if ( ! context ) { return; }
	LuaStateRecord* record = GetRecord( context->fL );
	FinalizeEverything( context->fL );
	lua_close( context->fL );
	context->fL = nullptr;
	context->fReference.Invalidate();
	delete context;
	free( record );
}

LuaContext::LuaContext( lua_State* L, const WeakReference& reference )
:	fL( L ),
	fReference( reference ),
	fHandle( reference, L ),
	fReserved( 0 )
{
}

LuaContext::~LuaContext()
{
	fHandle.Reset();
}

LuaStateRecord*
LuaContext::GetRecord( lua_State* L )
{
	if ( ! L ) { return nullptr; }
	void* ud = nullptr;
	lua_Alloc f = lua_getallocf( L, &ud );
	// States made elsewhere (plain luaL_newstate) have no record.
	return ( f == &Lua::Alloc ) ? static_cast< LuaStateRecord* >( ud ) : nullptr;
}

Runtime*
LuaContext::GetRuntime( lua_State* L )
{
	LuaStateRecord* record = GetRecord( L );
	return record ? record->runtime : nullptr;
}

Rtt_Allocator*
LuaContext::GetAllocator( lua_State* L )
{
	LuaStateRecord* record = GetRecord( L );
	return record ? record->allocator : nullptr;
}

MPlatform*
LuaContext::GetPlatform( lua_State* L )
{
	LuaStateRecord* record = GetRecord( L );
	return record ? record->platform : nullptr;
}

LuaContext*
LuaContext::GetContext( lua_State* L )
{
	LuaStateRecord* record = GetRecord( L );
	return record ? record->context : nullptr;
}

// ----------------------------------------------------------------------------
// Initialisation
// ----------------------------------------------------------------------------

void
LuaContext::InitializeLuaPath( lua_State* L, const MPlatform& platform )
{
	String resourceDir, systemResourceDir, pluginsDir;
	platform.PathForFile( nullptr, MPlatform::kResourceDir, MPlatform::kDefaultPathFlags, resourceDir );
	platform.PathForFile( nullptr, MPlatform::kSystemResourceDir, MPlatform::kDefaultPathFlags, systemResourceDir );
	platform.PathForFile( nullptr, MPlatform::kPluginsDir, MPlatform::kDefaultPathFlags, pluginsDir );

	// A directory the platform does not have contributes no pattern (an empty directory
	// would otherwise search the file-system root). The native path never searches the
	// current directory.
	std::string path, cpath;
	// The system resource directory is searched for modules apart only when it is another
	// directory.
	const bool sameDirectory = ! resourceDir.IsEmpty() && ! systemResourceDir.IsEmpty()
		&& 0 == strcmp( resourceDir.GetString(), systemResourceDir.GetString() );
	for ( const String* dir : { &resourceDir, &systemResourceDir } )
	{
		if ( dir->IsEmpty() || ( sameDirectory && dir == &systemResourceDir ) ) { continue; }
		path += std::string( dir->GetString() ) + "/?.lua;";
	}
	if ( ! systemResourceDir.IsEmpty() )
	{
		cpath = std::string( systemResourceDir.GetString() ) + "/?.so;";
	}
	if ( ! pluginsDir.IsEmpty() )
	{
		path = std::string( pluginsDir.GetString() ) + "/?.lua;" + path;
		cpath = std::string( pluginsDir.GetString() ) + "/?.so;" + cpath;
	}

	// Set in the package library (opened by now) rather than through the process's
	// environment, which other threads read.
	lua_getglobal( L, "package" );
	if ( lua_istable( L, -1 ) )
	{
		lua_pushlstring( L, path.data(), path.size() );
		lua_setfield( L, -2, "path" );
		lua_pushlstring( L, cpath.data(), cpath.size() );
		lua_setfield( L, -2, "cpath" );
	}
	lua_pop( L, 1 );
}

namespace
{
void ConfineFileSystemLibrary( lua_State* L );
} // namespace

void
LuaContext::Initialize( MPlatform& platform, Runtime* runtime )
{
	lua_State* L = fL;

	lua_atpanic( L, &Lua::Panic );

	lua_gc( L, LUA_GCSTOP, 0 );
	OpenBaseLibraries();
	if ( runtime ) { OpenEngineLibraries( *runtime ); }
	lua_gc( L, LUA_GCRESTART, 0 );

	if ( ! runtime ) { return; }

	if ( runtime->GetDelegate() )
	{
		runtime->GetDelegate()->DidInitLuaLibraries( *runtime );
	}
	ConfineFileSystemLibrary( L ); // lfs is preloaded by the delegate

	RunStartupChunk();
	SetRuntimeStage();
}

void
LuaContext::OpenLibraries()
{
	lua_gc( fL, LUA_GCSTOP, 0 );
	OpenBaseLibraries();
	Runtime* runtime = GetRuntime( fL );
	if ( runtime ) { OpenEngineLibraries( *runtime ); }
	lua_gc( fL, LUA_GCRESTART, 0 );
}

namespace
{

// os.tmpname: makes a new, empty file in the game's temporary folder (the sandbox's tmp,
// like a device's) and answers its name. Lua's own one names a file in the system's /tmp,
// outside the game's reach.
int
TemporaryName( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	String dir;
	if ( runtime ) { runtime->Platform().PathForFile( nullptr, MPlatform::kTmpDir, MPlatform::kDefaultPathFlags, dir ); }
	if ( dir.IsEmpty() ) { return luaL_error( L, "unable to generate a unique filename: the game has no temporary folder" ); }
	std::string name = std::string( dir.GetString() ) + "/lua_XXXXXX";
	int fd = mkstemp( &name[0] );
	if ( fd < 0 ) { return luaL_error( L, "unable to generate a unique filename" ); }
	close( fd );
	lua_pushlstring( L, name.data(), name.size() );
	return 1;
}

// io.tmpfile: a file opened for update in the game's temporary folder, its name removed at
// once (the file goes when it is closed). Opened through the io library's own io.open
// (upvalue 1), so that it is an ordinary file handle.
int
TemporaryFile( lua_State* L )
{
	lua_settop( L, 0 );
	TemporaryName( L );
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	lua_pushvalue( L, 1 );
	lua_pushliteral( L, "w+b" );
	lua_call( L, 2, 2 );
	unlink( lua_tostring( L, 1 ) );
	return 2;
}

// The folder of the game's own of the kind, "" when it has none.
std::string
GameFolder( lua_State* L, MPlatform::Directory kind )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	String dir;
	if ( runtime ) { runtime->Platform().PathForFile( nullptr, kind, MPlatform::kDefaultPathFlags, dir ); }
	return dir.IsEmpty() ? std::string() : std::string( dir.GetString() );
}

// os.getenv: the variables that name the user's folders answer the game's own, as on a
// device, where an application's home is its sandbox: HOME the sandbox (the folder holding
// Documents), XDG_CACHE_HOME its caches folder (Library/Caches, which holds
// system.CachesDirectory); the user's other base folders are not set (their defaults lie in
// that home). A base folder the runtime set inside the sandbox (the web engine's) is
// answered as it is. The variables that name the user (USER, LOGNAME) or the user's runtime
// folder (XDG_RUNTIME_DIR, with the user's id in it) are not set either. The libraries keep
// the user's values, which find the user's fonts and sound settings. Other variables come
// from the standard one (upvalue 1).
int
GameEnvironmentVariable( lua_State* L )
{
	const char* name = luaL_checkstring( L, 1 );
	static const char* const kUserFolders[] = { "HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" };
	static const char* const kUserNames[] = { "USER", "LOGNAME", "XDG_RUNTIME_DIR" };
	bool userFolder = false;
	for ( const char* folder : kUserFolders ) { userFolder = userFolder || 0 == strcmp( name, folder ); }
	for ( const char* user : kUserNames )
	{
		if ( 0 == strcmp( name, user ) )
		{
			lua_pushnil( L );
			return 1;
		}
	}
	if ( ! userFolder )
	{
		lua_pushvalue( L, lua_upvalueindex( 1 ) );
		lua_insert( L, 1 );
		lua_call( L, lua_gettop( L ) - 1, 1 );
		return 1;
	}
	std::string sandbox = GameFolder( L, MPlatform::kDocumentsDir );
	sandbox.resize( std::min( sandbox.size(), sandbox.find_last_of( '/' ) ) );
	const char* value = getenv( name );
	std::string answer;
	if ( 0 == strcmp( name, "HOME" ) ) { answer = sandbox; }
	else if ( value && ! sandbox.empty() && 0 == strncmp( value, ( sandbox + "/" ).c_str(), sandbox.size() + 1 ) ) { answer = value; }
	else if ( 0 == strcmp( name, "XDG_CACHE_HOME" ) && ! sandbox.empty() ) { answer = sandbox + "/Library/Caches"; }
	if ( answer.empty() ) { lua_pushnil( L ); }
	else { lua_pushlstring( L, answer.data(), answer.size() ); }
	return 1;
}

// Whether the path, resolved (symbolic links followed), lies in the game's sandbox: the
// folder that holds its Documents folder.
bool
IsInsideSandbox( lua_State* L, const char* path )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	String documents;
	if ( runtime ) { runtime->Platform().PathForFile( nullptr, MPlatform::kDocumentsDir, MPlatform::kDefaultPathFlags, documents ); }
	if ( documents.IsEmpty() ) { return false; }
	std::string root( documents.GetString() );
	size_t slash = root.find_last_of( '/' );
	if ( slash == std::string::npos || 0 == slash ) { return false; }
	root.resize( slash );
	char* resolvedRoot = realpath( root.c_str(), nullptr );
	char* resolved = realpath( path, nullptr );
	// A path that does not (yet) exist is judged by its nearest existing folder: the kernel
	// stops at the first missing name (before any ".." after it), so nothing beyond that
	// folder can be reached through it.
	std::string ancestor( path );
	while ( ! resolved && ENOENT == errno && ! ancestor.empty() )
	{
		size_t cut = ancestor.find_last_of( '/' );
		if ( std::string::npos == cut ) { ancestor = "."; }
		else { ancestor.resize( 0 == cut ? 1 : cut ); }
		resolved = realpath( ancestor.c_str(), nullptr );
		if ( "." == ancestor || "/" == ancestor ) { break; }
	}
	bool inside = false;
	if ( resolvedRoot && resolved )
	{
		size_t n = strlen( resolvedRoot );
		inside = 0 == strncmp( resolved, resolvedRoot, n ) && ( '/' == resolved[n] || '\0' == resolved[n] );
	}
	free( resolvedRoot );
	free( resolved );
	return inside;
}

// lfs.touch, confined: time stamps are changed only inside the sandbox (the kernel's
// confinement guards files' contents and names, not their time stamps). Outside it answers
// nil and "Permission denied" as lfs does for a refused change; inside, lfs answers (a
// missing file: "No such file or directory"). Upvalue 1: lfs's own touch.
int
ConfinedTouch( lua_State* L )
{
	const char* path = luaL_checkstring( L, 1 );
	if ( ! IsInsideSandbox( L, path ) )
	{
		lua_pushnil( L );
		lua_pushstring( L, strerror( EACCES ) );
		lua_pushinteger( L, EACCES );
		return 3;
	}
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	lua_insert( L, 1 );
	lua_call( L, lua_gettop( L ) - 1, LUA_MULTRET );
	return lua_gettop( L );
}

// The loader of lfs, wrapped: the module it answers gets the confined touch. Upvalue 1:
// the loader it wraps.
int
LoadConfinedFileSystem( lua_State* L )
{
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	lua_insert( L, 1 );
	lua_call( L, lua_gettop( L ) - 1, 1 );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "touch" );
		if ( lua_isfunction( L, -1 ) && ! lua_iscfunction( L, -1 ) ) { lua_pop( L, 1 ); return 1; }
		if ( lua_isfunction( L, -1 ) )
		{
			lua_pushcclosure( L, &ConfinedTouch, 1 );
			lua_setfield( L, -2, "touch" );
		}
		else
		{
			lua_pop( L, 1 );
		}
	}
	return 1;
}

// Wraps the preloaded lfs loader (when there is one) in LoadConfinedFileSystem.
void
ConfineFileSystemLibrary( lua_State* L )
{
	lua_getglobal( L, "package" );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "preload" );
		if ( lua_istable( L, -1 ) )
		{
			lua_getfield( L, -1, "lfs" );
			if ( lua_isfunction( L, -1 ) )
			{
				lua_pushcclosure( L, &LoadConfinedFileSystem, 1 );
				lua_setfield( L, -2, "lfs" );
			}
			else
			{
				lua_pop( L, 1 );
			}
		}
		lua_pop( L, 1 );
	}
	lua_pop( L, 1 );
}

// Replaces the standard library's functions that reach outside the game: processes are
// never started (os.execute, io.popen are removed), temporary files are made in the game's
// own temporary folder, and the user's folders are the game's own (os.getenv).
void
ConfineStandardLibrary( lua_State* L )
{
	lua_getglobal( L, "os" );
	if ( lua_istable( L, -1 ) )
	{
		lua_pushnil( L );
		lua_setfield( L, -2, "execute" );
		lua_pushcfunction( L, &TemporaryName );
		lua_setfield( L, -2, "tmpname" );
		lua_getfield( L, -1, "getenv" );
		lua_pushcclosure( L, &GameEnvironmentVariable, 1 );
		lua_setfield( L, -2, "getenv" );
	}
	lua_pop( L, 1 );

	lua_getglobal( L, "io" );
	if ( lua_istable( L, -1 ) )
	{
		lua_pushnil( L );
		lua_setfield( L, -2, "popen" );
		lua_getfield( L, -1, "open" );
		lua_pushcclosure( L, &TemporaryFile, 1 );
		lua_setfield( L, -2, "tmpfile" );
	}
	lua_pop( L, 1 );
}

} // namespace

void
LuaContext::OpenBaseLibraries()
{
	lua_State* L = fL;
	luaL_openlibs( L );
	lua_getglobal( L, "newproxy" );
	if ( lua_iscfunction( L, -1 ) && lua_getupvalue( L, -1, 1 ) )
	{
		lua_pushlightuserdata( L, &kProxyMetatablesKey );
		lua_insert( L, -2 );
		lua_rawset( L, LUA_REGISTRYINDEX );
	}
	lua_pop( L, 1 );
	if ( const MPlatform* platform = GetPlatform( L ) ) { InitializeLuaPath( L, *platform ); }
	Lua::RefuseBinaryChunks( L );
	LuaLibGuards::GuardBaseLibrary( L );

	ConfineStandardLibrary( L );
	LuaLibGuards::GuardIoLibrary( L );
	LuaLibRandom::Install( L );

	// Native code comes only from the executable and the bundle's plug-ins directory,
	// through the plug-in loader: Lua's own C searchers and package.loadlib would load a
	// shared object from any path a game names (and one built against another Lua would
	// bring a second Lua into the process).
	lua_getglobal( L, "package" );
	if ( lua_istable( L, -1 ) )
	{
		lua_pushnil( L );
		lua_setfield( L, -2, "loadlib" );
		lua_getfield( L, -1, "loaders" );
		if ( lua_istable( L, -1 ) && 4 == lua_objlen( L, -1 ) )
		{
			lua_pushnil( L );
			lua_rawseti( L, -2, 4 ); // the all-in-one C searcher
			lua_pushnil( L );
			lua_rawseti( L, -2, 3 ); // the C searcher
		}
		lua_pop( L, 1 );
	}
	lua_pop( L, 1 );

	lua_pushcfunction( L, &LuaBaseLibrary::Open );
	lua_pushstring( L, LuaBaseLibrary::kName );
	lua_call( L, 1, 0 );

	// The pop-up provider class that native.showPopup falls back to, and the base class of
	// the game-centre provider (a game brings its own gameNetwork table, not this class).
	LumoraLibraryProviderDefine( L, "native.popup" );
	LumoraLibraryProviderDefine( L, "gameNetwork" );

	Registrations& r = GetRegistrations();
	for ( BaseLibraryHook hook : r.baseHooks ) { hook( L ); }

	for ( const PreloadEntry& e : r.preloads )
	{
		if ( e.opener )
		{
			// C++ exceptions of the module's functions become Lua errors naming them.
			lua_getglobal( L, "package" );
			lua_getfield( L, -1, "preload" );
			Lua::PushCatchingOpener( L, e.opener, e.name.c_str() );
			lua_setfield( L, -2, e.name.c_str() );
			lua_pop( L, 2 );
		}
		else
		{
			PreloadChunk( L, e.name.c_str(), e.loader, e.chunkName.c_str() );
		}
	}
}

void
LuaContext::OpenEngineLibraries( Runtime& runtime )
{
	Registrations& r = GetRegistrations();
	for ( int i = 0; i < kNumEngineLibraries; i++ )
	{
		if ( r.engineLibraries[i] )
		{
			r.engineLibraries[i]( fL, runtime );
		}
	}
}

void
LuaContext::RunStartupChunk()
{
	Registrations& r = GetRegistrations();
	if ( ! r.startupLoader ) { return; }

	lua_State* L = fL;
	int top = lua_gettop( L );
	int status = r.startupLoader( L, r.startupChunk.c_str() );
	if ( 0 == status )
	{
		lua_pushcfunction( L, Lua::GetTracebackErrorFunction() );
		lua_pushcclosure( L, &CallListener, 1 );
		status = DoCall( L, 1, 0 );
	}
	// A runtime error was reported by the traceback handler during the call; the other
	// failures (load errors, memory) are reported here.
	if ( 0 != status && LUA_ERRRUN != status && ! lua_isnil( L, -1 ) )
	{
		Lua::TracebackHandler( L, Lua::StatusName( status ), false );
	}
	lua_settop( L, top );
}

void
LuaContext::SetRuntimeStage()
{
	Runtime* runtime = GetRuntime( fL );
	MRuntimeDisplay* display = runtime ? runtime->GetDisplay() : nullptr;
	if ( ! display ) { return; }

	Lua::PushRuntime( fL );
	if ( lua_istable( fL, -1 ) && display->PushStage( fL ) )
	{
		lua_setfield( fL, -2, "_stage" );
	}
	lua_pop( fL, 1 );
}

void
LuaContext::DisableParser( lua_State* L )
{
	static const char* kNames[] = { "dofile", "load", "loadfile" };
	for ( const char* name : kNames )
	{
		lua_pushstring( L, name );
		lua_pushcclosure( L, &ParserNotLoaded, 1 );
		lua_setglobal( L, name );
	}
}

// ----------------------------------------------------------------------------
// Calls
// ----------------------------------------------------------------------------

int
LuaContext::DoCall( lua_State* L, int narg, int nresults )
{
	if ( ! Lua::HasCallFrame( L, narg ) )
	{
		return Lua::RefuseCall( L, narg );
	}

	int base = lua_gettop( L ) - narg;
	lua_pushcfunction( L, Lua::GetTracebackErrorFunction() );
	lua_insert( L, base );
	int status = lua_pcall( L, narg, nresults, base );
	lua_remove( L, base );

	if ( 0 != status )
	{
		lua_gc( L, LUA_GCCOLLECT, 0 );
	}
	return status;
}

int
LuaContext::DoBuffer( lua_CFunction loader, lua_CFunction pusher )
{
	lua_State* L = fL;
	int status = loader( L );
	if ( 0 != status )
	{
		return status; // unreported; the message stays on the stack
	}

	int narg = pusher ? pusher( L ) : 0;
	status = DoCall( L, narg, 0 );
	if ( 0 != status )
	{
		// The error value is on the top. A runtime error was reported once already, by
		// the traceback handler during the call.
		int top = lua_gettop( L );
		if ( LUA_ERRRUN != status && ! lua_isnil( L, -1 ) )
		{
			Lua::TracebackHandler( L, Lua::StatusName( status ), false );
		}
		lua_settop( L, top - 1 );
	}
	return status;
}

int
LuaContext::DoFile( const char* path, int narg, bool clearResults )
{
	lua_State* L = fL;
	if ( narg < 0 ) { narg = 0; }
	if ( narg > lua_gettop( L ) ) { narg = lua_gettop( L ); }

	int status = path ? Lua::LoadSourceFile( L, path ) : LUA_ERRFILE;
	if ( ! path ) { lua_pushstring( L, "cannot open a file without a path" ); }
	if ( 0 == status )
	{
		lua_insert( L, -( narg + 1 ) );
		status = DoCall( L, narg, clearResults ? 0 : LUA_MULTRET );
		if ( 0 == status ) { return status; }
	}
	else
	{
		// The arguments were not consumed by a call: drop them below the message.
		for ( int i = 0; i < narg; i++ ) { lua_remove( L, -2 ); }
	}

	int top = lua_gettop( L );
	if ( LUA_ERRRUN != status && ! lua_isnil( L, -1 ) )
	{
		Lua::TracebackHandler( L, Lua::StatusName( status ), false );
	}
	lua_settop( L, top - 1 );
	return status;
}

void
LuaContext::CollectGarbage()
{
	lua_gc( fL, LUA_GCCOLLECT, 0 );
}

} // namespace Rtt
