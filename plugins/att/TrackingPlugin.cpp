#include "TrackingPlugin.h"

#include "TrackingService.h"

#include "Lua/Rtt_LumoraLibrary.h"
#include "input/Rtt_HostMainQueue.h"

#include <cstring>
#include <memory>
#include <new>

namespace Lumora
{
namespace Tracking
{

namespace
{

const char kWatchKey[] = "plugin.att.watch";
const char kWatchMetatable[] = "plugin.att.Watch";

// Lives as long as the main Lua state: its userdata's finaliser (run when the state
// closes) clears it, so an answer queued for a closed state is dropped untouched.
struct StateWatch
{
	std::shared_ptr< bool > alive;
};

int
WatchFinalizer( lua_State* L )
{
	StateWatch* watch = static_cast< StateWatch* >( lua_touserdata( L, 1 ) );
	if ( watch )
	{
		*watch->alive = false;
		watch->~StateWatch();
	}
	return 0;
}

// The main state's watch, made on first use.
std::weak_ptr< bool >
WatchOf( lua_State* L )
{
	lua_getfield( L, LUA_REGISTRYINDEX, kWatchKey );
	StateWatch* watch = static_cast< StateWatch* >( lua_touserdata( L, -1 ) );
	lua_pop( L, 1 );
	if ( watch ) { return watch->alive; }

	void* memory = lua_newuserdata( L, sizeof( StateWatch ) );
	watch = new ( memory ) StateWatch{ std::make_shared< bool >( true ) };
	LumoraLuaNewGCMetatable( L, kWatchMetatable, &WatchFinalizer );
	lua_setmetatable( L, -2 );
	lua_setfield( L, LUA_REGISTRYINDEX, kWatchKey );
	return watch->alive;
}

// The state that answers are delivered on: the main state, also when the request came
// from a coroutine that may have ended by then.
lua_State*
MainState( lua_State* L )
{
	lua_State* main = LumoraLuaGetLumoraThread( L );
	return main ? main : L;
}

// One request's listener, from the call until its single event is delivered. Dropping an
// answer that never ran (the queue cleared when the run ends) frees the reference's record
// without touching Lua.
struct Answer
{
	lua_State* L = nullptr;
	std::weak_ptr< bool > alive;
	LumoraLuaRef listener = nullptr;
	int status = -1;

	~Answer() { LumoraLuaDeleteRef( nullptr, listener ); }

	// Sends the "att" event to the listener with a protected call on the main state; an
	// error in the listener is reported as unhandled and goes no further.
	void Deliver()
	{
		std::shared_ptr< bool > live = alive.lock();
		if ( ! listener || ! live || ! *live ) { return; }
		if ( lua_checkstack( L, 4 ) )
		{
			lua_pushcfunction( L, &Dispatch );
			lua_pushlightuserdata( L, this );
			LumoraLuaDoCall( L, 1, 0 );
		}
		LumoraLuaDeleteRef( L, listener );
		listener = nullptr;
	}

	static int Dispatch( lua_State* L )
	{
		Answer* answer = static_cast< Answer* >( lua_touserdata( L, 1 ) );
		LumoraLuaNewEvent( L, "att" );
		lua_pushstring( L, StatusName( answer->status ) );
		lua_setfield( L, -2, "status" );
		LumoraLuaDispatchEvent( L, answer->listener, 0 );
		return 0;
	}
};

void
QueueDelivery( const std::shared_ptr< Answer >& answer, int status )
{
	answer->status = status;
	Rtt::HostMainQueue::Main().Add( [answer]() { answer->Deliver(); } );
}

int
request( lua_State* L )
{
	std::shared_ptr< Answer > answer;
	if ( LumoraLuaIsListener( L, 1, "att" ) )
	{
		answer = std::make_shared< Answer >();
		answer->L = MainState( L );
		answer->alive = WatchOf( answer->L );
		answer->listener = LumoraLuaNewRef( L, 1 );
	}

	Service& service = Service::Shared();
	if ( service.IsAvailable() )
	{
		// The service answers later; the answer is then queued for the main thread's turn.
		service.RequestAuthorization( [answer]( int status )
		{
			if ( answer ) { QueueDelivery( answer, status ); }
		} );
	}
	else if ( answer )
	{
		QueueDelivery( answer, -1 );
	}
	return 0;
}

int
getAdId( lua_State* L )
{
	std::string identifier = Service::Shared().GetAdvertisingIdentifier();
	lua_pushlstring( L, identifier.data(), identifier.size() );
	return 1;
}

// The library's extension: "status" reads the current status; other keys have no value
// here.
int
StatusLookup( lua_State* L )
{
	int type = lua_type( L, 2 );
	if ( LUA_TSTRING != type && LUA_TNUMBER != type ) { return 0; }
	lua_pushvalue( L, 2 );
	const char* key = lua_tostring( L, -1 );
	bool isStatus = key && 0 == strcmp( key, "status" );
	lua_pop( L, 1 );
	if ( ! isStatus ) { return 0; }
	Service& service = Service::Shared();
	lua_pushstring( L, StatusName( service.IsAvailable() ? service.GetStatus() : -1 ) );
	return 1;
}

} // namespace

const char*
StatusName( int status )
{
	switch ( status )
	{
		case kNotDetermined: return "notDetermined";
		case kRestricted: return "restricted";
		case kDenied: return "denied";
		case kAuthorized: return "authorized";
		default: return "unavailable";
	}
}

} // namespace Tracking
} // namespace Lumora

// Found by the plug-in loader's search of the executable for require "plugin.att".
LUMORA_API int
luaopen_plugin_att( lua_State* L )
{
	static const luaL_Reg kFunctions[] =
	{
		{ "request", &Lumora::Tracking::request },
		{ "getAdId", &Lumora::Tracking::getAdId },
		{ nullptr, nullptr }
	};
	if ( ! LumoraLibraryNew( L, "plugin.att", "com.quorvex", 1, 1, kFunctions, nullptr ) ) { return 0; }
	lua_pushcfunction( L, &Lumora::Tracking::StatusLookup );
	LumoraLibrarySetExtension( L, -2 );
	return 1;
}
