// The store library: in-app purchases through the platform's store provider. The global
// table "store" (init, loadProducts, purchase, finishTransaction, restore; availableStores,
// target) with the metatable LuaLibStore, whose __index answers isActive, canMakePurchases
// and canLoadProducts; transactions reach Lua as "store.transaction" userdata.
#ifndef _Rtt_LuaLibStore_H__
#define _Rtt_LuaLibStore_H__

struct lua_State;

namespace Rtt
{

class PlatformStoreProvider;

class LuaLibStore
{
	public:
		static const char kName[]; // "store"
		static const char kMetatableName[]; // "LuaLibStore"

	public:
		// The opener of package.preload "store": answers the library table.
		static int Open( lua_State* L );

		// The platform's store provider for the runtime of L (null when none).
		static PlatformStoreProvider* GetProvider( lua_State* L );
};

} // namespace Rtt

#endif // _Rtt_LuaLibStore_H__
