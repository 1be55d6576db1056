// A thread-safe answer to "is this Lua state still open?". The state's handle
// (LuaStateHandle) is a plain word for the main thread; code running on other threads (the
// audio kit's completion callbacks) asks a shared atomic flag instead. The flag is held by a
// userdata in the state's registry whose finalizer clears it, and lua_close finalizes every
// userdata, so the flag turns false when the state closes.
#ifndef _Rtt_LuaStateSentinel_H__
#define _Rtt_LuaStateSentinel_H__

#include <atomic>
#include <memory>

struct lua_State;

namespace Rtt
{

class LuaStateSentinel
{
	public:
		typedef std::shared_ptr< const std::atomic< bool > > Flag;

		// Main thread, with an open state: the state's flag, made on first use. Null L
		// gives a flag that reads false.
		static Flag Acquire( lua_State* L );

		// Any thread.
		static bool IsOpen( const Flag& flag ) { return flag && flag->load( std::memory_order_acquire ); }
};

} // namespace Rtt

#endif // _Rtt_LuaStateSentinel_H__
