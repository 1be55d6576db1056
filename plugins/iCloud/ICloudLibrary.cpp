/*
 * Builds the plugin.iCloud Lua module and implements its key-value functions, identity token and
 * change listener. Open assembles one function table, replaces what the configuration or the
 * simulator rules out, and binds a userdata holding a Library pointer to the functions as their
 * upvalue, through which FromUpvalue leads them to the simulation. Values cross as tagged JSON:
 * TagDictionary turns Lua tables into it, PushTagged turns it back. Events travel the other way
 * through the service's main-queue delivery, guarded by the shared fAlive flag, which the
 * finalizer clears before it frees the library.
 */
#include "ICloudLibrary.h"

#include "ICloudInternal.h"

#include "Lua/Rtt_Lua.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Lumora
{
namespace ICloud
{

const char kLibraryMetatable[] = "plugin.iCloud.library";

// ----------------------------------------------------------------------------
// The library object

Library*
Library::FromUpvalue( lua_State* L )
{
	Library** slot = static_cast< Library** >( Rtt::Lua::ToKind( L, lua_upvalueindex( 1 ), kLibraryMetatable ) );
	// luaL_error does not return, so the dereference below runs only while the slot still holds a
	// library; Finalizer empties the slot.
	if ( ! slot || ! *slot ) { luaL_error( L, "plugin.iCloud is no longer available" ); }
	return *slot;
}

CloudSimulation&
Library::Sim()
{
	return Service().Simulation();
}

int
Library::Finalizer( lua_State* L )
{
	// Another kind's userdata given this metatable is left alone.
	Library** slot = static_cast< Library** >( Rtt::Lua::FinalizedKind( L, kLibraryMetatable ) );
	// The slot is emptied first, so a module function called after collection gets the Lua error
	// of FromUpvalue instead of a freed pointer. The flag turns false before the delete because
	// queued deliveries keep the raw library pointer and test the flag before they use it.
	if ( Library* library = slot ? *slot : nullptr )
	{
		*slot = nullptr;
		LumoraLuaDeleteRef( L, library->fKvsListener );
		library->fKvsListener = nullptr;
		// The simulation's observer holds only a weak link to the library: it goes quiet now.
		*library->fAlive = false;
		delete library;
	}
	return 0;
}

void
Library::Warn( lua_State* L, const char* format, ... )
{
	// A longer message is cut to 511 characters plus the terminator.
	char text[512];
	va_list args;
	va_start( args, format );
	vsnprintf( text, sizeof( text ), format, args );
	va_end( args );
	// The finished text goes in as an argument, not as the format, so a percent sign in it is not
	// read as a conversion.
	LumoraLuaWarning( L, "%s", text );
}

// Sends an event to a listener on the main thread at a later turn; push makes the event
// table. The reference is released once the event is sent (or never can be).
void
Library::Send( const std::shared_ptr< Listener >& listener, std::function< void( lua_State* L ) > push )
{
	SendEvent( Service(), fAlive, listener, std::move( push ) );
}

void
SendEvent( CloudService& service, std::weak_ptr< bool > alive, const std::shared_ptr< Listener >& listener,
	std::function< void( lua_State* L ) > push )
{
	if ( ! listener || ! listener->ref ) { return; }
	service.Services().Deliver( [listener, push, alive]( lua_State* L )
	{
		// Tested at the delivery turn: the library may have been collected, or the reference used
		// up by an earlier event, since this was queued.
		std::shared_ptr< bool > live = alive.lock();
		if ( ! live || ! *live || ! listener->ref ) { return; }
		LumoraLuaRef ref = listener->ref;
		// A one-shot listener gives up its reference before push runs, so a second delivery stops
		// at the check above and the Listener destructor finds no reference left to release.
		if ( ! listener->keep ) { listener->ref = nullptr; }
		// The reference goes also when the listener raises an error.
		struct Release
		{
			lua_State* L;
			LumoraLuaRef ref;
			~Release() { LumoraLuaDeleteRef( L, ref ); }
		} release{ L, listener->keep ? nullptr : ref };
		push( L );
		LumoraLuaDispatchEvent( L, ref, 0 );
	} );
}

Listener::~Listener()
{
	// Only when the event could not be sent: the registry entry goes with the state.
	LumoraLuaDeleteRef( nullptr, ref );
}

std::shared_ptr< Listener >
Library::NewListener( lua_State* L, int index, const char* eventName )
{
	if ( ! LumoraLuaIsListener( L, index, eventName ) ) { return nullptr; }
	auto listener = std::make_shared< Listener >();
	listener->ref = LumoraLuaNewRef( L, index );
	return listener;
}

// Leaves the event table on top of the stack, so callers add their fields at index -2. isError
// follows success, not hasError: Outcome::Failed() gives isError true with no code or text, while
// Error( 256, "x" ) gives all three. A success that carries an error object reports its code only.
void
PushEventHeader( lua_State* L, const char* name, const char* type, const Outcome& outcome )
{
	LumoraLuaNewEvent( L, name );
	lua_pushstring( L, type );
	lua_setfield( L, -2, "type" );
	lua_pushboolean( L, ! outcome.success );
	lua_setfield( L, -2, "isError" );
	if ( outcome.hasError )
	{
		lua_pushnumber( L, outcome.errorCode );
		lua_setfield( L, -2, "errorCode" );
		if ( ! outcome.success )
		{
			lua_pushlstring( L, outcome.error.data(), outcome.error.size() );
			lua_setfield( L, -2, "error" );
		}
	}
}

// ----------------------------------------------------------------------------
// Key-value store

namespace
{

// A Lua table as a tagged dictionary of its string keys: booleans, numbers, strings and
// nested tables (a table met again on the way down is left out, and so is what lies
// deeper than 32 levels).
Json
TagDictionary( lua_State* L, int index, std::vector< const void* >& path )
{
	// Made absolute because the key and value pushed below would shift a relative index such as
	// the -1 of the recursive call.
	index = LumoraLuaNormalize( L, index );
	const void* self = lua_topointer( L, index );
	// path holds just the tables open above this one, so a table used by two sibling fields is
	// copied twice and only a cycle is cut. With sizes 0 to 32 let through, the root and 32 levels
	// below it are kept. The null answer makes the caller leave the field out.
	if ( path.size() > 32 || std::find( path.begin(), path.end(), self ) != path.end() || ! lua_checkstack( L, 4 ) )
	{
		return Json();
	}
	path.push_back( self );
	Json out = Json::object();
	lua_pushnil( L );
	while ( lua_next( L, index ) )
	{
		// The type is tested rather than converted: lua_tostring on a number key would change it
		// in place and confuse lua_next. Number keys are skipped, so { 10, 20 } becomes an empty
		// dictionary.
		if ( LUA_TSTRING == lua_type( L, -2 ) )
		{
			size_t length = 0;
			const char* text = nullptr;
			Json tagged;
			switch ( lua_type( L, -1 ) )
			{
				case LUA_TBOOLEAN: tagged = Json::array( { "b", 0 != lua_toboolean( L, -1 ) } ); break;
				case LUA_TNUMBER: tagged = TagNumber( lua_tonumber( L, -1 ) ); break;
				case LUA_TSTRING: text = lua_tolstring( L, -1, &length ); tagged = TagString( std::string( text, length ) ); break;
				case LUA_TTABLE: tagged = TagDictionary( L, -1, path ); break;
				default: break;
			}
			if ( ! tagged.is_null() ) { out[lua_tostring( L, -2 )] = tagged; }
		}
		lua_pop( L, 1 );
	}
	path.pop_back();
	// For example, { a = 1, b = { c = true } } becomes ["o", {"a": ["n", 1], "b": ["o", {"c":
	// ["b", true]}]}].
	return Json::array( { "o", out } );
}

// Pushes a tagged value as the store answers it to Lua: data and dates give nothing
// (answers false); inside tables they are left out.
bool
PushTagged( lua_State* L, const Json& tagged )
{
	// Exactly one value is pushed when the answer is true and none when it is false; the callers'
	// stack handling relies on this.
	if ( ! tagged.is_array() || tagged.size() != 2 || ! tagged[0].is_string() ) { return false; }
	const std::string tag = tagged[0];
	const Json& v = tagged[1];
	lua_checkstack( L, 4 );
	if ( tag == "n" && v.is_number() ) { lua_pushnumber( L, v.get< double >() ); return true; }
	if ( tag == "b" && v.is_boolean() ) { lua_pushboolean( L, v.get< bool >() ); return true; }
	if ( tag == "s" && v.is_string() ) { const std::string& s = v.get_ref< const std::string& >(); lua_pushlstring( L, s.data(), s.size() ); return true; }
	if ( tag == "a" && v.is_array() )
	{
		lua_createtable( L, (int)v.size(), 0 );
		// n counts only the elements pushed, so the Lua list has no holes: a number, a data value
		// and a number arrive as items 1 and 2.
		int n = 0;
		for ( const Json& e : v ) { if ( PushTagged( L, e ) ) { lua_rawseti( L, -2, ++n ); } }
		return true;
	}
	if ( tag == "o" && v.is_object() )
	{
		lua_createtable( L, 0, (int)v.size() );
		for ( auto it = v.begin(); it != v.end(); ++it )
		{
			if ( PushTagged( L, it.value() ) ) { lua_setfield( L, -2, it.key().c_str() ); }
		}
		return true;
	}
	return false;
}

const char*
ReasonName( int reason )
{
	switch ( reason )
	{
		case 0: return "serverChange";
		case 1: return "initialSync";
		case 2: return "quotaViolation";
		case 3: return "accountChange";
		default: return "unknown";
	}
}

bool
CheckKey( lua_State* L, const char* function )
{
	// Numbers are refused too, as lua_isstring would not do, so the callers' lua_tostring( L, 1 )
	// always has a real string to read.
	if ( LUA_TSTRING == lua_type( L, 1 ) ) { return true; }
	Library::Warn( L, "iCloud.%s() - first parameter (key) must be a string", function );
	return false;
}

int
Set( lua_State* L )
{
	if ( ! CheckKey( L, "set" ) ) { return 0; }
	Json value;
	// A boolean or nil as the value itself ends in the warning and leaves the store untouched,
	// although booleans inside a table are kept.
	switch ( lua_type( L, 2 ) )
	{
		case LUA_TNUMBER: value = TagNumber( lua_tonumber( L, 2 ) ); break;
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* text = lua_tolstring( L, 2, &length );
			value = TagString( std::string( text, length ) );
			break;
		}
		case LUA_TTABLE:
		{
			std::vector< const void* > path;
			value = TagDictionary( L, 2, path );
			break;
		}
		default:
			Library::Warn( L, "iCloud.set() - second parameter (value) must be a number, a string or table with string field names" );
			return 0;
	}
	if ( ! value.is_null() ) { Library::FromUpvalue( L )->Sim().KvsSet( lua_tostring( L, 1 ), value ); }
	return 0;
}

int
Get( lua_State* L )
{
	if ( ! CheckKey( L, "get" ) ) { return 0; }
	Json value;
	// A missing key and a value Lua cannot receive both answer nil; PushTagged has pushed nothing
	// in the second case, so nil is the single result.
	if ( ! Library::FromUpvalue( L )->Sim().KvsGet( lua_tostring( L, 1 ), value ) || ! PushTagged( L, value ) ) { lua_pushnil( L ); }
	return 1;
}

int
Delete( lua_State* L )
{
	if ( ! CheckKey( L, "delete" ) ) { return 0; }
	Library::FromUpvalue( L )->Sim().KvsDelete( lua_tostring( L, 1 ) );
	return 0;
}

int
IdentityToken( lua_State* L )
{
	std::string token = Library::FromUpvalue( L )->Sim().GetIdentityToken();
	if ( token.empty() ) { lua_pushnil( L ); }
	else { lua_pushlstring( L, token.data(), token.size() ); }
	return 1;
}

int
Synchronize( lua_State* L )
{
	// What changed is on disk before the answer: false when it could not be written (it is
	// kept and tried again).
	Library* library = Library::FromUpvalue( L );
	// The write is attempted only when KvsSynchronize answers true.
	lua_pushboolean( L, library->Sim().KvsSynchronize() && library->Service().WriteStateNow() );
	return 1;
}

int
Table( lua_State* L )
{
	// Wrapping the whole store as one tagged dictionary lets PushTagged convert it, leaving out
	// data and date entries.
	if ( ! PushTagged( L, Json::array( { "o", Library::FromUpvalue( L )->Sim().KvsAll() } ) ) ) { lua_pushnil( L ); }
	return 1;
}

int
SetKVSListener( lua_State* L )
{
	Library* library = Library::FromUpvalue( L );
	LumoraLuaDeleteRef( L, library->fKvsListener );
	// An argument that is no listener clears the current one. The observer below is installed once
	// and reads this field at delivery, so later calls only swap the reference.
	library->fKvsListener = LumoraLuaIsListener( L, 1, "iCloudKVSEvent" ) ? LumoraLuaNewRef( L, 1 ) : nullptr;
	if ( library->fObserving ) { return 0; }
	library->fObserving = true;
	// A change reaches Lua through the main queue, whichever thread reported it.
	std::weak_ptr< bool > alive = library->fAlive;
	library->Sim().SetKvsObserver( [library, alive]( int reason, const std::vector< std::string >& keys, bool hasKeys )
	{
		// Checked here and again inside the delivery, because the library can be collected between
		// the report and the main-queue turn.
		std::shared_ptr< bool > open = alive.lock();
		if ( ! open || ! *open ) { return; }
		library->Service().Services().Deliver( [library, alive, reason, keys, hasKeys]( lua_State* L )
		{
			std::shared_ptr< bool > live = alive.lock();
			if ( ! live || ! *live || ! library->fKvsListener ) { return; }
			LumoraLuaNewEvent( L, "iCloudKVSEvent" );
			lua_pushstring( L, ReasonName( reason ) );
			lua_setfield( L, -2, "type" );
			// True for quotaViolation and accountChange, the two reasons reported as errors.
			lua_pushboolean( L, reason == 2 || reason == 3 );
			lua_setfield( L, -2, "isError" );
			// Without known keys the field stays absent, which a listener can tell from an empty
			// list.
			if ( hasKeys )
			{
				lua_createtable( L, (int)keys.size(), 0 );
				for ( size_t i = 0; i < keys.size(); i++ )
				{
					lua_pushlstring( L, keys[i].data(), keys[i].size() );
					lua_rawseti( L, -2, (int)i + 1 );
				}
				lua_setfield( L, -2, "keys" );
			}
			LumoraLuaDispatchEvent( L, library->fKvsListener, 0 );
		} );
	} );
	return 0;
}

int
ReturnNil( lua_State* L )
{
	lua_pushnil( L );
	return 1;
}

// Whether system.getInfo( "environment" ) answers "simulator".
bool
IsSimulator( lua_State* L )
{
	bool answer = false;
	const int top = lua_gettop( L );
	lua_getglobal( L, "system" );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "getInfo" );
		if ( lua_isfunction( L, -1 ) )
		{
			lua_pushstring( L, "environment" );
			if ( 0 == LumoraLuaDoCall( L, 1, 1 ) )
			{
				answer = LUA_TSTRING == lua_type( L, -1 ) && 0 == strcmp( lua_tostring( L, -1 ), "simulator" );
			}
		}
	}
	// Drops whatever the path taken left behind, including an error value from a failed call;
	// every such failure answers false.
	lua_settop( L, top );
	return answer;
}

} // namespace

int
Open( lua_State* L )
{
	std::vector< luaL_Reg > functions = {
		{ "setKVSListener", SetKVSListener },
		{ "set", Set },
		{ "get", Get },
		{ "delete", Delete },
		{ "identityToken", IdentityToken },
		{ "synchronize", Synchronize },
		{ "table", Table },
	};
	AddDocumentFunctions( functions );
	// Marks where the record functions begin, so that the loop below can disable them without
	// touching the others.
	const size_t firstRecord = functions.size();
	AddRecordFunctions( functions );

	// False when this Lua state already has the metatable, so the finalizer is set up once; the
	// table is pushed either way, hence the pop.
	if ( luaL_newmetatable( L, kLibraryMetatable ) )
	{
		lua_pushcfunction( L, Library::Finalizer );
		lua_setfield( L, -2, "__gc" );
		Rtt::Lua::GuardFinalizer( L, -1, kLibraryMetatable );
	}
	lua_pop( L, 1 );

	Library* library = new Library( L );
	const bool hasCloudKit = library->Service().HasCloudKit();
	if ( ! hasCloudKit )
	{
		// recordAccountStatus stays: it reports that records are not available.
		for ( size_t i = firstRecord; i < functions.size(); i++ )
		{
			// The names stay in the module, so a script's call answers nil instead of failing on a
			// missing function.
			if ( 0 != strcmp( functions[i].name, "recordAccountStatus" ) ) { functions[i].func = ReturnNil; }
		}
	}
	if ( IsSimulator( L ) )
	{
		for ( luaL_Reg& r : functions ) { r.func = ReturnNil; }
		LumoraLuaWarning( L, "iCloud plugin would not work in Lumora Simulator." );
	}
	if ( hasCloudKit ) { RegisterRecordMetatable( L ); }

	// The userdata holds only a pointer. It must stay on top of the stack for SetRecordLibrary and
	// then for luaL_openlib, which pops it as the upvalue shared by all functions.
	Library** slot = static_cast< Library** >( Rtt::Lua::NewUserdata( L, sizeof( Library* ), kLibraryMetatable ) );
	*slot = library;
	SetRecordLibrary( L );
	// luaL_openlib stops at this null entry. It is added last because the loops above would
	// otherwise compare its null name or give it a function.
	functions.push_back( { nullptr, nullptr } );
	luaL_openlib( L, "plugin.iCloud", functions.data(), 1 );
	return 1;
}

// The service is borrowed from the shared host services, so deleting the library does not delete
// it.
Library::Library( lua_State* L )
:	fKvsListener( nullptr ),
	fObserving( false ),
	fAlive( std::make_shared< bool >( true ) ),
	fService( &Rtt::HostServices::Shared().Get< CloudService >() )
{
	CollectDirectories( L );
}

} // namespace ICloud
} // namespace Lumora

// Found by the plug-in loader's search of the executable for require "plugin.iCloud".
LUMORA_API int
luaopen_plugin_iCloud( lua_State* L )
{
	return Lumora::ICloud::Open( L );
}
