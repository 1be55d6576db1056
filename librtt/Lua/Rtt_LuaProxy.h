// The Lua face of an engine object: a plain Lua table {_proxy = userdata, _class = class
// table} whose metatable (Runtime._proxy, set by the start-up chunk) routes reads to
// system.__proxyindex and writes to system.__proxynewindex. Reads and writes go to the
// object's property table (LuaProxyVTable), then an optional extension table; reads the
// tables do not answer fall through to the class table, writes they do not handle are
// stored raw in the proxy table.
//
// The 8-byte userdata under _proxy (metatable "Proxy") owns the LuaProxy: its collection
// deletes it. The object keeps a registry reference to the table while it lives and
// invalidates the table when it is destroyed.
#ifndef _Rtt_LuaProxy_H__
#define _Rtt_LuaProxy_H__

#include <lua.hpp>

namespace Rtt
{

class LuaProxyVTable;
class MEvent;
class MLuaProxyable;
class Runtime;

class LuaProxy
{
	public:
		static const char kProxyMetatableName[]; // "Proxy"

		// The "Proxy" metatable (__gc = Finalize).
		static void InitializeMetatable( lua_State* L );

		// The proxy engine library: the "Proxy" and "ProxyConstant" metatables and the
		// functions __proxyindex, __proxynewindex and __proxyregister, added to the global
		// system table (made when missing, never replaced).
		static void OpenLibrary( lua_State* L, Runtime& runtime );
		static void OpenLibrary( lua_State* L );

		// A table whose raw _proxy field is a userdata.
		static bool IsProxy( lua_State* L, int index );

		// For a table, the proxy in its raw _proxy userdata (null when there is none); any
		// other value raises the Lua error of a '.' used in place of ':'.
		static LuaProxy* ToProxy( lua_State* L, int index );

		// ToProxy, then its object (null when detached).
		static MLuaProxyable* ToObject( lua_State* L, int index );

		// The proxy of a "Proxy" userdata (luaL_checkudata).
		static LuaProxy* CheckProxy( lua_State* L, int index );

		// The Lua functions of the system library.
		static int Index( lua_State* L );
		static int NewIndex( lua_State* L );
		static int Register( lua_State* L );

		// __gc of "Proxy".
		static int Finalize( lua_State* L );

	public:
		// Pushes the object's proxy table, making the proxy first when the object has none;
		// pushes nil for a null object or one that makes no proxy. Answers 1.
		static int PushObject( lua_State* L, MLuaProxyable* object );

		// Calls the Lua dispatchEvent of the object's proxy table with the event and one
		// result. Answers true when the call raised a Lua error (reported by the traceback
		// handler) or its result is true; false when there is nothing to call.
		static bool DispatchEventHandled( lua_State* L, MLuaProxyable& object, const MEvent& event );

	public:
		// Pushes the userdata, builds the table (CreateTable) and pops the userdata: the
		// stack is left as it was.
		LuaProxy( lua_State* L, MLuaProxyable& object, const LuaProxyVTable& vtable, const char* className );
		virtual ~LuaProxy();

		LuaProxy( const LuaProxy& ) = delete;
		LuaProxy& operator=( const LuaProxy& ) = delete;

	public:
		// With the proxy's userdata on the stack top: makes the table, takes its registry
		// reference when none is held, sets _proxy (the userdata), _class
		// (registry[className]) and the metatable Runtime._proxy. Leaves the stack as before.
		void CreateTable( lua_State* L, const char* className );

		// Pushes the table (nil when no reference is held); answers 1.
		int PushTable( lua_State* L ) const;

		// Takes a reference to the value on the stack top when none is held.
		void AcquireTableRef( lua_State* L );
		void ReleaseTableRef( lua_State* L );

		// Clears the referenced table's _proxy and _class and removes its metatable, so that
		// stale reads find nothing; then detaches the object, telling it ReleaseProxy.
		void Invalidate( lua_State* L );

		// Detaches the object, telling it ReleaseProxy.
		void ReleaseObject();

	public:
		MLuaProxyable* Object() const { return fObject; }
		const LuaProxyVTable& Delegate() const { return *fDelegate; }
		const LuaProxyVTable* GetExtensionDelegate() const { return fExtensionDelegate; }
		void SetExtensionDelegate( const LuaProxyVTable* extension ) { fExtensionDelegate = extension; }
		int GetTableRef() const { return fTableRef; }

	private:
		MLuaProxyable* fObject;
		const LuaProxyVTable* fDelegate;
		const LuaProxyVTable* fExtensionDelegate;
		int fTableRef;
};

} // namespace Rtt

#endif // _Rtt_LuaProxy_H__
