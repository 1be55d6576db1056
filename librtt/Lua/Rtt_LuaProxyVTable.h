// A property table: what answers the Lua reads and writes of an engine object's proxy.
// Concrete tables are stateless singletons (one per object kind); each answers its own keys
// and hands the rest to the table it extends (Parent).
#ifndef _Rtt_LuaProxyVTable_H__
#define _Rtt_LuaProxyVTable_H__

#include "Core/Rtt_Types.h"

struct lua_State;

namespace Rtt
{

class MLuaProxyable;
class String;

class LuaProxyVTable
{
	public:
		// Pushes the value of key for object; answers the number of values pushed, 0 when
		// the key is not one of its properties. A null key (not a string) is normally not
		// handled. overrideRestriction lets reads of otherwise restricted keys through.
		virtual int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[],
			bool overrideRestriction = false ) const = 0;

		// Assigns the value at valueIndex to key; answers whether the key was handled. The
		// base handles no key.
		virtual bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const;

		// The table this one extends; the base answers itself.
		virtual const LuaProxyVTable& Parent() const;

	public:
		// Appends the JSON members of the keys (skipping keys with a '#') whose ValueForKey
		// pushes a value to out, separated by ", ". Answers true.
		bool DumpObjectProperties( lua_State* L, const MLuaProxyable& object, const char** keys, U32 numKeys,
			String& out ) const;

	public:
		// Shared bodies for slots a table does not use.
		static bool SetNoKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex );
		static void DoNothing();

	protected:
		~LuaProxyVTable() {}
};

} // namespace Rtt

#endif // _Rtt_LuaProxyVTable_H__
