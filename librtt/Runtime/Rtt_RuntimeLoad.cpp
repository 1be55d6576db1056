// The start-up half of the Runtime: loading the application (Lua state, resource archive,
// config.lu, content settings, the main chunk's task) and the plug-in settings reader.
#include "Runtime/Rtt_Runtime.h"

#include "Archive/Rtt_Archive.h"
#include "Log/Rtt_Log.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_LoadMainTask.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_MRuntimeAudioPlayer.h"
#include "Runtime/Rtt_MRuntimeDelegate.h"
#include "Runtime/Rtt_RuntimeGuard.h"
#include "Runtime/Rtt_Scheduler.h"

#include <lua.hpp>

#include <cstring>
#include <optional>
#include <string>

extern "C" int luaopen_lpeg( lua_State* L );

namespace Rtt
{

namespace
{

const char kArchiveName[] = "resource.lumora-archive";
const char kBuildSettings[] = "build.settings";

void
DeleteArchive( Archive* archive )
{
	delete archive;
}

// Globals are read and written raw: a game may give _G a metatable whose metamethods raise,
// and these accesses run outside any protected call.
void
PushGlobal( lua_State* L, const char* name )
{
	lua_pushstring( L, name );
	lua_rawget( L, LUA_GLOBALSINDEX );
}

void
PushField( lua_State* L, int index, const char* key )
{
	index = Lua::Normalize( L, index );
	lua_pushstring( L, key );
	lua_rawget( L, index );
}

// Whether application.permissions grants advancedGraphics, either as a true field
// (permissions = { advancedGraphics = true }) or as an entry of its list
// (permissions = { "advancedGraphics" }). Raw reads: no game code runs.
bool
GrantsAdvancedGraphics( lua_State* L )
{
	const char kPermission[] = "advancedGraphics";
	int top = lua_gettop( L );
	bool granted = false;
	PushGlobal( L, "application" );
	if ( lua_istable( L, -1 ) )
	{
		PushField( L, -1, "permissions" );
		if ( lua_istable( L, -1 ) )
		{
			PushField( L, -1, kPermission );
			granted = lua_isboolean( L, -1 ) && lua_toboolean( L, -1 );
			lua_pop( L, 1 );
			int count = (int)lua_objlen( L, -1 );
			for ( int i = 1; i <= count && ! granted; i++ )
			{
				lua_rawgeti( L, -1, i );
				granted = LUA_TSTRING == lua_type( L, -1 ) && 0 == strcmp( lua_tostring( L, -1 ), kPermission );
				lua_pop( L, 1 );
			}
		}
	}
	lua_settop( L, top );
	return granted;
}

bool
HasEntry( const Archive& archive, const char* name )
{
	for ( size_t i = 0; i < archive.GetEntryCount(); i++ )
	{
		if ( 0 == strcmp( archive.GetEntryName( i ), name ) ) { return true; }
	}
	return false;
}

const char*
MessageAt( lua_State* L, int index )
{
	const char* s = lua_tostring( L, index );
	return s ? s : "(error object is not a string)";
}

// The delegate's look at the configuration, run protected (lua_cpcall): a configuration
// whose tables raise on reads must not end the process.
struct ConfigVisit
{
	const MRuntimeDelegate* delegate;
	Runtime* runtime;
};

int
VisitConfig( lua_State* L )
{
	ConfigVisit* visit = static_cast< ConfigVisit* >( lua_touserdata( L, 1 ) );
	lua_settop( L, 0 );
	visit->delegate->DidRunConfig( *visit->runtime, L );
	return 0;
}

// The largest content width or height a configuration may ask for; beyond it (or below 1)
// the size is refused and the defaults stand.
const double kMaxContentSize = 16384.0;

// Removes width and height from the content table at index when either is not a number
// within 1..kMaxContentSize, with one warning.
void
RefuseInsaneContentSize( lua_State* L, int index )
{
	index = Lua::Normalize( L, index );
	bool sane = true;
	for ( const char* key : { "width", "height" } )
	{
		PushField( L, index, key );
		if ( ! lua_isnil( L, -1 ) )
		{
			const double v = lua_tonumber( L, -1 );
			sane = sane && lua_isnumber( L, -1 ) && v >= 1.0 && v <= kMaxContentSize;
		}
		lua_pop( L, 1 );
	}
	if ( sane ) { return; }
	Rtt_Log( "WARNING: config.lua: content width and height must be numbers from 1 to %d; the default size is used\n",
		(int)kMaxContentSize );
	for ( const char* key : { "width", "height" } )
	{
		lua_pushstring( L, key );
		lua_pushnil( L );
		lua_rawset( L, index );
	}
}

} // namespace

// ----------------------------------------------------------------------------

int
Runtime::LoadApplication( U32 launchFlags, U32 orientation )
{
	LoadParameters parameters;
	parameters.launchFlags = launchFlags;
	parameters.orientation = orientation;
	return LoadApplication( parameters );
}

int
Runtime::LoadApplication( const LoadParameters& parameters )
{
	String archivePath( fAllocator );
	fPlatform.PathForFile( kArchiveName, MPlatform::kSystemResourceDir, MPlatform::kDefaultPathFlags, archivePath );

	if ( ! fVMContext ) { return 1; }
	fVMContext->Initialize( fPlatform, this );
	lua_State* L = fVMContext->L();

	if ( ! IsProperty( kIsLuaParserAvailable ) )
	{
		fVMContext->DisableParser();
	}

	if ( ! IsProperty( kIsUsingPlainFiles ) )
	{
		if ( archivePath.IsEmpty() ) { return 1; }
		Archive* archive = new Archive( archivePath.GetString() );
		SetArchive( archive, &DeleteArchive );
		// Archive modules shadow every other loader, the embedded preloads included.
		Archive::InsertModuleLoader( L, archive );
	}

	int top = lua_gettop( L );
	fContentSettings.Reset();
	if ( LoadConfig( L ) )
	{
		if ( fDelegate ) { fDelegate->DidLoadConfig( *this, L ); }
		ReadContentSettings( L );
	}
	else
	{
		lua_settop( L, top );
		lua_newtable( L );
	}
	int contentIndex = lua_gettop( L );

	if ( parameters.contentWidth > 0 && parameters.contentHeight > 0 )
	{
		lua_pushliteral( L, "width" );
		lua_pushinteger( L, parameters.contentWidth );
		lua_rawset( L, contentIndex );
		lua_pushliteral( L, "height" );
		lua_pushinteger( L, parameters.contentHeight );
		lua_rawset( L, contentIndex );
	}

	// Ended before the application counts as loaded.
	std::optional< RuntimeGuard > guard( std::in_place, *this );

	fContentSettings.ReadDisplayKeys( L, contentIndex );
	fContentSettings.orientation = parameters.orientation;
	if ( fDisplay )
	{
		fDisplay->SetRestrictedGraphics( ! GrantsAdvancedGraphics( L ) );
		fDisplay->Initialize( L, contentIndex, parameters.orientation, fBackendName, fBackendParameter );
	}
	if ( fDelegate ) { fDelegate->DidInitDisplay( *this, L ); }

	// The start-up chunk's launch report; a failure is reported by the call.
	PushGlobal( L, "sendLaunchAnalytics" );
	if ( 0 == Lua::DoCall( L, 0, 1 ) )
	{
		if ( LUA_TSTRING == lua_type( L, -1 ) )
		{
			fLaunchReport.Set( lua_tostring( L, -1 ) );
		}
		lua_pop( L, 1 );
	}
	lua_settop( L, top );

	// The configuration exists only while it is read.
	lua_pushliteral( L, "application" );
	lua_pushnil( L );
	lua_rawset( L, LUA_GLOBALSINDEX );

	RuntimeAudioPlayerFactory audioFactory = GetAudioPlayerFactory();
	if ( ! ( parameters.launchFlags & LoadParameters::kLaunchWithoutAudio ) && audioFactory && ! fAudioPlayer )
	{
		fAudioPlayer = audioFactory( *this );
	}

	SetFlags( kIsDebuggerConnected, 0 != ( parameters.launchFlags & LoadParameters::kLaunchWithDebugger ) );

	int result = 1;
	if ( fDelegate )
	{
		if ( fDelegate->ShouldLoadMain( *this ) )
		{
			fScheduler->Append( new LoadMainTask );
			result = 0;
		}
		else
		{
			result = 2;
		}
	}

	guard.reset();

	if ( 0 == result ) { SetFlags( kIsApplicationLoaded, true ); }
	return result;
}

int
Runtime::RunGameChunk( lua_State* L, const char* entryName, const char* fileName, int narg, bool required )
{
	if ( narg < 0 ) { narg = 0; }
	if ( narg > lua_gettop( L ) ) { narg = lua_gettop( L ); }
	int base = lua_gettop( L ) - narg;

	if ( IsProperty( kIsUsingPlainFiles ) )
	{
		String path( fAllocator );
		U32 flags = required ? MPlatform::kDefaultPathFlags : MPlatform::kTestFileExists;
		fPlatform.PathForFile( fileName, MPlatform::kResourceDir, flags, path );
		if ( path.IsEmpty() )
		{
			if ( required ) { Rtt_Log( "ERROR: Could not load '%s': the resource directory is unknown\n", fileName ); }
			lua_settop( L, base );
			return Archive::kStatusFailed;
		}
		// DoFile reports its failures and leaves nothing on the stack.
		int status = fVMContext->DoFile( path.GetString(), narg, true );
		lua_settop( L, base );
		return status;
	}

	if ( ! fArchive )
	{
		Rtt_Log( "ERROR: Could not load '%s': no resource archive is open\n", entryName );
		lua_settop( L, base );
		return Archive::kStatusFailed;
	}

	int status = fArchive->DoResource( L, entryName, narg, &LuaContext::DoCall );
	if ( 0 != status && LUA_ERRRUN != status )
	{
		// Runtime errors were reported by the traceback handler during the call.
		if ( required || HasEntry( *fArchive, entryName ) || fArchive->IsCorrupted() || ! fArchive->IsMapped() )
		{
			// A load failure leaves its message above the arguments; an archive file that
			// could not be mapped leaves nothing.
			const char* message = "the resource archive could not be read";
			if ( fArchive->IsMapped() )
			{
				message = ( lua_gettop( L ) > base + narg && lua_isstring( L, -1 ) ) ? lua_tostring( L, -1 ) : "unknown error";
			}
			Rtt_Log( "ERROR: Could not load '%s': %s\n", entryName, message );
		}
	}
	lua_settop( L, base );
	return status;
}

bool
Runtime::LoadConfig( lua_State* L )
{
	int top = lua_gettop( L );
	// config.lu is optional: only a present one that fails is reported.
	int status = RunGameChunk( L, "config.lu", "config.lua", 0, false );
	if ( 0 != status )
	{
		lua_settop( L, top );
		return false;
	}

	if ( fDelegate )
	{
		ConfigVisit visit = { fDelegate, this };
		if ( 0 != lua_cpcall( L, &VisitConfig, &visit ) )
		{
			Rtt_Log( "WARNING: config.lua: the application table could not be read (%s); the defaults are used\n",
				MessageAt( L, -1 ) );
			lua_settop( L, top );
			return false;
		}
	}

	PushGlobal( L, "application" );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_settop( L, top );
		return false;
	}

	PushField( L, -1, "showRuntimeErrors" );
	SetFlags( kShowRuntimeErrorsSet, ! lua_isnil( L, -1 ) );
	if ( lua_isboolean( L, -1 ) && lua_toboolean( L, -1 ) )
	{
		SetFlags( kShowRuntimeErrors, true );
	}
	lua_pop( L, 1 );

	PushField( L, -1, "content" );
	if ( lua_istable( L, -1 ) )
	{
		lua_remove( L, -2 );
		RefuseInsaneContentSize( L, -1 );
		return true;
	}
	lua_settop( L, top );
	return false;
}

void
Runtime::ReadContentSettings( lua_State* L )
{
	fContentSettings.ReadRuntimeKeys( L, -1 );
	if ( 60 == fContentSettings.fps ) { SetFPS( 60 ); }
	if ( fContentSettings.exitOnError ) { SetFlags( kIsLuaExitOnErrorEnabled, true ); }
}

// ----------------------------------------------------------------------------
// Plug-in settings
// ----------------------------------------------------------------------------

namespace
{

// The private state's set-up, run protected: lpeg, dkjson and json as preloads, and the
// global jsonEncode = require( "json" ).encode.
int
PreparePluginSettingsState( lua_State* L )
{
	Lua::RegisterModuleLoader( L, "lpeg", &luaopen_lpeg );
	LuaContext::PreloadChunk( L, "dkjson", &LuaContext::LoadEmbeddedChunk, "dkjson" );
	LuaContext::PreloadChunk( L, "json", &LuaContext::LoadEmbeddedChunk, "json" );
	lua_getglobal( L, "require" );
	lua_pushliteral( L, "json" );
	lua_call( L, 1, 1 );
	lua_getfield( L, -1, "encode" );
	lua_setglobal( L, "jsonEncode" );
	return 0;
}

// Copies one supported plug-in entry (key at -2, table at -1 of the private state P) as a
// row into the table on the top of the main state M. Answers whether a row was added.
bool
AddPluginRow( lua_State* P, lua_State* M, int count )
{
	const char* name = lua_tostring( P, -2 );
	int entry = lua_gettop( P );

	PushGlobal( P, "jsonEncode" );
	lua_pushvalue( P, entry );
	if ( 0 != lua_pcall( P, 1, 1, 0 ) || LUA_TSTRING != lua_type( P, -1 ) )
	{
		Rtt_Log( "ERROR: Could not encode plugin entry '%s' in %s file: %s\n", name, kBuildSettings,
			lua_isstring( P, -1 ) ? lua_tostring( P, -1 ) : "the encoder did not answer a string" );
		lua_settop( P, entry );
		return false;
	}
	std::string json = lua_tostring( P, -1 );
	lua_settop( P, entry );

	// Supported unless supportedPlatforms is a table without this platform's key set to true.
	bool supported = true;
	PushField( P, entry, "supportedPlatforms" );
	if ( lua_istable( P, -1 ) )
	{
		PushField( P, -1, "not-used" );
		supported = lua_isboolean( P, -1 ) && lua_toboolean( P, -1 );
		lua_pop( P, 1 );
	}
	lua_pop( P, 1 );
	if ( ! supported ) { return false; }

	std::string publisherId;
	bool hasPublisherId = false;
	PushField( P, entry, "publisherId" );
	int type = lua_type( P, -1 );
	if ( LUA_TSTRING == type || LUA_TNUMBER == type )
	{
		publisherId = lua_tostring( P, -1 );
		hasPublisherId = true;
	}
	lua_pop( P, 1 );

	lua_newtable( M );
	lua_pushstring( M, name );
	lua_setfield( M, -2, "pluginName" );
	if ( hasPublisherId )
	{
		lua_pushstring( M, publisherId.c_str() );
		lua_setfield( M, -2, "publisherId" );
	}
	lua_pushboolean( M, 1 );
	lua_setfield( M, -2, "isSupportedOnThisPlatform" );
	lua_pushlstring( M, json.data(), json.size() );
	lua_setfield( M, -2, "json" );
	lua_rawseti( M, -2, count + 1 );
	return true;
}

} // namespace

void
Runtime::LoadPluginSettings( const char* owner )
{
	fSettingsOwner.Set( owner );
	lua_State* M = VMState();
	if ( ! M ) { return; }

	if ( LUA_NOREF != fPluginSettingsRef )
	{
		luaL_unref( M, LUA_REGISTRYINDEX, fPluginSettingsRef );
	}
	SetPluginSettings( LUA_NOREF, 0 );

	String path( fAllocator );
	fPlatform.PathForFile( kBuildSettings, MPlatform::kResourceDir, MPlatform::kTestFileExists, path );
	if ( path.IsEmpty() ) { return; }

	lua_State* P = luaL_newstate();
	if ( ! P ) { return; }
	lua_atpanic( P, &Lua::Panic );
	luaL_openlibs( P );
	Lua::RefuseBinaryChunks( P );

	int status = lua_cpcall( P, &PreparePluginSettingsState, nullptr );
	if ( 0 != status )
	{
		Rtt_Log( "ERROR: Could not prepare the reader of %s: %s\n", kBuildSettings, MessageAt( P, -1 ) );
		lua_close( P );
		return;
	}

	status = Lua::LoadSourceFile( P, path.GetString() );
	if ( 0 == status ) { status = lua_pcall( P, 0, 0, 0 ); }
	if ( 0 != status )
	{
		Rtt_Log( "ERROR: Could not read %s: %s\n", kBuildSettings, MessageAt( P, -1 ) );
		lua_close( P );
		return;
	}

	PushGlobal( P, "settings" );
	if ( lua_istable( P, -1 ) )
	{
		PushField( P, -1, "plugins" );
		if ( lua_istable( P, -1 ) )
		{
			int plugins = lua_gettop( P );
			int mainTop = lua_gettop( M );
			lua_newtable( M );
			int count = 0;
			lua_pushnil( P );
			while ( lua_next( P, plugins ) )
			{
				if ( LUA_TSTRING != lua_type( P, -2 ) )
				{
					Rtt_Log( "ERROR: Skipping invalid plugin entry in %s file\n", kBuildSettings );
				}
				else if ( ! lua_istable( P, -1 ) )
				{
					Rtt_Log( "ERROR: Plugin entry '%s' must be a table in %s file\n", lua_tostring( P, -2 ), kBuildSettings );
				}
				else if ( AddPluginRow( P, M, count ) )
				{
					++count;
				}
				lua_pop( P, 1 );
			}
			int ref = luaL_ref( M, LUA_REGISTRYINDEX );
			SetPluginSettings( ref, count );
			lua_settop( M, mainTop );
		}
	}
	lua_close( P );
}

int
Runtime::PushPluginSettings( lua_State* L ) const
{
	if ( LUA_NOREF != fPluginSettingsRef )
	{
		lua_rawgeti( L, LUA_REGISTRYINDEX, fPluginSettingsRef );
	}
	else
	{
		lua_pushnil( L );
	}
	return 1;
}

} // namespace Rtt
