// Lua values and the JSON that service simulations record, and the test-only control
// module "lumora.services" (registered only when the run asks for it):
//
//   local services = require "lumora.services"
//   services.post( "store", "approve", { productIdentifier = "a" } ) -- as a "service" script
//   services.post( "store", { event = "approve", productIdentifier = "a" } ) -- line, at the next turn
//   local copy = services.state( "store" ) -- a copy of what the simulation recorded (nil: no such service)
//   services.reset( "store" )              -- forgets its state; true when the service exists
#ifndef _Rtt_HostServiceLua_H__
#define _Rtt_HostServiceLua_H__

#include <nlohmann/json.hpp>

#include <string>

struct lua_State;

namespace Rtt
{

class HostServices;

class HostServiceLua
{
	public:
		using Json = nlohmann::json;

		static const char kModuleName[]; // "lumora.services"

	public:
		// Pushes the value: objects as tables with string keys, arrays as sequences, null as
		// nil (left out of tables).
		static void PushJson( lua_State* L, const Json& value );
		// The Lua value at index as JSON: a table whose keys are 1..n is an array, any other
		// table an object (number keys become their text); functions, userdata and threads
		// are left out. False with the problem for a table nested too deep or met twice.
		static bool ToJson( lua_State* L, int index, Json& result, std::string& problem );

		// Makes require "lumora.services" answer the control module of the process's
		// registry.
		static void RegisterControlModule();
		static int OpenControlModule( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_HostServiceLua_H__
