// A general-purpose map from strings, pointers, numbers or integers to strings, pointers,
// numbers or integers, kept as a table in a Lua state of its own (or in a state shared with
// other maps), so that native code gets Lua's hashing and interned strings without
// touching the game's state. One thread at a time per state.
//
// The entry functions are named Set<Value>For<Key>Key, Get<Value>For<Key>Key,
// Remove<Key>Key, Contains<Key>Key and Find<Key>Key, for the kinds String, Pointer, Number
// and Integer; string keys and string values add ...WithLength forms.
#ifndef _Rtt_LuaStateHashMap_H__
#define _Rtt_LuaStateHashMap_H__

#include "Core/Rtt_Types.h"

#include <cstddef>
#include <lua.hpp>

namespace Rtt
{

struct LuaStateHashMap;

// A position in a map (returned by value). A not-found entry has the reference -2. Its
// string key and value point at the map's own copies: valid while they are in the map.
struct LuaStateHashMapEntry
{
	enum { kNotFoundReference = -2, kNoType = -1 };

	union Slot
	{
		void* pointer;
		lua_Number number;
		size_t length; // strings
	};

	Slot key;
	const char* keyText;
	Slot value;
	const char* valueText;
	LuaStateHashMap* map;
	S32 tableReference;
	S32 keyType; // Lua type numbers: 2 light userdata, 3 number, 4 string, 7 full userdata, -1 none
	S32 valueType;
	U8 atEnd;
	U8 alreadyAdvanced; // the entry already points at the element after a removal

	// Moves to the next element; false at the end.
	static bool Next( LuaStateHashMapEntry* entry );
	static bool IsNull( const LuaStateHashMapEntry* entry );
	static bool IsEqual( const LuaStateHashMapEntry* a, const LuaStateHashMapEntry* b );

	// Keys: null or 0 at the end, after a removal, or for a key of another kind.
	static S32 GetKeyType( const LuaStateHashMapEntry* entry );
	static const char* GetKeyString( const LuaStateHashMapEntry* entry );
	static const char* GetKeyStringWithLength( const LuaStateHashMapEntry* entry, size_t* outLength );
	static void* GetKeyPointer( const LuaStateHashMapEntry* entry );
	static lua_Number GetKeyNumber( const LuaStateHashMapEntry* entry );
	static lua_Integer GetKeyInteger( const LuaStateHashMapEntry* entry );

	// Values read again from the map (the entry's cached value is refreshed).
	static const char* GetValueString( LuaStateHashMapEntry* entry );
	static const char* GetValueStringWithLength( LuaStateHashMapEntry* entry, size_t* outLength );
	static void* GetValuePointer( LuaStateHashMapEntry* entry );
	static lua_Number GetValueNumber( LuaStateHashMapEntry* entry );
	static lua_Integer GetValueInteger( LuaStateHashMapEntry* entry );
	static S32 GetValueType( LuaStateHashMapEntry* entry );

	// Values as last read into the entry.
	static const char* GetCachedValueString( const LuaStateHashMapEntry* entry );
	static const char* GetCachedValueStringWithLength( const LuaStateHashMapEntry* entry, size_t* outLength );
	static void* GetCachedValuePointer( const LuaStateHashMapEntry* entry );
	static lua_Number GetCachedValueNumber( const LuaStateHashMapEntry* entry );
	static lua_Integer GetCachedValueInteger( const LuaStateHashMapEntry* entry );
	static S32 GetCachedValueType( const LuaStateHashMapEntry* entry );

	// Writes the value of the entry's key.
	static void SetStringAtIterator( LuaStateHashMapEntry* entry, const char* value );
	static void SetStringWithLengthAtIterator( LuaStateHashMapEntry* entry, const char* value, size_t length );
	static void SetPointerAtIterator( LuaStateHashMapEntry* entry, void* value );
	static void SetNumberAtIterator( LuaStateHashMapEntry* entry, lua_Number value );
	static void SetIntegerAtIterator( LuaStateHashMapEntry* entry, lua_Integer value );

	// Whether the key still has a value of a kind the map keeps.
	static bool Exists( LuaStateHashMapEntry* entry );
	// Removes the entry's element; the next Next continues with the element after it.
	static void Remove( LuaStateHashMapEntry* entry );
};

struct LuaStateHashMap
{
	struct Version { U8 major, minor, patch; };

	lua_State* state;
	lua_Alloc allocator; // null when made without one
	void* allocatorData;
	S64 tableReference;

	// Creation answers null when the state or the record cannot be allocated.
	static LuaStateHashMap* Create();
	static LuaStateHashMap* CreateWithAllocator( lua_Alloc allocator, void* userData );
	static LuaStateHashMap* CreateWithSizeHints( int arraySize, int hashSize );
	static LuaStateHashMap* CreateWithAllocatorAndSizeHints( lua_Alloc allocator, void* userData, int arraySize, int hashSize );
	static LuaStateHashMap* CreateSharingState( LuaStateHashMap* map );
	static LuaStateHashMap* CreateShareWithSizeHints( LuaStateHashMap* map, int arraySize, int hashSize );
	static LuaStateHashMap* CreateShareFromLuaState( lua_State* L );
	static LuaStateHashMap* CreateShareFromLuaStateWithSizeHints( lua_State* L, int arraySize, int hashSize );
	static LuaStateHashMap* CreateShareFromLuaStateWithAllocatorAndSizeHints( lua_State* L, lua_Alloc allocator, void* userData,
		int arraySize, int hashSize );
	// Releases the map's table; the state stays open. Null does nothing.
	static void Destroy( LuaStateHashMap* map );
	// Closes the state too: every other map on it must have been destroyed before.
	static void DestroyAndCloseState( LuaStateHashMap* map );
	static lua_State* GetLuaState( LuaStateHashMap* map );
	static Version GetLinkedVersion();

#define Rtt_LUASTATEHASHMAP_ENTRY_OPERATIONS( K, KT ) \
	static RET_##K SetStringFor##K##Key( LuaStateHashMap* map, const char* value, KT key ); \
	static RET_##K SetStringWithLengthFor##K##Key( LuaStateHashMap* map, const char* value, size_t length, KT key ); \
	static RET_##K SetPointerFor##K##Key( LuaStateHashMap* map, void* value, KT key ); \
	static RET_##K SetNumberFor##K##Key( LuaStateHashMap* map, lua_Number value, KT key ); \
	static RET_##K SetIntegerFor##K##Key( LuaStateHashMap* map, lua_Integer value, KT key ); \
	static const char* GetStringFor##K##Key( LuaStateHashMap* map, KT key, size_t* outLength = nullptr ); \
	static void* GetPointerFor##K##Key( LuaStateHashMap* map, KT key ); \
	static lua_Number GetNumberFor##K##Key( LuaStateHashMap* map, KT key ); \
	static lua_Integer GetIntegerFor##K##Key( LuaStateHashMap* map, KT key ); \
	static void Remove##K##Key( LuaStateHashMap* map, KT key ); \
	static bool Contains##K##Key( LuaStateHashMap* map, KT key ); \
	static LuaStateHashMapEntry Find##K##Key( LuaStateHashMap* map, KT key );

	typedef const char* RET_String;
	typedef void RET_Pointer;
	typedef void RET_Number;
	typedef void RET_Integer;
	Rtt_LUASTATEHASHMAP_ENTRY_OPERATIONS( String, const char* )
	Rtt_LUASTATEHASHMAP_ENTRY_OPERATIONS( Pointer, void* )
	Rtt_LUASTATEHASHMAP_ENTRY_OPERATIONS( Number, lua_Number )
	Rtt_LUASTATEHASHMAP_ENTRY_OPERATIONS( Integer, lua_Integer )
#undef Rtt_LUASTATEHASHMAP_ENTRY_OPERATIONS

	// String keys with explicit lengths.
	static const char* SetStringForStringKeyWithLength( LuaStateHashMap* map, const char* value, const char* key, size_t keyLength );
	static const char* SetStringWithLengthForStringKeyWithLength( LuaStateHashMap* map, const char* value, size_t length,
		const char* key, size_t keyLength );
	static const char* SetPointerForStringKeyWithLength( LuaStateHashMap* map, void* value, const char* key, size_t keyLength );
	static const char* SetNumberForStringKeyWithLength( LuaStateHashMap* map, lua_Number value, const char* key, size_t keyLength );
	static const char* SetIntegerForStringKeyWithLength( LuaStateHashMap* map, lua_Integer value, const char* key, size_t keyLength );
	static const char* GetStringForStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength, size_t* outLength = nullptr );
	static void* GetPointerForStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength );
	static lua_Number GetNumberForStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength );
	static lua_Integer GetIntegerForStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength );
	static void RemoveStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength );
	static bool ContainsStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength );
	static LuaStateHashMapEntry FindStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength );

	// The whole map.
	static void Clear( LuaStateHashMap* map );
	static int Purge( LuaStateHashMap* map );
	static bool IsEmpty( LuaStateHashMap* map );
	static size_t Count( LuaStateHashMap* map );
	// Up to capacity keys of the kind, read from every key; answers the total count.
	static size_t GetKeysString( LuaStateHashMap* map, const char** outKeys, size_t capacity );
	static size_t GetKeysPointer( LuaStateHashMap* map, void** outKeys, size_t capacity );
	static size_t GetKeysNumber( LuaStateHashMap* map, lua_Number* outKeys, size_t capacity );
	static size_t GetKeysInteger( LuaStateHashMap* map, lua_Integer* outKeys, size_t capacity );

	// Iteration.
	static LuaStateHashMapEntry GetIteratorAtBegin( LuaStateHashMap* map );
	static LuaStateHashMapEntry GetIteratorAtEnd( LuaStateHashMap* map );
};

} // namespace Rtt

#endif // _Rtt_LuaStateHashMap_H__
