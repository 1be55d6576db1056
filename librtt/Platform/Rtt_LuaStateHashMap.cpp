/*
 * Stores key/value pairs in a Lua table that the registry of a Lua state keeps alive; the state is
 * either made for the map or shared with others. Operations push the table by its registry
 * reference, use raw access, so no metamethod runs, and pop what they pushed. Small key and value
 * structs feed shared templates, which a macro turns into public methods per key kind. An entry is
 * a copy of one pair whose key is pushed again to read, write or step on. Strings handed out
 * belong to Lua and last while the state holds them.
 */
#include "Platform/Rtt_LuaStateHashMap.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Rtt
{

namespace
{

typedef LuaStateHashMapEntry Entry;

// A boolean, table or function counts as no value for FindKey and Exists, while ContainsKey
// answers true for anything but nil.
bool
IsKeptType( int type )
{
	return LUA_TLIGHTUSERDATA == type || LUA_TNUMBER == type || LUA_TSTRING == type || LUA_TUSERDATA == type;
}

// Zeroing the whole slot leaves no length or pointer of the previous pair behind when the type
// changes; IsEqual relies on the null text.
void
ClearSlot( Entry::Slot& slot, const char*& text )
{
	memset( &slot, 0, sizeof( slot ) );
	text = nullptr;
}

// Reads the value at index into a slot; answers its Lua type.
S32
ReadSlot( lua_State* L, int index, Entry::Slot& slot, const char*& text )
{
	ClearSlot( slot, text );
	int type = lua_type( L, index );
	switch ( type )
	{
		case LUA_TLIGHTUSERDATA:
		case LUA_TUSERDATA:
			slot.pointer = lua_touserdata( L, index );
			break;
		case LUA_TNUMBER:
			slot.number = lua_tonumber( L, index );
			break;
		case LUA_TSTRING:
			// Reached for real strings only: lua_tolstring turns a number into a string in place,
			// which would spoil the key of a running lua_next walk. The text is Lua's own, not a
			// copy.
			text = lua_tolstring( L, index, &slot.length );
			break;
		default:
			break;
	}
	return type;
}

// Leaves one value on the stack of map->state, which the caller has to pop.
void
PushTable( LuaStateHashMap* map )
{
	lua_rawgeti( map->state, LUA_REGISTRYINDEX, (int)map->tableReference );
}

// Pushes an entry's key; false (nothing pushed) for a key that cannot be pushed again
// (none, or a full userdata, which only its own object can stand for).
bool
PushEntryKey( lua_State* L, const Entry& e )
{
	switch ( e.keyType )
	{
		case LUA_TLIGHTUSERDATA: lua_pushlightuserdata( L, e.key.pointer ); return true;
		case LUA_TNUMBER: lua_pushnumber( L, e.key.number ); return true;
		case LUA_TSTRING:
			if ( ! e.keyText ) { return false; }
			lua_pushlstring( L, e.keyText, e.key.length );
			return true;
		default: return false;
	}
}

// With atEnd set and the not-found reference in place, Next, the setters and the value refresh all
// do nothing on such an entry. The map may be null.
Entry
NotFoundEntry( LuaStateHashMap* map )
{
	Entry e;
	memset( &e, 0, sizeof( e ) );
	e.map = map;
	e.tableReference = Entry::kNotFoundReference;
	e.keyType = Entry::kNoType;
	e.valueType = Entry::kNoType;
	e.atEnd = 1;
	return e;
}

// Carries the table's real reference, unlike a not-found entry, so IsNull is false and IsEqual
// matches it with a walk that has run out.
Entry
EndEntry( LuaStateHashMap* map )
{
	Entry e = NotFoundEntry( map );
	e.tableReference = (S32)map->tableReference;
	return e;
}

// The step of a walk, run protected: a key that the table never held makes lua_next raise,
// and that must not end the process.
struct Step
{
	Entry* entry; // its key is the start (keyType -1: from the beginning); the pair found goes into it
	bool found;
};

// Runs in its own call frame under lua_cpcall, so the table, key and value left on the stack
// vanish when it returns.
int
ProtectedStep( lua_State* L )
{
	Step* step = static_cast< Step* >( lua_touserdata( L, 1 ) );
	Entry& e = *step->entry;
	// The table lands on L because StepEntry makes the protected call on this same map->state.
	PushTable( e.map );
	if ( Entry::kNoType == e.keyType ) { lua_pushnil( L ); }
	else if ( ! PushEntryKey( L, e ) ) { return 0; }
	// The old key is popped and, when a pair follows, the new key is at -2 and its value at -1.
	// The entry is overwritten only then.
	if ( lua_next( L, -2 ) )
	{
		e.keyType = ReadSlot( L, -2, e.key, e.keyText );
		e.valueType = ReadSlot( L, -1, e.value, e.valueText );
		step->found = true;
	}
	return 0;
}

// Moves the entry to the pair after its key; answers whether there is one (else the
// entry's key and value are cleared).
bool
StepEntry( Entry& e )
{
	Step step = { &e, false };
	if ( 0 != lua_cpcall( e.map->state, &ProtectedStep, &step ) )
	{
		// A failed protected call leaves its error message on the stack.
		lua_pop( e.map->state, 1 );
		step.found = false;
	}
	if ( ! step.found )
	{
		// A key type of kNoType is also how Next learns, after a Remove, that no pair was left.
		e.keyType = Entry::kNoType;
		e.valueType = Entry::kNoType;
		ClearSlot( e.key, e.keyText );
		ClearSlot( e.value, e.valueText );
	}
	return step.found;
}

// Reads the current value of the entry's key into it; answers its type.
S32
RefreshValue( Entry* e )
{
	// An entry that Remove has moved on already holds the following pair, which is not to be
	// looked up before Next accepts it.
	if ( ! e || e->atEnd || e->alreadyAdvanced || Entry::kNotFoundReference == e->tableReference || ! e->map ) { return Entry::kNoType; }
	lua_State* L = e->map->state;
	PushTable( e->map );
	if ( ! PushEntryKey( L, *e ) )
	{
		// Only the table was pushed, so one pop balances the stack; the cached value stays as it
		// was.
		lua_pop( L, 1 );
		return Entry::kNoType;
	}
	lua_rawget( L, -2 );
	// When the key has been removed meanwhile, this reads nil: the type becomes LUA_TNIL and the
	// cached value is cleared.
	e->valueType = ReadSlot( L, -1, e->value, e->valueText );
	lua_pop( L, 2 );
	return e->valueType;
}

// Hides the key between Remove and Next, when the entry already holds the pair after the removed
// one.
bool
HasKey( const Entry* e, S32 type )
{
	return e && ! e->atEnd && ! e->alreadyAdvanced && type == e->keyType;
}

// ----------------------------------------------------------------------------
// Keys and values pushed by kind

struct StringKey
{
	// Borrows the caller's bytes until Push, where Lua copies them. A null text is an invalid key,
	// but a length of 0 with a non-null text is a valid one.
	const char* text;
	size_t length;
	bool Valid() const { return nullptr != text; }
	void Push( lua_State* L ) const { lua_pushlstring( L, text, length ); }
};

// A null pointer is a valid key, since a null light userdata is not nil.
struct PointerKey
{
	void* pointer;
	bool Valid() const { return true; }
	void Push( lua_State* L ) const { lua_pushlightuserdata( L, pointer ); }
};

struct NumberKey
{
	lua_Number number;
	// NaN can never be a table key.
	bool Valid() const { return number == number; }
	void Push( lua_State* L ) const { lua_pushnumber( L, number ); }
};

// An integer key and an equal number key reach the same field: what is stored under integer 3 is
// found under number 3.0.
struct IntegerKey
{
	lua_Integer integer;
	bool Valid() const { return true; }
	void Push( lua_State* L ) const { lua_pushinteger( L, integer ); }
};

// The overloads choose the key kind from the argument's static type. The string form measures with
// strlen, so it stops at the first zero byte; a null key stays null and is refused by Valid.
StringKey MakeKey( const char* key ) { return StringKey{ key, key ? strlen( key ) : 0 }; }
PointerKey MakeKey( void* key ) { return PointerKey{ key }; }
NumberKey MakeKey( lua_Number key ) { return NumberKey{ key }; }
IntegerKey MakeKey( lua_Integer key ) { return IntegerKey{ key }; }

// A null text is pushed as a string of length 0, not as nil, so storing it keeps the key in the
// map instead of removing it.
struct StringValue
{
	const char* text;
	size_t length;
	void Push( lua_State* L ) const { lua_pushlstring( L, text ? text : "", text ? length : 0 ); }
};

// Lua holds just the address and does not free what it points to. A stored null reads back like a
// missing key; ContainsKey tells the two apart.
struct PointerValue
{
	void* pointer;
	void Push( lua_State* L ) const { lua_pushlightuserdata( L, pointer ); }
};

struct NumberValue
{
	lua_Number number;
	void Push( lua_State* L ) const { lua_pushnumber( L, number ); }
};

struct IntegerValue
{
	lua_Integer integer;
	void Push( lua_State* L ) const { lua_pushinteger( L, integer ); }
};

// map[key] = value; answers the map's copy of a string key.
template < typename K, typename V >
const char*
SetValue( LuaStateHashMap* map, const V& value, const K& key )
{
	// The keys are checked before anything is pushed, because a raw set with a NaN key would raise
	// an error outside any protected call.
	if ( ! map || ! key.Valid() ) { return nullptr; }
	lua_State* L = map->state;
	PushTable( map );
	key.Push( L );
	// The type test matters: lua_tostring on a number key would convert it in place, and the value
	// would then be stored under a string. The text stays valid while the key is in the table.
	const char* interned = ( LUA_TSTRING == lua_type( L, -1 ) ) ? lua_tostring( L, -1 ) : nullptr;
	value.Push( L );
	lua_rawset( L, -3 );
	lua_pop( L, 1 );
	return interned;
}

// Pushes map[key] (nil for a null map or an invalid key: then answers false and pushes
// nothing).
template < typename K >
bool
PushValue( LuaStateHashMap* map, const K& key )
{
	if ( ! map || ! key.Valid() ) { return false; }
	lua_State* L = map->state;
	PushTable( map );
	key.Push( L );
	lua_rawget( L, -2 );
	// Takes the table out from under the value, so the net effect is one pushed slot.
	lua_remove( L, -2 );
	return true;
}

// map[key] read by read( L ) from the stack top; none for a null map or an invalid key.
template < typename K, typename T, typename Read >
T
GetWith( LuaStateHashMap* map, const K& key, T none, Read read )
{
	if ( ! PushValue( map, key ) ) { return none; }
	T value = read( map->state );
	// A string read here outlives the pop because the table still refers to it.
	lua_pop( map->state, 1 );
	return value;
}

template < typename K >
const char*
GetString( LuaStateHashMap* map, const K& key, size_t* outLength )
{
	size_t length = 0;
	const char* text = GetWith( map, key, (const char*)nullptr, [&]( lua_State* L )
	{
		// Numbers answer null rather than their text: the converted string would exist on the
		// stack alone and could be collected after the pop.
		return LUA_TSTRING == lua_type( L, -1 ) ? lua_tolstring( L, -1, &length ) : nullptr;
	} );
	// Written on failure too, as 0, so the caller need not set it beforehand.
	if ( outLength ) { *outLength = length; }
	return text;
}

template < typename K >
void*
GetPointer( LuaStateHashMap* map, const K& key )
{
	return GetWith( map, key, (void*)nullptr, []( lua_State* L ) { return lua_touserdata( L, -1 ); } );
}

// Follows Lua's conversion: a stored string "12" answers 12 here, whereas the entry's
// GetCachedValueNumber answers 0 for it. A missing key and a stored 0 look the same.
template < typename K >
lua_Number
GetNumber( LuaStateHashMap* map, const K& key )
{
	return GetWith( map, key, (lua_Number)0, []( lua_State* L ) { return lua_tonumber( L, -1 ); } );
}

template < typename K >
lua_Integer
GetInteger( LuaStateHashMap* map, const K& key )
{
	return GetWith( map, key, (lua_Integer)0, []( lua_State* L ) { return lua_tointeger( L, -1 ); } );
}

// Setting a field to nil is how Lua deletes it; an absent key simply stays absent.
template < typename K >
void
RemoveKey( LuaStateHashMap* map, const K& key )
{
	if ( ! map || ! key.Valid() ) { return; }
	lua_State* L = map->state;
	PushTable( map );
	key.Push( L );
	lua_pushnil( L );
	lua_rawset( L, -3 );
	lua_pop( L, 1 );
}

template < typename K >
bool
ContainsKey( LuaStateHashMap* map, const K& key )
{
	if ( ! PushValue( map, key ) ) { return false; }
	bool found = ! lua_isnil( map->state, -1 );
	lua_pop( map->state, 1 );
	return found;
}

template < typename K >
Entry
FindKey( LuaStateHashMap* map, const K& key )
{
	if ( ! map || ! key.Valid() ) { return NotFoundEntry( map ); }
	lua_State* L = map->state;
	PushTable( map );
	key.Push( L );
	// The raw get consumes the copy, leaving table, key and value at -3, -2 and -1. The entry's
	// key text then comes from Lua's string and not from the caller's buffer.
	lua_pushvalue( L, -1 );
	lua_rawget( L, -3 );
	Entry e = NotFoundEntry( map );
	if ( IsKeptType( lua_type( L, -1 ) ) )
	{
		e.tableReference = (S32)map->tableReference;
		e.atEnd = 0;
		e.keyType = ReadSlot( L, -2, e.key, e.keyText );
		e.valueType = ReadSlot( L, -1, e.value, e.valueText );
	}
	lua_pop( L, 3 );
	return e;
}

// ----------------------------------------------------------------------------
// Records

void*
AllocateRecord( lua_Alloc allocator, void* userData )
{
	// Follows the lua_Alloc convention: a null block of old size 0 asks for new memory. Such
	// memory is not cleared, hence the memset.
	void* p = allocator ? allocator( userData, nullptr, 0, sizeof( LuaStateHashMap ) ) : calloc( 1, sizeof( LuaStateHashMap ) );
	if ( p ) { memset( p, 0, sizeof( LuaStateHashMap ) ); }
	return p;
}

// The new size 0 asks a lua_Alloc to free. It must be the allocator that made the record, which is
// why the map remembers it.
void
FreeRecord( LuaStateHashMap* map )
{
	if ( map->allocator ) { map->allocator( map->allocatorData, map, sizeof( LuaStateHashMap ), 0 ); }
	else { free( map ); }
}

// A null L, as after a failed state creation, answers null. ownsState matters only when the record
// cannot be allocated and is not stored, so the caller has to choose later between Destroy and
// DestroyAndCloseState.
LuaStateHashMap*
MakeMap( lua_State* L, lua_Alloc allocator, void* userData, int arraySize, int hashSize, bool ownsState )
{
	if ( ! L ) { return nullptr; }
	void* memory = AllocateRecord( allocator, userData );
	if ( ! memory )
	{
		// A state made for this map would otherwise be lost; a shared one is left to its owner.
		if ( ownsState ) { lua_close( L ); }
		return nullptr;
	}
	LuaStateHashMap* map = static_cast< LuaStateHashMap* >( memory );
	map->state = L;
	map->allocator = allocator;
	map->allocatorData = userData;
	lua_createtable( L, arraySize > 0 ? arraySize : 0, hashSize > 0 ? hashSize : 0 );
	// Pops the new table and keeps it from being collected until the reference is released.
	map->tableReference = luaL_ref( L, LUA_REGISTRYINDEX );
	return map;
}

// visit sees the key at -2 and the value at -1 and must leave the stack at that height with the
// key unchanged, since the next lua_next continues from it. Adding keys inside visit would upset
// the walk.
template < typename Visit >
void
Walk( LuaStateHashMap* map, Visit visit )
{
	if ( ! map ) { return; }
	lua_State* L = map->state;
	PushTable( map );
	lua_pushnil( L );
	while ( lua_next( L, -2 ) )
	{
		visit( L );
		lua_pop( L, 1 );
	}
	lua_pop( L, 1 );
}

} // namespace

// ----------------------------------------------------------------------------
// Creation

LuaStateHashMap*
LuaStateHashMap::Create()
{
	return CreateWithSizeHints( 0, 0 );
}

LuaStateHashMap*
LuaStateHashMap::CreateWithSizeHints( int arraySize, int hashSize )
{
	// The state comes from Lua's standard allocator; the null allocator makes the record come from
	// calloc.
	return MakeMap( luaL_newstate(), nullptr, nullptr, arraySize, hashSize, true );
}

LuaStateHashMap*
LuaStateHashMap::CreateWithAllocator( lua_Alloc allocator, void* userData )
{
	return CreateWithAllocatorAndSizeHints( allocator, userData, 0, 0 );
}

// The same allocator serves the state and the record, so it and its userData must stay usable
// until the record has been freed.
LuaStateHashMap*
LuaStateHashMap::CreateWithAllocatorAndSizeHints( lua_Alloc allocator, void* userData, int arraySize, int hashSize )
{
	// Checked first because lua_newstate calls the allocator straight away.
	if ( ! allocator ) { return nullptr; }
	return MakeMap( lua_newstate( allocator, userData ), allocator, userData, arraySize, hashSize, true );
}

LuaStateHashMap*
LuaStateHashMap::CreateSharingState( LuaStateHashMap* map )
{
	return CreateShareWithSizeHints( map, 0, 0 );
}

// The new map has its own table in the same registry, so equal keys in the two maps do not
// collide. Closing the state through one map ends them all.
LuaStateHashMap*
LuaStateHashMap::CreateShareWithSizeHints( LuaStateHashMap* map, int arraySize, int hashSize )
{
	if ( ! map ) { return nullptr; }
	return MakeMap( map->state, map->allocator, map->allocatorData, arraySize, hashSize, false );
}

LuaStateHashMap*
LuaStateHashMap::CreateShareFromLuaState( lua_State* L )
{
	return CreateShareFromLuaStateWithSizeHints( L, 0, 0 );
}

LuaStateHashMap*
LuaStateHashMap::CreateShareFromLuaStateWithSizeHints( lua_State* L, int arraySize, int hashSize )
{
	return MakeMap( L, nullptr, nullptr, arraySize, hashSize, false );
}

LuaStateHashMap*
LuaStateHashMap::CreateShareFromLuaStateWithAllocatorAndSizeHints( lua_State* L, lua_Alloc allocator, void* userData,
	int arraySize, int hashSize )
{
	return MakeMap( L, allocator, userData, arraySize, hashSize, false );
}

// Leaves the state open, so it suits maps that share one. The state must still be open when this
// runs.
void
LuaStateHashMap::Destroy( LuaStateHashMap* map )
{
	if ( ! map ) { return; }
	luaL_unref( map->state, LUA_REGISTRYINDEX, (int)map->tableReference );
	// A full collection frees the dropped table's contents at once; string pointers taken from the
	// map must not be used afterwards. The cost grows with everything in the state, not just this
	// map.
	lua_gc( map->state, LUA_GCCOLLECT, 0 );
	FreeRecord( map );
}

// The table goes with the state, so no unref is needed. Other maps on this state must be destroyed
// first, because their Destroy would reach into a closed state.
void
LuaStateHashMap::DestroyAndCloseState( LuaStateHashMap* map )
{
	if ( ! map ) { return; }
	lua_close( map->state );
	FreeRecord( map );
}

lua_State*
LuaStateHashMap::GetLuaState( LuaStateHashMap* map )
{
	return map ? map->state : nullptr;
}

LuaStateHashMap::Version
LuaStateHashMap::GetLinkedVersion()
{
	return Version{ 0, 2, 0 };
}

// ----------------------------------------------------------------------------
// Entry operations by key kind

#define Rtt_LUASTATEHASHMAP_DEFINE( K, KT, RET, RETURN ) \
	RET LuaStateHashMap::SetStringFor##K##Key( LuaStateHashMap* map, const char* value, KT key ) \
	{ RETURN SetValue( map, StringValue{ value, value ? strlen( value ) : 0 }, MakeKey( key ) ); } \
	RET LuaStateHashMap::SetStringWithLengthFor##K##Key( LuaStateHashMap* map, const char* value, size_t length, KT key ) \
	{ RETURN SetValue( map, StringValue{ value, length }, MakeKey( key ) ); } \
	RET LuaStateHashMap::SetPointerFor##K##Key( LuaStateHashMap* map, void* value, KT key ) \
	{ RETURN SetValue( map, PointerValue{ value }, MakeKey( key ) ); } \
	RET LuaStateHashMap::SetNumberFor##K##Key( LuaStateHashMap* map, lua_Number value, KT key ) \
	{ RETURN SetValue( map, NumberValue{ value }, MakeKey( key ) ); } \
	RET LuaStateHashMap::SetIntegerFor##K##Key( LuaStateHashMap* map, lua_Integer value, KT key ) \
	{ RETURN SetValue( map, IntegerValue{ value }, MakeKey( key ) ); } \
	const char* LuaStateHashMap::GetStringFor##K##Key( LuaStateHashMap* map, KT key, size_t* outLength ) \
	{ return GetString( map, MakeKey( key ), outLength ); } \
	void* LuaStateHashMap::GetPointerFor##K##Key( LuaStateHashMap* map, KT key ) { return GetPointer( map, MakeKey( key ) ); } \
	lua_Number LuaStateHashMap::GetNumberFor##K##Key( LuaStateHashMap* map, KT key ) { return GetNumber( map, MakeKey( key ) ); } \
	lua_Integer LuaStateHashMap::GetIntegerFor##K##Key( LuaStateHashMap* map, KT key ) { return GetInteger( map, MakeKey( key ) ); } \
	void LuaStateHashMap::Remove##K##Key( LuaStateHashMap* map, KT key ) { RemoveKey( map, MakeKey( key ) ); } \
	bool LuaStateHashMap::Contains##K##Key( LuaStateHashMap* map, KT key ) { return ContainsKey( map, MakeKey( key ) ); } \
	LuaStateHashMapEntry LuaStateHashMap::Find##K##Key( LuaStateHashMap* map, KT key ) { return FindKey( map, MakeKey( key ) ); }

// Each expansion defines twelve methods for one key kind. The string setters return Lua's copy of
// the key; for the other kinds SetValue has no text to give, so (void) drops its null result.
Rtt_LUASTATEHASHMAP_DEFINE( String, const char*, const char*, return )
Rtt_LUASTATEHASHMAP_DEFINE( Pointer, void*, void, (void) )
Rtt_LUASTATEHASHMAP_DEFINE( Number, lua_Number, void, (void) )
Rtt_LUASTATEHASHMAP_DEFINE( Integer, lua_Integer, void, (void) )
#undef Rtt_LUASTATEHASHMAP_DEFINE

const char*
LuaStateHashMap::SetStringForStringKeyWithLength( LuaStateHashMap* map, const char* value, const char* key, size_t keyLength )
{
	// An explicit length lets a key contain zero bytes: the three bytes 'a', 0, 'b' form a key
	// distinct from "a", which is all strlen would see of them.
	return SetValue( map, StringValue{ value, value ? strlen( value ) : 0 }, StringKey{ key, keyLength } );
}

const char*
LuaStateHashMap::SetStringWithLengthForStringKeyWithLength( LuaStateHashMap* map, const char* value, size_t length,
	const char* key, size_t keyLength )
{
	return SetValue( map, StringValue{ value, length }, StringKey{ key, keyLength } );
}

const char*
LuaStateHashMap::SetPointerForStringKeyWithLength( LuaStateHashMap* map, void* value, const char* key, size_t keyLength )
{
	return SetValue( map, PointerValue{ value }, StringKey{ key, keyLength } );
}

const char*
LuaStateHashMap::SetNumberForStringKeyWithLength( LuaStateHashMap* map, lua_Number value, const char* key, size_t keyLength )
{
	return SetValue( map, NumberValue{ value }, StringKey{ key, keyLength } );
}

const char*
LuaStateHashMap::SetIntegerForStringKeyWithLength( LuaStateHashMap* map, lua_Integer value, const char* key, size_t keyLength )
{
	return SetValue( map, IntegerValue{ value }, StringKey{ key, keyLength } );
}

const char*
LuaStateHashMap::GetStringForStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength, size_t* outLength )
{
	return GetString( map, StringKey{ key, keyLength }, outLength );
}

void*
LuaStateHashMap::GetPointerForStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength )
{
	return GetPointer( map, StringKey{ key, keyLength } );
}

lua_Number
LuaStateHashMap::GetNumberForStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength )
{
	return GetNumber( map, StringKey{ key, keyLength } );
}

lua_Integer
LuaStateHashMap::GetIntegerForStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength )
{
	return GetInteger( map, StringKey{ key, keyLength } );
}

void
LuaStateHashMap::RemoveStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength )
{
	RemoveKey( map, StringKey{ key, keyLength } );
}

bool
LuaStateHashMap::ContainsStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength )
{
	return ContainsKey( map, StringKey{ key, keyLength } );
}

LuaStateHashMapEntry
LuaStateHashMap::FindStringKeyWithLength( LuaStateHashMap* map, const char* key, size_t keyLength )
{
	return FindKey( map, StringKey{ key, keyLength } );
}

// ----------------------------------------------------------------------------
// The whole map

void
LuaStateHashMap::Clear( LuaStateHashMap* map )
{
	Walk( map, []( lua_State* L )
	{
		// Assigning nil to a present field is allowed while the walk goes on.
		lua_pushvalue( L, -2 );
		lua_pushnil( L );
		// The stack is now table, key, value, key, nil, which puts the table at -5. The raw set
		// takes the top two and leaves the first key for the walk.
		lua_rawset( L, -5 );
	} );
}

// Puts a new empty table under the same reference, so the map stays usable, then collects the old
// one. Unlike Clear it also gives up the old table's storage. Entries and string pointers obtained
// earlier must be dropped, since their texts may be freed.
int
LuaStateHashMap::Purge( LuaStateHashMap* map )
{
	if ( ! map ) { return 0; }
	lua_newtable( map->state );
	lua_rawseti( map->state, LUA_REGISTRYINDEX, (int)map->tableReference );
	return lua_gc( map->state, LUA_GCCOLLECT, 0 );
}

bool
LuaStateHashMap::IsEmpty( LuaStateHashMap* map )
{
	if ( ! map ) { return true; }
	PushTable( map );
	lua_pushnil( map->state );
	bool empty = 0 == lua_next( map->state, -2 );
	// On an empty table lua_next pops the nil and pushes nothing, so 1 slot (the table) is
	// dropped; otherwise 3 are: table, key and value.
	lua_settop( map->state, lua_gettop( map->state ) - ( empty ? 1 : 3 ) );
	return empty;
}

// Visits each pair, so the cost grows with the map; IsEmpty needs just one step.
size_t
LuaStateHashMap::Count( LuaStateHashMap* map )
{
	size_t count = 0;
	Walk( map, [&]( lua_State* ) { ++count; } );
	return count;
}

namespace
{

// Stores up to capacity keys read by read( L ) (the key at -2); answers the count of all.
template < typename T, typename Read >
size_t
GetKeys( LuaStateHashMap* map, T* outKeys, size_t capacity, Read read )
{
	size_t count = 0;
	Walk( map, [&]( lua_State* L )
	{
		// With 5 keys and a capacity of 3, three are stored and 5 is answered. A null outKeys
		// therefore serves to ask for the size first.
		if ( outKeys && count < capacity ) { outKeys[count] = read( L ); }
		++count;
	} );
	return count;
}

} // namespace

size_t
LuaStateHashMap::GetKeysString( LuaStateHashMap* map, const char** outKeys, size_t capacity )
{
	return GetKeys( map, outKeys, capacity, []( lua_State* L )
	{
		// A number key gives null; converting it with lua_tostring would change the key on the
		// stack and break the walk.
		return LUA_TSTRING == lua_type( L, -2 ) ? lua_tostring( L, -2 ) : nullptr;
	} );
}

size_t
LuaStateHashMap::GetKeysPointer( LuaStateHashMap* map, void** outKeys, size_t capacity )
{
	return GetKeys( map, outKeys, capacity, []( lua_State* L ) { return lua_touserdata( L, -2 ); } );
}

size_t
LuaStateHashMap::GetKeysNumber( LuaStateHashMap* map, lua_Number* outKeys, size_t capacity )
{
	// Reads without altering the stack, so the walk goes on correctly. A string key "7" gives 7,
	// and a key that is no number gives 0.
	return GetKeys( map, outKeys, capacity, []( lua_State* L ) { return lua_tonumber( L, -2 ); } );
}

size_t
LuaStateHashMap::GetKeysInteger( LuaStateHashMap* map, lua_Integer* outKeys, size_t capacity )
{
	return GetKeys( map, outKeys, capacity, []( lua_State* L ) { return lua_tointeger( L, -2 ); } );
}

// ----------------------------------------------------------------------------
// Iteration

LuaStateHashMapEntry
LuaStateHashMap::GetIteratorAtBegin( LuaStateHashMap* map )
{
	if ( ! map ) { return NotFoundEntry( nullptr ); }
	// An end entry has no key, which StepEntry takes as the beginning of the table. The result
	// already stands on the first pair, so read it before calling Next; for an empty map it equals
	// the end iterator.
	Entry e = EndEntry( map );
	e.atEnd = 0;
	if ( ! StepEntry( e ) ) { e.atEnd = 1; }
	return e;
}

LuaStateHashMapEntry
LuaStateHashMap::GetIteratorAtEnd( LuaStateHashMap* map )
{
	return map ? EndEntry( map ) : NotFoundEntry( nullptr );
}

// Also works on an entry from a Find method, continuing with the pairs after that key in the
// table's own order.
bool
LuaStateHashMapEntry::Next( LuaStateHashMapEntry* e )
{
	if ( ! e || e->atEnd || ! e->map || kNotFoundReference == e->tableReference ) { return false; }
	// Remove has already made the step, so this only accepts it. With pairs a then b, Remove on a
	// loads b, and this Next answers true at b without skipping it.
	if ( e->alreadyAdvanced )
	{
		e->alreadyAdvanced = 0;
		if ( kNoType == e->keyType )
		{
			e->atEnd = 1;
			return false;
		}
		return true;
	}
	if ( kNoType == e->keyType || ! StepEntry( *e ) )
	{
		e->atEnd = 1;
		return false;
	}
	return true;
}

bool
LuaStateHashMapEntry::IsNull( const LuaStateHashMapEntry* e )
{
	// An iterator at the end is not null; a failed search or a null map gives a null entry.
	return ! e || kNotFoundReference == e->tableReference;
}

// Compares positions, not values: same map, same table and same key.
bool
LuaStateHashMapEntry::IsEqual( const LuaStateHashMapEntry* a, const LuaStateHashMapEntry* b )
{
	if ( ! a || ! b ) { return ! a && ! b; }
	if ( a->map != b->map || a->tableReference != b->tableReference || a->atEnd != b->atEnd ) { return false; }
	// Ended entries are equal whatever key they last held, which lets a loop compare against
	// GetIteratorAtEnd.
	if ( a->atEnd ) { return true; }
	switch ( a->keyType )
	{
		case LUA_TLIGHTUSERDATA:
		case LUA_TUSERDATA:
			return a->keyType == b->keyType && a->key.pointer == b->key.pointer;
		case LUA_TNUMBER:
			return a->keyType == b->keyType && a->key.number == b->key.number;
		// Needs no type check on b: ClearSlot leaves keyText null for any key that is not a
		// string. memcmp also compares past zero bytes.
		case LUA_TSTRING:
			return a->keyText && b->keyText && a->key.length == b->key.length
				&& 0 == memcmp( a->keyText, b->keyText, a->key.length );
		default:
			return false;
	}
}

S32
LuaStateHashMapEntry::GetKeyType( const LuaStateHashMapEntry* e )
{
	return ( e && ! e->atEnd && ! e->alreadyAdvanced ) ? e->keyType : kNoType;
}

const char*
LuaStateHashMapEntry::GetKeyString( const LuaStateHashMapEntry* e )
{
	return HasKey( e, LUA_TSTRING ) ? e->keyText : nullptr;
}

const char*
LuaStateHashMapEntry::GetKeyStringWithLength( const LuaStateHashMapEntry* e, size_t* outLength )
{
	bool has = HasKey( e, LUA_TSTRING );
	if ( outLength ) { *outLength = has ? e->key.length : 0; }
	return has ? e->keyText : nullptr;
}

void*
LuaStateHashMapEntry::GetKeyPointer( const LuaStateHashMapEntry* e )
{
	return ( HasKey( e, LUA_TLIGHTUSERDATA ) || HasKey( e, LUA_TUSERDATA ) ) ? e->key.pointer : nullptr;
}

lua_Number
LuaStateHashMapEntry::GetKeyNumber( const LuaStateHashMapEntry* e )
{
	return HasKey( e, LUA_TNUMBER ) ? e->key.number : 0;
}

lua_Integer
LuaStateHashMapEntry::GetKeyInteger( const LuaStateHashMapEntry* e )
{
	// The cast drops the fraction: a key of 2.7 answers 2, and -2.7 answers -2.
	return HasKey( e, LUA_TNUMBER ) ? (lua_Integer)e->key.number : 0;
}

// Looks the key up again first, so a change made through the map since the last step is seen. The
// lookup updates the entry, which is why e is not const.
const char*
LuaStateHashMapEntry::GetValueString( LuaStateHashMapEntry* e )
{
	RefreshValue( e );
	return GetCachedValueString( e );
}

const char*
LuaStateHashMapEntry::GetValueStringWithLength( LuaStateHashMapEntry* e, size_t* outLength )
{
	RefreshValue( e );
	return GetCachedValueStringWithLength( e, outLength );
}

void*
LuaStateHashMapEntry::GetValuePointer( LuaStateHashMapEntry* e )
{
	RefreshValue( e );
	return GetCachedValuePointer( e );
}

lua_Number
LuaStateHashMapEntry::GetValueNumber( LuaStateHashMapEntry* e )
{
	RefreshValue( e );
	return GetCachedValueNumber( e );
}

lua_Integer
LuaStateHashMapEntry::GetValueInteger( LuaStateHashMapEntry* e )
{
	RefreshValue( e );
	return GetCachedValueInteger( e );
}

// Tells a key that has gone, LUA_TNIL, from an entry that stands on no readable pair, kNoType.
S32
LuaStateHashMapEntry::GetValueType( LuaStateHashMapEntry* e )
{
	return RefreshValue( e );
}

// Answers from the last step, search or refresh without touching the Lua state. The text is valid
// only while that string is still held in the state, so prefer GetValueString once the map may
// have changed.
const char*
LuaStateHashMapEntry::GetCachedValueString( const LuaStateHashMapEntry* e )
{
	return ( e && LUA_TSTRING == e->valueType ) ? e->valueText : nullptr;
}

const char*
LuaStateHashMapEntry::GetCachedValueStringWithLength( const LuaStateHashMapEntry* e, size_t* outLength )
{
	bool has = e && LUA_TSTRING == e->valueType;
	if ( outLength ) { *outLength = has ? e->value.length : 0; }
	return has ? e->valueText : nullptr;
}

void*
LuaStateHashMapEntry::GetCachedValuePointer( const LuaStateHashMapEntry* e )
{
	return ( e && ( LUA_TLIGHTUSERDATA == e->valueType || LUA_TUSERDATA == e->valueType ) ) ? e->value.pointer : nullptr;
}

lua_Number
LuaStateHashMapEntry::GetCachedValueNumber( const LuaStateHashMapEntry* e )
{
	// Tests the stored type strictly, so a numeric string gives 0 rather than being converted.
	return ( e && LUA_TNUMBER == e->valueType ) ? e->value.number : 0;
}

lua_Integer
LuaStateHashMapEntry::GetCachedValueInteger( const LuaStateHashMapEntry* e )
{
	return ( e && LUA_TNUMBER == e->valueType ) ? (lua_Integer)e->value.number : 0;
}

S32
LuaStateHashMapEntry::GetCachedValueType( const LuaStateHashMapEntry* e )
{
	return e ? e->valueType : kNoType;
}

namespace
{

// Writes to the current key, so it may be used during a walk. If that key was removed meanwhile,
// the write adds it again, and adding a key can upset a walk in progress.
template < typename V >
void
SetAtIterator( Entry* e, const V& value )
{
	if ( ! e || e->atEnd || e->alreadyAdvanced || ! e->map || Entry::kNotFoundReference == e->tableReference ) { return; }
	lua_State* L = e->map->state;
	PushTable( e->map );
	if ( ! PushEntryKey( L, *e ) )
	{
		lua_pop( L, 1 );
		return;
	}
	value.Push( L );
	lua_rawset( L, -3 );
	lua_pop( L, 1 );
	// Makes the cached value point at Lua's copy of a new string, not at the caller's buffer.
	RefreshValue( e );
}

} // namespace

void
LuaStateHashMapEntry::SetStringAtIterator( LuaStateHashMapEntry* e, const char* value )
{
	SetAtIterator( e, StringValue{ value, value ? strlen( value ) : 0 } );
}

void
LuaStateHashMapEntry::SetStringWithLengthAtIterator( LuaStateHashMapEntry* e, const char* value, size_t length )
{
	SetAtIterator( e, StringValue{ value, length } );
}

void
LuaStateHashMapEntry::SetPointerAtIterator( LuaStateHashMapEntry* e, void* value )
{
	SetAtIterator( e, PointerValue{ value } );
}

void
LuaStateHashMapEntry::SetNumberAtIterator( LuaStateHashMapEntry* e, lua_Number value )
{
	SetAtIterator( e, NumberValue{ value } );
}

void
LuaStateHashMapEntry::SetIntegerAtIterator( LuaStateHashMapEntry* e, lua_Integer value )
{
	SetAtIterator( e, IntegerValue{ value } );
}

bool
LuaStateHashMapEntry::Exists( LuaStateHashMapEntry* e )
{
	return IsKeptType( RefreshValue( e ) );
}

void
LuaStateHashMapEntry::Remove( LuaStateHashMapEntry* e )
{
	if ( ! e || e->atEnd || e->alreadyAdvanced || ! e->map || kNotFoundReference == e->tableReference ) { return; }
	// These are the key types PushEntryKey can push, which is why its answer is not tested below.
	if ( LUA_TLIGHTUSERDATA != e->keyType && LUA_TNUMBER != e->keyType && LUA_TSTRING != e->keyType ) { return; }

	// The key is pushed (and so kept alive) before the entry moves on to the next pair.
	lua_State* L = e->map->state;
	PushTable( e->map );
	PushEntryKey( L, *e );
	// Steps inside a protected call with its own stack frame, so the table and the old key pushed
	// here stay in place.
	StepEntry( *e );
	lua_pushnil( L );
	// Deletes the old pair through the key on the stack, as the entry's own key is by now the next
	// one.
	lua_rawset( L, -3 );
	lua_pop( L, 1 );
	// Until Next clears this, the key getters answer nothing and a second Remove does nothing, so
	// the following pair cannot be deleted by mistake.
	e->alreadyAdvanced = 1;
}

} // namespace Rtt
