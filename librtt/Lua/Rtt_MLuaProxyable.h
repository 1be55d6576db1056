// The object side of a Lua proxy: an engine object (a display object, a native widget) that
// Lua reaches through a LuaProxy table. The object makes its proxy when Lua first needs
// it, answers it afterwards, and forgets it when the proxy tells it so.
#ifndef _Rtt_MLuaProxyable_H__
#define _Rtt_MLuaProxyable_H__

struct lua_State;

namespace Rtt
{

class LuaProxy;

class MLuaProxyable
{
	public:
		// Makes the object's proxy (and its Lua table) in L.
		virtual void InitProxy( lua_State* L ) = 0;

		// The proxy, or null when none was made or it was released.
		virtual LuaProxy* GetProxy() const = 0;

		// Forget the proxy: it is being destroyed or invalidated.
		virtual void ReleaseProxy() = 0;

	protected:
		virtual ~MLuaProxyable() {}
};

} // namespace Rtt

#endif // _Rtt_MLuaProxyable_H__
