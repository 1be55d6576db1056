// The engine base library "lumorabaselib": the print that the game's Lua code uses. The
// start-up chunk makes lumorabaselib.print the global print. It writes each call as one
// entry to the system log.
#ifndef _Rtt_LuaBaseLibrary_H__
#define _Rtt_LuaBaseLibrary_H__

struct lua_State;

namespace Rtt
{

class LuaBaseLibrary
{
	public:
		static const char kName[]; // "lumorabaselib"

		// Registers the global table lumorabaselib (a lua_CFunction called with its name).
		static int Open( lua_State* L );

		// tostring of every argument, joined with tabs, as one system-log entry.
		static int Print( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaBaseLibrary_H__
