/*
 * Turns a plug-in's linked method list into one flat block of bytes owned by Lua, and later checks
 * that a registry reference really names such a block. Build validates the whole list before it
 * allocates, so a refusal leaves the Lua stack as it was. It then marks the userdata with a
 * metatable and enters it in a weak registry set. Push either builds afresh or fetches by
 * reference, and accepts a fetched value only if it passes both marks.
 */
#include "objects/Rtt_ObjectMethodStream.h"

#include "Log/Rtt_Log.h"

#include <lua.hpp>

#include <algorithm>
#include <cstddef>

namespace Rtt
{

namespace ObjectMethodStream
{

const char kMetatableName[] = "LumoraObjectsStream";
const U8 kEmpty[1] = { 0 };

// The registry's weak-keyed set of every stream Build made: the metatable alone proves
// nothing, since any value can be given it.
static const char kStreamsName[] = "LumoraObjectsStreams";

// DescriptionSize repeats the sizes after the plus signs as plain numbers, and Build copies by
// them, so a changed struct must change both.
static_assert( sizeof( LumoraObjectMethod ) == 16, "a list record's head is 16 bytes" );
static_assert( sizeof( LumoraObjectSingleMethod ) == 16 + 8, "single-callback form" );
static_assert( sizeof( LumoraObjectMessageMethod ) == 16 + 16, "message form" );
static_assert( sizeof( LumoraObjectBookendMethod ) == 16 + 24, "bookend form" );
static_assert( sizeof( LumoraObjectResultMethod ) == 16 + 32, "result form" );
static_assert( sizeof( LumoraObjectPropertyMethod ) == 16 + 32, "property form" );
static_assert( sizeof( LumoraObjectPushParams ) == 16 && offsetof( LumoraObjectPushParams, useRef ) == 8,
	"push parameters" );

size_t
DescriptionSize( unsigned id )
{
	switch ( id )
	{
		case kLumoraObjectFinalizeSelf:
		case kLumoraObjectCreate:
			return 8;
		case kLumoraObjectOnMessage:
			return 16;
		case kLumoraObjectCanCull:
		case kLumoraObjectCanHitTest:
		case kLumoraObjectHitTest:
		case kLumoraObjectUpdateTransform:
		case kLumoraObjectSetValueForKey:
		case kLumoraObjectValueForKey:
			return 32;
		// The other ids from 1 to 23 have the bookend form; 0 and anything above 23 give 0.
		default:
			return id >= 1 && id <= kMaxMethods ? 24 : 0;
	}
}

namespace
{

// The registry's stream metatable on top of the stack, made on first use.
void
PushMetatable( lua_State* L )
{
	luaL_newmetatable( L, kMetatableName );
}

// The set of streams on top of the stack, made on first use.
void
PushStreams( lua_State* L )
{
	// The table is left on the stack whether or not it is new. Weak keys let a stream be collected
	// although the set lists it.
	if ( luaL_newmetatable( L, kStreamsName ) )
	{
		lua_newtable( L );
		lua_pushliteral( L, "k" );
		lua_setfield( L, -2, "__mode" );
		lua_setmetatable( L, -2 );
	}
}

const U8*
Description( const LumoraObjectMethod* record )
{
	return reinterpret_cast< const U8* >( record ) + sizeof( LumoraObjectMethod );
}

} // namespace

bool
Build( lua_State* L, const LumoraObjectMethod* methods )
{
	if ( ! methods )
	{
		LumoraLog( "ERROR: NULL method list\n" );
		return false;
	}

	const LumoraObjectMethod* collected[kMaxListLength];
	size_t n = 0;
	size_t walked = 0;
	for ( const LumoraObjectMethod* m = methods; m; m = m->next )
	{
		// Counts skipped records too, so a looping list of zero methods also ends, and collected
		// cannot overflow.
		if ( ++walked > kMaxListLength )
		{
			LumoraLog( "ERROR: Invalid methods supplied\n" );
			return false;
		}
		if ( 0 != m->method ) { collected[n++] = m; }
	}
	if ( 0 == n )
	{
		LumoraLog( "ERROR: No method conversions supplied\n" );
		return false;
	}

	// Sorting puts the largest id last and equal ids side by side, which the next two checks rely
	// on.
	std::sort( collected, collected + n,
		[]( const LumoraObjectMethod* a, const LumoraObjectMethod* b ) { return a->method < b->method; } );
	if ( collected[n - 1]->method > kMaxMethods )
	{
		LumoraLog( "ERROR: Invalid methods supplied\n" );
		return false;
	}
	for ( size_t i = 1; i < n; i++ )
	{
		if ( collected[i]->method == collected[i - 1]->method )
		{
			LumoraLog( "ERROR: Method `%u` was supplied more than once\n", (unsigned)collected[i]->method );
			return false;
		}
	}

	// For two methods this is 67 bytes: the count, ids at 1 and 2, records at 3 and 35.
	U8* stream = static_cast< U8* >( lua_newuserdata( L, n * ( kRecordSize + 1 ) + 1 ) );
	memset( stream, 0, n * ( kRecordSize + 1 ) + 1 );
	PushMetatable( L );
	lua_setmetatable( L, -2 );
	PushStreams( L );
	lua_pushvalue( L, -2 );
	lua_pushboolean( L, 1 );
	lua_rawset( L, -3 );
	lua_pop( L, 1 );

	stream[0] = U8( n );
	for ( size_t i = 0; i < n; i++ )
	{
		const unsigned id = collected[i]->method;
		stream[1 + i] = U8( id );
		// Copies only the bytes the id's form has, since a fixed 32 would read past a shorter
		// record; the rest stays zero.
		memcpy( stream + 1 + n + kRecordSize * i, Description( collected[i] ), DescriptionSize( id ) );
	}
	return true;
}

bool
Push( lua_State* L, const LumoraObjectPushParams* params )
{
	if ( ! params ) { return false; }
	if ( 0 == params->useRef ) { return Build( L, params->source.methods ); }

	lua_rawgeti( L, LUA_REGISTRYINDEX, params->source.ref );
	// Without a metatable nothing was pushed, so one pop removes the fetched value.
	if ( ! lua_getmetatable( L, -1 ) )
	{
		LumoraLog( "ERROR: Invalid method stream\n" );
		lua_pop( L, 1 );
		return false;
	}
	PushMetatable( L );
	const bool marked = lua_rawequal( L, -1, -2 );
	lua_pop( L, 2 );
	if ( ! marked ) { return false; }

	// Only a stream Build made has the layout that objects read.
	PushStreams( L );
	// Looks the value up by identity; the pop below leaves it alone on top.
	lua_pushvalue( L, -2 );
	lua_rawget( L, -2 );
	const bool built = lua_toboolean( L, -1 );
	lua_pop( L, 2 );
	if ( ! built ) { LumoraLog( "ERROR: Invalid method stream\n" ); }
	return built;
}

} // namespace ObjectMethodStream

} // namespace Rtt
