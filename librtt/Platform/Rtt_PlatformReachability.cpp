/*
 * Holds the neutral half of a reachability watch: the Lua state, the listener and the address, and
 * the building of the event. InvokeCallback asks the virtual status queries at the moment of the
 * call, so a platform that overrides only those still gets its own answers into the event.
 */
#include "Platform/Rtt_PlatformReachability.h"

extern "C"
{
#include "lua.h"
}

namespace Rtt
{

const char PlatformReachability::kReachabilityListenerEvent[] = "networkStatus";

PlatformReachability::PlatformReachability( lua_State* L, int, const char* address )
:	fL( L ),
	fListener( nullptr ),
	fAddress( address ? address : "" )
{
}

PlatformReachability::~PlatformReachability() = default;

bool PlatformReachability::IsValid() const { return false; }
bool PlatformReachability::IsReachable() const { return false; }
bool PlatformReachability::IsConnectionRequired() const { return false; }
bool PlatformReachability::IsConnectionOnDemand() const { return false; }
bool PlatformReachability::IsInteractionRequired() const { return false; }
bool PlatformReachability::IsReachableViaCellular() const { return false; }
bool PlatformReachability::IsReachableViaWiFi() const { return false; }

void
PlatformReachability::InvokeCallback() const
{
	if ( ! fListener || ! fL ) { return; }
	LumoraLuaNewEvent( fL, kReachabilityListenerEvent );
	// Each pushed value puts the event table at index -2, and lua_setfield pops the value, leaving
	// the table on top for the dispatch.
	lua_pushstring( fL, fAddress.c_str() );
	lua_setfield( fL, -2, "address" );
	// IsValid is the one query that does not become a field.
	const struct { const char* name; bool value; } fields[] =
	{
		{ "isReachable", IsReachable() },
		{ "isConnectionRequired", IsConnectionRequired() },
		{ "isConnectionOnDemand", IsConnectionOnDemand() },
		{ "isInteractionRequired", IsInteractionRequired() },
		{ "isReachableViaCellular", IsReachableViaCellular() },
		{ "isReachableViaWiFi", IsReachableViaWiFi() },
	};
	for ( const auto& f : fields )
	{
		lua_pushboolean( fL, f.value );
		lua_setfield( fL, -2, f.name );
	}
	LumoraLuaDispatchEvent( fL, fListener, 0 );
}

void
PlatformReachability::SetListener( lua_State* L, LumoraLuaRef ref )
{
	// The old reference is deleted through the state passed in, not through fL.
	if ( fListener ) { LumoraLuaDeleteRef( L, fListener ); }
	fListener = ref;
}

} // namespace Rtt
