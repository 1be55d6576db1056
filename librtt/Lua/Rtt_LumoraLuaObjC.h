// Converts values between the Lua stack and NativeValue, the form in which the engine view
// exchanges launch parameters and events with its host and plug-ins exchange values with
// native code. Stateless: class functions only.
//
// Lua to native: booleans, numbers and strings as such; a file reference (a table with
// filename and baseDir fields, resolved as system.pathForTable does) as the file's bytes
// (marked as an image when its type is "image"), null when the path cannot be resolved or
// the file cannot be read; any other table as a dictionary whose keys and values are
// converted the same way (pairs where either side converts to null are left out, so a Lua
// array becomes a dictionary with number keys); nil, functions, userdata and threads as
// null. A table met again inside itself is left out rather than followed.
//
// Native to Lua: strings, booleans and numbers as such; arrays as tables with the elements
// at 1, 2, ...; dictionaries as tables with their string-keyed entries. Null and data push
// nothing, and the push answers false.
#ifndef _Rtt_LumoraLuaObjC_H__
#define _Rtt_LumoraLuaObjC_H__

#include "Lua/Rtt_NativeValue.h"

struct lua_State;

namespace Rtt
{

class LumoraLuaObjC
{
	public:
		static NativeValue ToValue( lua_State* L, int index );
		// The table at index as a dictionary; null when index names no table.
		static NativeValue ToDictionary( lua_State* L, int index );
		// Copies the string-keyed entries of dictionary into the table at index (nothing
		// when that is not a table).
		static void CopyEntries( lua_State* L, const NativeValue& dictionary, int index );
		// Pushes a new table holding the dictionary's string-keyed entries; answers true.
		static bool PushTable( lua_State* L, const NativeValue& dictionary );
		// Pushes a table of the array's elements; an element that cannot be pushed leaves
		// a hole and makes the answer false. The table is pushed in every case.
		static bool PushArray( lua_State* L, const NativeValue& array );
		// Pushes one value and answers true, or pushes nothing and answers false.
		static bool PushLuaValue( lua_State* L, const NativeValue& value );
};

// The engine's entry points over the converter.
NativeValue NativeValueFromLua( lua_State* L, int index );
NativeValue NativeDictionaryFromLuaTable( lua_State* L, int index );
void CopyDictionaryEntriesToLuaTable( lua_State* L, const NativeValue& dictionary, int index );
int PushLuaTableForDictionary( lua_State* L, const NativeValue& dictionary );
int PushLuaArrayForArray( lua_State* L, const NativeValue& array );
int PushLuaValueForNative( lua_State* L, const NativeValue& value );

} // namespace Rtt

#endif // _Rtt_LumoraLuaObjC_H__
