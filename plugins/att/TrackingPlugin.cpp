#include "TrackingPlugin.h"

#include "TrackingSimulation.h"

#include "Lua/Rtt_LumoraLibrary.h"

#include <cstring>
#include <memory>

namespace Lumora
{
namespace Tracking
{

namespace
{

// One request's listener, from the call until its single "att" event is dispatched. An
// answer dropped without running (the run ended first) frees the reference's record
// without touching Lua.
struct Answer
{
	LumoraLuaRef listener = nullptr;

	~Answer() { LumoraLuaDeleteRef( nullptr, listener ); }

	// On the main state, in the services' protected call.
	void Dispatch( lua_State* L, int status )
	{
		LumoraLuaRef ref = listener;
		listener = nullptr;
		LumoraLuaNewEvent( L, "att" );
		lua_pushstring( L, StatusName( status ) );
		lua_setfield( L, -2, "status" );
		// The reference goes also when the listener raises (the error leaves through here).
		struct Release
		{
			lua_State* L;
			LumoraLuaRef ref;
			~Release() { LumoraLuaDeleteRef( L, ref ); }
		} release{ L, ref };
		LumoraLuaDispatchEvent( L, ref, 0 );
	}
};

// Queues the event for the main thread's next turn.
void
QueueDelivery( const std::shared_ptr< Answer >& answer, int status )
{
	Rtt::HostServices::Shared().Deliver( [answer, status]( lua_State* L ) { answer->Dispatch( L, status ); } );
}

int
request( lua_State* L )
{
	std::shared_ptr< Answer > answer;
	if ( LumoraLuaIsListener( L, 1, "att" ) )
	{
		answer = std::make_shared< Answer >();
		answer->listener = LumoraLuaNewRef( L, 1 );
	}

	Simulation& service = Simulation::Shared();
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
	std::string identifier = Simulation::Shared().GetAdvertisingIdentifier();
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
	Simulation& service = Simulation::Shared();
	lua_pushstring( L, StatusName( service.IsAvailable() ? service.GetStatus() : -1 ) );
	return 1;
}

} // namespace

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
