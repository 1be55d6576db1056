// The Lua face of an engine object that is not a display object (a paint, a shape's path,
// a texture): a stateless, process-wide object that reads and writes the keys of one
// object kind for the userdata proxy that stands for the object in Lua.
#ifndef _Rtt_MUserdataAdapter_H__
#define _Rtt_MUserdataAdapter_H__

struct lua_State;

namespace Rtt
{

class LuaUserdataProxy;
class PerfectKeyHash;

class MUserdataAdapter
{
	public:
		// Pushes the value of key; answers the number of values pushed, 0 when the key is
		// not one of the kind's.
		virtual int ValueForKey( const LuaUserdataProxy& proxy, lua_State* L, const char* key ) const = 0;

		// Assigns the value at valueIndex to key; true when the key was handled.
		virtual bool SetValueForKey( LuaUserdataProxy& proxy, lua_State* L, const char* key, int valueIndex ) const = 0;

		// The proxy is being cut loose from its object: the object forgets the proxy.
		virtual void WillFinalize( LuaUserdataProxy& proxy ) const = 0;

		// The kind's own keys (built once, kept for the life of the process).
		virtual const PerfectKeyHash& GetHash( lua_State* L ) const = 0;

	protected:
		// Adapters are singletons that are never deleted through this interface.
		~MUserdataAdapter() = default;
};

} // namespace Rtt

#endif // _Rtt_MUserdataAdapter_H__
