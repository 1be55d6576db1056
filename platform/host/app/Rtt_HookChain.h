// The debug hooks of a game's Lua state. The engine keeps one hook of its own on every
// thread of the state, for its whole life: a check that runs at least every kCount
// instructions, which is how code that never gives the frame loop back is still stopped
// (EndingWatch). Hooks belong to each coroutine in Lua 5.1, and Lua copies a thread's hook
// into each thread it creates, so one hook set on the main thread before the game's code
// runs reaches every coroutine the game makes.
//
// The game's own hooks (debug.sethook) run beside it: the debug library's sethook and gethook
// are replaced by ones that keep the game's hook of each thread (function, mask and count) in
// a table of the registry, and the engine's hook calls it as the debug library's own hook
// would (same events, same arguments, a count kept exactly even above kCount). The game
// removing or replacing its hook leaves the engine's in place, and gethook answers what the
// game set: nil, "" and 0 when it set nothing.
#ifndef _Rtt_HookChain_H__
#define _Rtt_HookChain_H__

struct lua_State;
struct lua_Debug;

namespace Rtt
{

class HookChain
{
	public:
		// The most instructions between two runs of the check.
		static constexpr int kCount = 10000;

		// The check; it may end the process (main thread, inside the game's code). It also
		// runs at each of the game's own hook events and at each call of debug.sethook, so
		// that code that resets the instruction count at every turn cannot starve it.
		typedef void ( *Check )();

		// Sets the hook on L and the debug library's replacements (before the game's code
		// runs). The check is the process's: one game state at a time.
		static void Install( lua_State* L, Check check );

	private:
		static void Hook( lua_State* L, lua_Debug* ar );
		static int SetHook( lua_State* L );
		static int GetHook( lua_State* L );
		// Sets the hook on L1 for the game's mask and count (or for none).
		static void Apply( lua_State* L1, int mask, int count );
};

} // namespace Rtt

#endif // _Rtt_HookChain_H__
