// The engine library of userdata proxies: the proxy metatable, and the adapters of the
// paint, path and texture kinds handed to the engine objects that choose them by kind.
#ifndef _Rtt_LuaUserdataLibrary_H__
#define _Rtt_LuaUserdataLibrary_H__

struct lua_State;

namespace Rtt
{

class Runtime;

class LuaUserdataLibrary
{
	public:
		// Registers the adapters of every kind (idempotent).
		static void RegisterAdapters();

		// The engine-library opener: the adapters, then the metatable in L.
		static void Open( lua_State* L, Runtime& runtime );
};

} // namespace Rtt

#endif // _Rtt_LuaUserdataLibrary_H__
