// Checks in front of the library functions from the system's packages (Lua's own base
// library and the C modules linked with it) that those lack, so that no argument a game
// passes reaches them in a form they handle by crashing:
// - unpack refuses ranges of more values than a Lua stack holds;
// - io, lfs, lpeg, LuaSocket: their objects are known by their own metatables, not by the registry's
//   entry of that name (which a game may edit), and the methods of directory and lock
//   objects check their self (the library's own read it unchecked);
// - the debug library shows no environment of C functions or userdata: native code keeps
//   its state there (as in their upvalues, which Lua's debug library does not show);
// - lpeg: numbers that stand for patterns (a count of characters, a repetition count)
//   must be integers within +/- kMaxPatternCount, and a repetition may not make a pattern
//   of more than 2^24 nodes; anything else raises an error.
#ifndef _Rtt_LuaLibGuards_H__
#define _Rtt_LuaLibGuards_H__

struct lua_State;
typedef int ( *lua_CFunction )( lua_State* L );

namespace Rtt
{

class LuaLibGuards
{
	public:
		// The largest count lpeg is given (characters of lpeg.P(n), repetitions of p^n).
		static const int kMaxPatternCount = 1 << 20;

		// Replaces the global unpack by its checked form, and debug.setmetatable by one that
		// leaves the metatables of userdata as they are.
		static void GuardBaseLibrary( lua_State* L );
		// Guards the io library's functions and its files' methods (after every change to
		// the io table).
		static void GuardIoLibrary( lua_State* L );

		// lfs, guarded; its link makes no symbolic link that leads up or out of the folder
		// it is made in (a target starting with '/' or holding a ".." part): a link the game
		// makes in its sandbox leads only to what lies beneath, whoever follows it.
		static int OpenLfs( lua_State* L );
		// Runs LuaSocket's core opener (with the arguments on the stack) and guards what
		// it made; answers its module table.
		static int OpenSocketCore( lua_State* L, lua_CFunction opener );
		static int OpenLpeg( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaLibGuards_H__
