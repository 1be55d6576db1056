#include "TrackingPlugin.h"

#include "TrackingSimulation.h"

#include "Lua/Rtt_LumoraLibrary.h"

#include <cstring>

namespace Lumora
{
namespace Tracking
{

namespace
{

// Queues the "att" event for the listener (a registry reference; LUA_NOREF: none) at the
// main thread's next turn; the reference is released once the event is dispatched.
void
QueueDelivery( int listener, int status )
{
	Rtt::HostServices::Shared().DeliverEvent( listener, "att", [status]( lua_State* L )
	{
		lua_pushstring( L, StatusName( status ) );
		lua_setfield( L, -2, "status" );
	} );
}

int
request( lua_State* L )
{
	int listener = LumoraLuaIsListener( L, 1, "att" ) ? Rtt::HostServices::RefListener( L, 1 ) : LUA_NOREF;
	Simulation& service = Simulation::Shared();
	if ( service.IsAvailable() )
	{
		// The service answers later; the answer is then queued for the main thread's turn.
		service.RequestAuthorization( [listener]( int status ) { QueueDelivery( listener, status ); } );
	}
	else
	{
		QueueDelivery( listener, -1 );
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
