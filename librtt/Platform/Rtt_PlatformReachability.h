// A watch on whether one host or address can be reached: the Lua side (state, listener,
// address), the seven status queries a platform answers (the base answers false) and the
// "networkStatus" event the listener gets.
#ifndef _Rtt_PlatformReachability_H__
#define _Rtt_PlatformReachability_H__

#include "Lua/Rtt_LumoraLua.h"

#include <string>

struct lua_State;

namespace Rtt
{

class PlatformReachability
{
	public:
		static const char kReachabilityListenerEvent[];

	public:
		// type is accepted and not kept.
		PlatformReachability( lua_State* L, int type, const char* address );
		// Forgets the listener without releasing it (the owner detaches it first).
		virtual ~PlatformReachability();

		PlatformReachability( const PlatformReachability& ) = delete;
		PlatformReachability& operator=( const PlatformReachability& ) = delete;

	public:
		virtual bool IsValid() const;
		virtual bool IsReachable() const;
		virtual bool IsConnectionRequired() const;
		virtual bool IsConnectionOnDemand() const;
		virtual bool IsInteractionRequired() const;
		virtual bool IsReachableViaCellular() const;
		virtual bool IsReachableViaWiFi() const;
		// Sends the present status to the listener, when one is held.
		virtual void InvokeCallback() const;

	public:
		// Releases the reference held, then keeps ref (null: none) of state L.
		void SetListener( lua_State* L, LumoraLuaRef ref );
		const std::string& GetAddress() const { return fAddress; }
		lua_State* GetLuaState() const { return fL; }

	private:
		lua_State* fL;
		LumoraLuaRef fListener;
		std::string fAddress;
};

} // namespace Rtt

#endif // _Rtt_PlatformReachability_H__
