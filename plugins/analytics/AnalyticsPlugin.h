// The "plugin.googleAnalytics.v2" Lua module: init, logEvent and logScreenName hand events
// to the host's simulated analytics service. A name is the text of a string or number
// argument ("%g" for numbers); an event or screen name of any other type is reported with
// a warning and the event dropped.
#ifndef _AnalyticsPlugin_H__
#define _AnalyticsPlugin_H__

#include "Lua/Rtt_LumoraLua.h"

namespace Lumora
{

class googleAnalytics
{
	public:
		typedef googleAnalytics Self;

	public:
		// The module opener: pushes the module table.
		static int Open( lua_State* L );
		// The library userdata's finaliser.
		static int Finalizer( lua_State* L );

	public:
		static int init( lua_State* L );
		static int logEvent( lua_State* L );
		static int logScreenName( lua_State* L );

	public:
		// Stores the runtime context when none is held; answers whether it stored it.
		bool Initialize( void* context );
		// The record held by the running function's first upvalue.
		static Self* ToLibrary( lua_State* L );

	private:
		googleAnalytics() = default;

	private:
		void* fContext = nullptr;
};

} // namespace Lumora

LUMORA_API int luaopen_plugin_googleAnalytics_v2( lua_State* L );

#endif // _AnalyticsPlugin_H__
