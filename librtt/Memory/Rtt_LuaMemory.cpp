/*
 * Gives C code access to the bytes behind a Lua value through a struct of functions.
 * CreateInterface packs a set of callbacks into a proxy userdata, which reaches values in three
 * ways: bound to a lookup slot, as a `__memory` metafield, or as the shared proxy for strings.
 * AcquireInterface finds the proxy for a value, copies its callbacks and state out, lets getObject
 * fill in the state, and returns a struct whose functions call those callbacks. The registry holds
 * the state shared between calls: the slots, the strings' proxy and the mark that tells proxies
 * from other userdata.
 */
#include "Memory/Rtt_LuaMemory.h"

#include "Core/Rtt_Assert.h"
#include "Lua/Rtt_Lua.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Rtt
{

const char LuaMemory::kLookupSlotsKey[] = "MemoryBindLookupSlots";
const char LuaMemory::kStringProxyKey[] = "MemoryStringProxy";
const char LuaMemory::kProxyMarkKey[] = "DummyMemoryMetatable";

namespace
{

// Elements of a proxy's environment table.
enum
{
	kWrappedIndex = 1,
	kCallbacksIndex = 2,
	kExtraIndex = 3,
	kMarkIndex = 4
};

// The kind of the userdata that holds a proxy's callbacks (a game may give a userdata any
// environment table, so its entries are checked).
const char kCallbacksKind[] = "LumoraMemoryCallbacks";

// The encoding keeps the context in bits 16-47 of the light userdata.
Rtt_STATIC_ASSERT( sizeof( uintptr_t ) >= 8 );

// The fixed bits are 0, 1, 14 and 15, so the mask is 0xC003 and the tag 0x8001. Slot 5 with
// context 7 encodes as 0x8001 + 0x14 + 0x70000 = 0x78015, and masking that with 0xC003 gives
// 0x8001 again.
const uintptr_t kLookupTagMask = 0x3 | ( 1u << 14 ) | ( 1u << 15 );
const uintptr_t kLookupTag = 0x1 | ( 1u << 15 );
const unsigned int kLookupIdMask = 0xFFF;

// Stack slots a memory operation needs beyond what it was given.
const int kStackNeed = 8;

// The light-userdata value that marks proxies of this state: the address of the registry
// table "DummyMemoryMetatable"; null while no proxy was ever made.
const void*
ProxyMark( lua_State* L )
{
	lua_getfield( L, LUA_REGISTRYINDEX, LuaMemory::kProxyMarkKey );
	// The registry keeps the table alive, so its address can't be reused by another object while
	// proxies carry it.
	const void* mark = lua_istable( L, -1 ) ? lua_topointer( L, -1 ) : nullptr;
	lua_pop( L, 1 );
	return mark;
}

// ----------------------------------------------------------------------------
// The functions of an interface without memory
// ----------------------------------------------------------------------------

const void* NoReadableBytes( LumoraMemoryInterface* ) { return nullptr; }
const void* NoReadableBytesOfSize( LumoraMemoryInterface*, size_t ) { return nullptr; }
size_t NoCopyBytes( LumoraMemoryInterface*, void*, size_t, int ) { return 0; }
void* NoWriteableBytes( LumoraMemoryInterface* ) { return nullptr; }
void* NoWriteableBytesOfSize( LumoraMemoryInterface*, size_t ) { return nullptr; }
int NoResize( LumoraMemoryInterface*, size_t, int ) { return 0; }
size_t NoByteCount( LumoraMemoryInterface* ) { return 0; }
int NoOperation0( LumoraMemoryInterface* ) { return 0; }
int NoOperation2( LumoraMemoryInterface*, void*, void* ) { return 0; }

// ----------------------------------------------------------------------------
// The functions of an acquired interface: each calls its callback when there is one
// ----------------------------------------------------------------------------

const void*
ReadableBytes( LumoraMemoryInterface* m )
{
	// Callbacks get the address of the state inside the caller's struct, so what one of them
	// changes there is seen by the next call on the same struct.
	return ( m && m->callbacks.getReadableBytes ) ? m->callbacks.getReadableBytes( &m->state ) : nullptr;
}

void*
WriteableBytes( LumoraMemoryInterface* m )
{
	return ( m && m->callbacks.getWriteableBytes ) ? m->callbacks.getWriteableBytes( &m->state ) : nullptr;
}

size_t
ByteCount( LumoraMemoryInterface* m )
{
	return ( m && m->callbacks.getByteCount ) ? m->callbacks.getByteCount( &m->state ) : 0;
}

int
Resize( LumoraMemoryInterface* m, size_t size, int writeable )
{
	return ( m && m->callbacks.resize ) ? m->callbacks.resize( &m->state, size, writeable ) : 0;
}

// Makes size bytes available; a resize that reports success without providing them
// counts as a failure, so no caller is handed a block shorter than it asked for.
bool
EnsureSize( LumoraMemoryInterface* m, size_t size, int writeable )
{
	if ( ByteCount( m ) >= size )
	{
		return true;
	}
	return Resize( m, size, writeable ) && ByteCount( m ) >= size;
}

const void*
ReadableBytesOfSize( LumoraMemoryInterface* m, size_t size )
{
	// The pointer is fetched only after the size is ensured, because a resize callback may put the
	// data in another block.
	return EnsureSize( m, size, 0 ) ? ReadableBytes( m ) : nullptr;
}

void*
WriteableBytesOfSize( LumoraMemoryInterface* m, size_t size )
{
	return EnsureSize( m, size, 1 ) ? WriteableBytes( m ) : nullptr;
}

// Answers the bytes really copied, not counting zero fill. With 5 bytes available and a length of
// 8, it copies 5, clears the last 3 unless keepTail is set, and answers 5.
size_t
CopyBytes( LumoraMemoryInterface* m, void* destination, size_t length, int keepTail )
{
	if ( ! destination )
	{
		return 0;
	}
	const void* source = ReadableBytes( m );
	// Without a source n is 0, so the step below clears the whole destination unless the caller
	// keeps the tail.
	size_t n = source ? std::min( ByteCount( m ), length ) : 0;
	if ( n > 0 )
	{
		memcpy( destination, source, n );
	}
	if ( ! keepTail && n < length )
	{
		memset( static_cast< unsigned char* >( destination ) + n, 0, length - n );
	}
	return n;
}

int
Operation0( LumoraMemoryInterface* m )
{
	return ( m && m->callbacks.operation0 ) ? m->callbacks.operation0( &m->state ) : 0;
}

int
Operation1( LumoraMemoryInterface* m, void* a, void* b )
{
	return ( m && m->callbacks.operation1 ) ? m->callbacks.operation1( &m->state, a, b ) : 0;
}

int
Operation2( LumoraMemoryInterface* m, void* a, void* b )
{
	return ( m && m->callbacks.operation2 ) ? m->callbacks.operation2( &m->state, a, b ) : 0;
}

// ----------------------------------------------------------------------------
// The strings' interface
// ----------------------------------------------------------------------------

const void*
StringReadableBytes( LumoraMemoryState* state )
{
	return state->data;
}

size_t
StringByteCount( LumoraMemoryState* state )
{
	return state->dataSize;
}

int
StringGetObject( lua_State* L, int index, LumoraMemoryState* state )
{
	// Only a real string: lua_tolstring would turn a number on the stack into one.
	if ( LUA_TSTRING != lua_type( L, index ) )
	{
		return 0;
	}
	size_t length = 0;
	// The pointer belongs to Lua and holds only while the string is referenced. The cast merely
	// fits the field's type: the strings' proxy has no getWriteableBytes, so a request for
	// writeable bytes answers null.
	state->data = const_cast< char* >( lua_tolstring( L, index, &length ) );
	state->dataSize = length;
	return 1;
}

// Pushes the strings' proxy, made on first use.
void
PushStringProxy( lua_State* L )
{
	lua_getfield( L, LUA_REGISTRYINDEX, LuaMemory::kStringProxyKey );
	if ( LuaMemory::IsProxy( L, -1 ) )
	{
		return;
	}
	lua_pop( L, 1 );

	LumoraMemoryCallbacks callbacks;
	// Zeroing also sets dataSize to 0, which makes a proxy with no block of its own that wraps
	// nothing, and leaves resize null, so asking for more bytes than the string has fails.
	memset( &callbacks, 0, sizeof( callbacks ) );
	callbacks.getReadableBytes = &StringReadableBytes;
	callbacks.getByteCount = &StringByteCount;
	callbacks.getObject = &StringGetObject;
	LuaMemory::CreateInterface( L, &callbacks );
	// lua_setfield pops its value, so a copy goes to the registry and the proxy itself stays on
	// the stack for the caller.
	lua_pushvalue( L, -1 );
	lua_setfield( L, LUA_REGISTRYINDEX, LuaMemory::kStringProxyKey );
}

// Pushes the proxy bound to slot id and answers true; pushes nothing and answers false
// when the slot is not bound.
bool
PushBoundProxy( lua_State* L, unsigned int id )
{
	if ( id >= LuaMemory::kMaxLookupSlots )
	{
		return false;
	}
	lua_getfield( L, LUA_REGISTRYINDEX, LuaMemory::kLookupSlotsKey );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		return false;
	}
	// Lua arrays start at 1, so slot 0 lives under key 1. lua_remove then takes the table out from
	// under the entry, leaving one value for the caller.
	lua_rawgeti( L, -1, (int)id + 1 );
	lua_remove( L, -2 );
	if ( lua_isnil( L, -1 ) )
	{
		lua_pop( L, 1 );
		return false;
	}
	return true;
}

// Pushes the proxy that gives the value at index its memory and answers true, recording
// a lookup encoding in state; pushes nothing and answers false when there is none.
bool
PushProxyFor( lua_State* L, int index, LumoraMemoryState& state )
{
	unsigned int id = 0;
	unsigned int context = 0;
	int type = lua_type( L, index );
	// The order decides which proxy wins. A lookup encoding is tried first, and if its slot is
	// unbound the value falls through to `__memory`; a string takes the strings' proxy at once, so
	// `__memory` is not consulted for it.
	if ( LUA_TLIGHTUSERDATA == type && LuaMemory::DecodeLookup( lua_touserdata( L, index ), &id, &context ) )
	{
		if ( PushBoundProxy( L, id ) )
		{
			if ( LuaMemory::IsProxy( L, -1 ) )
			{
				state.isLookup = 1;
				state.lookupId = id;
				state.lookupContext = context;
				return true;
			}
			lua_pop( L, 1 );
		}
	}
	else if ( LUA_TSTRING == type )
	{
		PushStringProxy( L );
		return true;
	}

	// luaL_getmetafield pushes nothing when the field is absent, so only a field that was found
	// but isn't a proxy has to be popped.
	if ( luaL_getmetafield( L, index, "__memory" ) )
	{
		if ( LuaMemory::IsProxy( L, -1 ) )
		{
			return true;
		}
		lua_pop( L, 1 );
	}
	return false;
}

// Reads the proxy on top of the stack into callbacks and state.
void
ReadProxy( lua_State* L, LumoraMemoryCallbacks& callbacks, LumoraMemoryState& state )
{
	// The caller must have checked the value with IsProxy: that is what guarantees an environment
	// table and a callbacks userdata that ToKind accepts, whose result is copied from without a
	// null test.
	int proxy = lua_gettop( L );
	lua_getfenv( L, proxy );
	int env = lua_gettop( L );

	lua_rawgeti( L, env, kCallbacksIndex );
	memcpy( &callbacks, Lua::ToKind( L, -1, kCallbacksKind ), sizeof( callbacks ) );
	lua_rawgeti( L, env, kExtraIndex );
	state.extra = (int)lua_tointeger( L, -1 );

	// A block of the proxy's own takes precedence; a proxy of size 0 offers the userdata it wraps,
	// if there is one. Otherwise data stays null and dataSize 0, for getObject to fill in.
	size_t ownSize = lua_objlen( L, proxy );
	if ( ownSize > 0 )
	{
		state.data = lua_touserdata( L, proxy );
		state.dataSize = ownSize;
	}
	else
	{
		lua_rawgeti( L, env, kWrappedIndex );
		if ( LUA_TUSERDATA == lua_type( L, -1 ) )
		{
			state.data = lua_touserdata( L, -1 );
			state.dataSize = lua_objlen( L, -1 );
		}
	}
	lua_settop( L, proxy );
}

} // namespace

// ----------------------------------------------------------------------------

bool
LuaMemory::IsProxy( lua_State* L, int index )
{
	if ( ! L || LUA_TUSERDATA != lua_type( L, index ) || ! lua_checkstack( L, 3 ) )
	{
		return false;
	}
	const void* mark = ProxyMark( L );
	if ( ! mark )
	{
		return false;
	}

	index = Lua::Normalize( L, index );
	lua_getfenv( L, index );
	bool result = false;
	if ( lua_istable( L, -1 ) )
	{
		// After both pushes the mark is at -2 and the callbacks at -1. Both must match, since the
		// mark alone would not show that there are callbacks to copy.
		lua_rawgeti( L, -1, kMarkIndex );
		lua_rawgeti( L, -2, kCallbacksIndex );
		result = LUA_TLIGHTUSERDATA == lua_type( L, -2 ) && mark == lua_touserdata( L, -2 )
			&& nullptr != Lua::ToKind( L, -1, kCallbacksKind );
		lua_pop( L, 2 );
	}
	lua_pop( L, 1 );
	return result;
}

void*
LuaMemory::EncodeLookup( unsigned int id, unsigned int context )
{
	// The context is widened before the shift; as a 32-bit value it would lose its upper 16 bits.
	// An id too large for 12 bits is cut, so 4096 would turn into slot 0.
	uintptr_t v = kLookupTag | ( (uintptr_t)( id & kLookupIdMask ) << 2 ) | ( (uintptr_t)context << 16 );
	return reinterpret_cast< void* >( v );
}

bool
LuaMemory::DecodeLookup( const void* p, unsigned int* id, unsigned int* context )
{
	uintptr_t v = reinterpret_cast< uintptr_t >( p );
	// Bits 48 and up must be zero as well, since an encoding never sets them; this rules out other
	// light userdata that happen to match the tag bits.
	if ( kLookupTag != ( v & kLookupTagMask ) || 0 != ( v >> 48 ) )
	{
		return false;
	}
	if ( id ) { *id = (unsigned int)( ( v >> 2 ) & kLookupIdMask ); }
	if ( context ) { *context = (unsigned int)( ( v >> 16 ) & 0xFFFFFFFFu ); }
	return true;
}

LumoraMemoryInterface
LuaMemory::DefaultInterface()
{
	// Every function pointer is set, so callers can use a failed acquisition without testing for
	// null: reads answer null and counts 0.
	LumoraMemoryInterface m;
	memset( &m, 0, sizeof( m ) );
	m.getReadableBytes = &NoReadableBytes;
	m.getReadableBytesOfSize = &NoReadableBytesOfSize;
	m.copyBytes = &NoCopyBytes;
	m.getWriteableBytes = &NoWriteableBytes;
	m.getWriteableBytesOfSize = &NoWriteableBytesOfSize;
	m.resize = &NoResize;
	m.getByteCount = &NoByteCount;
	m.operation0 = &NoOperation0;
	// operation1 and operation2 have the same signature, so one stub serves both.
	m.operation1 = &NoOperation2;
	m.operation2 = &NoOperation2;
	return m;
}

// On success the proxy is on top of the stack. A dataSize of 16 gives it a zeroed 16-byte block of
// its own, 0 gives it none, and -1 wraps the userdata on top, whose place it takes. The failure
// paths return before the proxy is made.
int
LuaMemory::CreateInterface( lua_State* L, const LumoraMemoryCallbacks* callbacks )
{
	if ( ! L )
	{
		return 0;
	}
	if ( ! callbacks || ( ! callbacks->getReadableBytes && ! callbacks->getWriteableBytes ) )
	{
		Lua::Warning( L, "Interface must have either `getReadableBytes()` or `getWriteableBytes()` callback (or both)\n" );
		return 0;
	}
	if ( ! callbacks->getByteCount )
	{
		Lua::Warning( L, "Interface must have `getByteCount()` callback\n" );
		return 0;
	}
	if ( ! callbacks->getObject )
	{
		Lua::Warning( L, "Interface must have `getObject()`\n" );
		return 0;
	}
	bool wraps = callbacks->dataSize < 0;
	if ( wraps && LUA_TUSERDATA != lua_type( L, -1 ) )
	{
		Lua::Warning( L, "`dataSize` < 0 but item on top of stack is not a userdata\n" );
		return 0;
	}
	if ( ! lua_checkstack( L, kStackNeed ) )
	{
		return 0;
	}

	// The absolute position is kept because the pushes below move the userdata away from the top.
	int wrapped = wraps ? lua_gettop( L ) : 0;

	size_t ownSize = wraps ? 0 : (size_t)callbacks->dataSize;
	void* storage = lua_newuserdata( L, ownSize );
	if ( ownSize > 0 )
	{
		memset( storage, 0, ownSize );
	}

	lua_createtable( L, 4, 0 );
	if ( wraps )
	{
		// The reference in the environment keeps the wrapped userdata alive for as long as the
		// proxy, even after it has left the stack.
		lua_pushvalue( L, wrapped );
		lua_rawseti( L, -2, kWrappedIndex );
	}
	// The callbacks are copied, so the caller's struct may go away after the call.
	void* copy = Lua::NewUserdata( L, sizeof( LumoraMemoryCallbacks ), kCallbacksKind );
	memcpy( copy, callbacks, sizeof( LumoraMemoryCallbacks ) );
	lua_rawseti( L, -2, kCallbacksIndex );
	lua_pushinteger( L, 0 );
	lua_rawseti( L, -2, kExtraIndex );
	// Makes the table the first time and pushes the existing one later, so all proxies of a state
	// carry the same address. Only that address is stored; the table is taken off the stack again.
	luaL_newmetatable( L, kProxyMarkKey );
	lua_pushlightuserdata( L, const_cast< void* >( lua_topointer( L, -1 ) ) );
	lua_remove( L, -2 );
	lua_rawseti( L, -2, kMarkIndex );
	lua_setfenv( L, -2 );

	if ( wraps )
	{
		// The proxy takes the wrapped userdata's place on the stack.
		lua_replace( L, wrapped );
	}
	return 1;
}

int
LuaMemory::BindLookupSlot( lua_State* L, unsigned int* id )
{
	if ( ! L )
	{
		return 0;
	}
	if ( ! IsProxy( L, -1 ) )
	{
		Lua::Warning( L, "Expected memory proxy on top of stack\n" );
		return 0;
	}
	if ( ! lua_checkstack( L, kStackNeed ) )
	{
		return 0;
	}

	lua_getfield( L, LUA_REGISTRYINDEX, kLookupSlotsKey );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		lua_newtable( L );
		lua_pushvalue( L, -1 );
		lua_setfield( L, LUA_REGISTRYINDEX, kLookupSlotsKey );
	}

	// A border of the table: the entry after it is free, whatever holes lie below.
	size_t length = lua_objlen( L, -1 );
	// A border of 3 stores the proxy under key 4 and answers id 3. The last key is 4095, for id
	// 4094, so ids fit the encoding's 12 bits.
	if ( length >= kMaxLookupSlots )
	{
		lua_pop( L, 1 );
		Lua::Warning( L, "Lookup slots all bound\n" );
		return 0;
	}

	// Below the slots table lies the proxy. A copy is stored, so the proxy is still on top of the
	// stack when the function returns.
	lua_pushvalue( L, -2 );
	lua_rawseti( L, -2, (int)length + 1 );
	lua_pop( L, 1 );
	if ( id )
	{
		*id = (unsigned int)length;
	}
	return 1;
}

int
LuaMemory::ReleaseLookupSlot( lua_State* L, unsigned int id )
{
	if ( ! L || ! lua_checkstack( L, kStackNeed ) )
	{
		return 0;
	}
	// Pushing the proxy serves only as a test that the slot is bound. Encodings made earlier with
	// this id are not changed: they find no proxy until the slot is bound again, and then they
	// reach the new one.
	if ( ! PushBoundProxy( L, id ) )
	{
		Lua::Warning( L, "Attempt to release lookup slot %u, but not bound\n", id );
		return 0;
	}
	lua_pop( L, 1 );

	lua_getfield( L, LUA_REGISTRYINDEX, kLookupSlotsKey );
	lua_pushnil( L );
	lua_rawseti( L, -2, (int)id + 1 );
	lua_pop( L, 1 );
	return 1;
}

int
LuaMemory::PushLookupEncoding( lua_State* L, unsigned int id, unsigned int context )
{
	if ( ! L || ! lua_checkstack( L, kStackNeed ) )
	{
		return 0;
	}
	if ( ! PushBoundProxy( L, id ) )
	{
		Lua::Warning( L, "Attempt to push lookup encoding (context = %u), but id = %u not bound\n", context, id );
		return 0;
	}
	// The encoding holds only numbers, not the proxy, so it doesn't keep the slot bound.
	lua_pop( L, 1 );
	lua_pushlightuserdata( L, EncodeLookup( id, context ) );
	return 1;
}

LumoraMemoryInterface
LuaMemory::AcquireInterface( lua_State* L, int index )
{
	LumoraMemoryInterface m = DefaultInterface();
	if ( ! L || ! lua_checkstack( L, kStackNeed ) )
	{
		return m;
	}

	int top = lua_gettop( L );
	index = Lua::Normalize( L, index );
	// A stack slot or a pseudo-index (an upvalue, the registry).
	if ( index > top || ( index < 1 && index > LUA_REGISTRYINDEX ) )
	{
		return m;
	}

	LumoraMemoryCallbacks callbacks;
	memset( &callbacks, 0, sizeof( callbacks ) );
	LumoraMemoryState state;
	memset( &state, 0, sizeof( state ) );
	// A value without a proxy gets the default interface silently; a warning comes only when a
	// proxy was found but its getObject refused the value.
	if ( ! PushProxyFor( L, index, state ) )
	{
		lua_settop( L, top );
		return m;
	}
	ReadProxy( L, callbacks, state );
	// The proxy stays referenced by its owner (a slot, the registry or a metatable).
	lua_settop( L, top );

	state.scratch = 0;
	// The callback may replace the data and dataSize read from the proxy, as the strings' one
	// does. It sees the stack as the caller left it, and whatever it pushes is dropped afterwards.
	int ok = callbacks.getObject ? callbacks.getObject( L, index, &state ) : 0;
	lua_settop( L, top );
	if ( ! ok )
	{
		Lua::Warning( L, "Failed to get object memory\n" );
		return m;
	}

	// The working functions go in only once everything has succeeded, so each earlier return hands
	// out the stubs.
	m.getReadableBytes = &ReadableBytes;
	m.getReadableBytesOfSize = &ReadableBytesOfSize;
	m.copyBytes = &CopyBytes;
	m.getWriteableBytes = &WriteableBytes;
	m.getWriteableBytesOfSize = &WriteableBytesOfSize;
	m.resize = &Resize;
	m.getByteCount = &ByteCount;
	m.operation0 = &Operation0;
	m.operation1 = &Operation1;
	m.operation2 = &Operation2;
	// These are plain copies that hold no Lua reference. The caller must keep the object
	// referenced while it uses the interface, or its memory may be collected.
	m.callbacks = callbacks;
	m.state = state;
	return m;
}

} // namespace Rtt

// ----------------------------------------------------------------------------
// Exported C interface
// ----------------------------------------------------------------------------

using Rtt::LuaMemory;

// The exported functions add no checks of their own; a null L is answered with 0 by the LuaMemory
// methods, or with the default interface when acquiring.
int
LumoraMemoryCreateInterface( lua_State* L, const LumoraMemoryCallbacks* callbacks )
{
	return LuaMemory::CreateInterface( L, callbacks );
}

int
LumoraMemoryBindLookupSlot( lua_State* L, unsigned int* id )
{
	return LuaMemory::BindLookupSlot( L, id );
}

int
LumoraMemoryReleaseLookupSlot( lua_State* L, unsigned int id )
{
	return LuaMemory::ReleaseLookupSlot( L, id );
}

int
LumoraMemoryPushLookupEncoding( lua_State* L, unsigned int id, unsigned int context )
{
	return LuaMemory::PushLookupEncoding( L, id, context );
}

// The struct is returned by value, so each acquisition has its own state, and two of them for one
// object don't see each other's changes to it.
LumoraMemoryInterface
LumoraMemoryAcquireInterface( lua_State* L, int index )
{
	return LuaMemory::AcquireInterface( L, index );
}
