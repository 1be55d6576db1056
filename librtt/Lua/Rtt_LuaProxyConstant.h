// The Lua face of a property table without an object: a library constant that answers
// keys. Lua sees an 8-byte userdata (metatable "ProxyConstant") whose __index asks the
// table's ValueForKey against a null object, and whose collection deletes the constant.
#ifndef _Rtt_LuaProxyConstant_H__
#define _Rtt_LuaProxyConstant_H__

#include <lua.hpp>

namespace Rtt
{

class LuaProxyVTable;

class LuaProxyConstant
{
	public:
		static const char kMetatableName[]; // "ProxyConstant"

		// The "ProxyConstant" metatable {__index, __gc}.
		static void InitializeMetatable( lua_State* L );

		// The constant of a "ProxyConstant" userdata (luaL_checkudata).
		static LuaProxyConstant* Check( lua_State* L, int index );

		static int Index( lua_State* L );
		static int Finalize( lua_State* L );

	public:
		// Made with new: its userdata owns it once pushed.
		explicit LuaProxyConstant( const LuaProxyVTable& delegate );

		LuaProxyConstant( const LuaProxyConstant& ) = delete;
		LuaProxyConstant& operator=( const LuaProxyConstant& ) = delete;

	public:
		// Pushes the constant's userdata. The first push makes it (and hands the constant
		// to it); later pushes answer the same userdata while it lives, so the constant is
		// never owned twice.
		void Push( lua_State* L );

		const LuaProxyVTable& Delegate() const { return fDelegate; }

		// Only for a constant that was never pushed: a pushed one is its userdata's.
		~LuaProxyConstant();

	private:
		const LuaProxyVTable& fDelegate;
};

} // namespace Rtt

#endif // _Rtt_LuaProxyConstant_H__
