#include "Rtt_HookChain.h"

#include "Core/Rtt_NumberConversion.h"
#include "Lua/Rtt_Lua.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Rtt
{

namespace
{

std::atomic< HookChain::Check > sCheck( nullptr );

// The registry's table of the game's hooks under this address: thread -> entry, weakly keyed
// (a collected coroutine takes its hook with it). An entry is { function, mask, count,
// instructions left until the next count event of the game's }.
const char kEntriesKey = 0;
enum { kFunction = 1, kMask, kCount, kLeft };

const char* const kEventNames[] = { "call", "return", "line", "count", "tail return" };

// The thread whose hook debug.sethook and debug.gethook name, and the index of their first
// other argument, less one (as the debug library reads them).
lua_State*
HookedThread( lua_State* L, int& arg )
{
	if ( lua_isthread( L, 1 ) )
	{
		arg = 1;
		return lua_tothread( L, 1 );
	}
	arg = 0;
	return L;
}

// Pushes the thread named as HookedThread found it (a key of the entries).
void
PushHookedThread( lua_State* L, int arg )
{
	if ( 1 == arg ) { lua_pushvalue( L, 1 ); }
	else { lua_pushthread( L ); }
}

// Pushes the entries' table; makes it when create is set, else pushes nil when there is none.
void
PushEntries( lua_State* L, bool create )
{
	if ( create )
	{
		Lua::PushWeakTable( L, &kEntriesKey, "k" );
		return;
	}
	lua_pushlightuserdata( L, const_cast< char* >( &kEntriesKey ) );
	lua_rawget( L, LUA_REGISTRYINDEX );
}

// A field of the entry at index, as an int.
int
EntryInt( lua_State* L, int index, int field )
{
	lua_rawgeti( L, index, field );
	int value = Rtt_ToInt32( lua_tonumber( L, -1 ) );
	lua_pop( L, 1 );
	return value;
}

} // namespace

void
HookChain::Install( lua_State* L, Check check )
{
	sCheck.store( check );
	Apply( L, 0, 0 );
	lua_getglobal( L, "debug" );
	if ( lua_istable( L, -1 ) )
	{
		lua_pushcfunction( L, &SetHook );
		lua_setfield( L, -2, "sethook" );
		lua_pushcfunction( L, &GetHook );
		lua_setfield( L, -2, "gethook" );
	}
	lua_pop( L, 1 );
}

// The engine's hook is always on (a count event at least every kCount instructions), with
// the game's events added; a game's count above kCount is reached in steps of at most kCount.
// lua_sethook resets the thread's instruction count: it is left alone when nothing changes.
void
HookChain::Apply( lua_State* L1, int mask, int count )
{
	const int events = ( mask & ( LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE ) ) | LUA_MASKCOUNT;
	const int steps = ( ( mask & LUA_MASKCOUNT ) && count > 0 ) ? std::min( count, (int)kCount ) : (int)kCount;
	if ( lua_gethook( L1 ) == &Hook && lua_gethookmask( L1 ) == events && lua_gethookcount( L1 ) == steps ) { return; }
	lua_sethook( L1, &Hook, events, steps );
}

void
HookChain::Hook( lua_State* L, lua_Debug* ar )
{
	if ( Check check = sCheck.load( std::memory_order_relaxed ) ) { check(); }

	PushEntries( L, false );
	if ( lua_istable( L, -1 ) )
	{
		lua_pushthread( L );
		lua_rawget( L, -2 );
	}
	else
	{
		lua_pushnil( L );
	}
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 2 );
		// A coroutine holds the hook of the thread that made it, with the events and count
		// of that thread's game hook, which is not this one's: the engine's alone here.
		Apply( L, 0, 0 );
		return;
	}
	const int entry = lua_gettop( L );
	const int mask = EntryInt( L, entry, kMask );
	const int count = EntryInt( L, entry, kCount );
	bool due = false;
	if ( LUA_HOOKCOUNT == ar->event )
	{
		if ( ( mask & LUA_MASKCOUNT ) && count > 0 )
		{
			int left = EntryInt( L, entry, kLeft );
			if ( left <= 0 || left > count ) { left = count; }
			left -= lua_gethookcount( L ); // the instructions since the last count event
			if ( left <= 0 )
			{
				due = true;
				left = count;
			}
			lua_pushnumber( L, left );
			lua_rawseti( L, entry, kLeft );
			const int steps = std::min( left, (int)kCount );
			if ( steps != lua_gethookcount( L ) ) { lua_sethook( L, &Hook, lua_gethookmask( L ), steps ); }
		}
	}
	else if ( ar->event >= 0 && ar->event < (int)( sizeof( kEventNames ) / sizeof( kEventNames[0] ) ) )
	{
		due = 0 != ( mask & ( LUA_HOOKTAILRET == ar->event ? LUA_MASKRET : ( 1 << ar->event ) ) );
	}
	if ( due )
	{
		lua_rawgeti( L, entry, kFunction );
		if ( lua_isfunction( L, -1 ) )
		{
			// As the debug library calls a hook: the event's name and the line (line events).
			lua_pushstring( L, kEventNames[ar->event] );
			if ( ar->currentline >= 0 ) { lua_pushinteger( L, ar->currentline ); }
			else { lua_pushnil( L ); }
			lua_call( L, 2, 0 );
		}
		else
		{
			lua_pop( L, 1 );
		}
	}
	lua_pop( L, 2 );
}

// debug.sethook( [thread,] hook, mask [, count] ), or with no hook to remove the game's.
int
HookChain::SetHook( lua_State* L )
{
	if ( Check check = sCheck.load( std::memory_order_relaxed ) ) { check(); }

	int arg = 0;
	lua_State* L1 = HookedThread( L, arg );
	int mask = 0, count = 0;
	const bool removes = lua_isnoneornil( L, arg + 1 );
	if ( removes )
	{
		lua_settop( L, arg + 1 );
	}
	else
	{
		const char* events = luaL_checkstring( L, arg + 2 );
		luaL_checktype( L, arg + 1, LUA_TFUNCTION );
		count = Rtt_ToInt32( luaL_optnumber( L, arg + 3, 0 ) );
		if ( strchr( events, 'c' ) ) { mask |= LUA_MASKCALL; }
		if ( strchr( events, 'r' ) ) { mask |= LUA_MASKRET; }
		if ( strchr( events, 'l' ) ) { mask |= LUA_MASKLINE; }
		if ( count > 0 ) { mask |= LUA_MASKCOUNT; }
		else { count = 0; }
	}
	PushEntries( L, true );
	PushHookedThread( L, arg );
	if ( removes )
	{
		lua_pushnil( L );
	}
	else
	{
		lua_createtable( L, 4, 0 );
		lua_pushvalue( L, arg + 1 );
		lua_rawseti( L, -2, kFunction );
		lua_pushnumber( L, mask );
		lua_rawseti( L, -2, kMask );
		lua_pushnumber( L, count );
		lua_rawseti( L, -2, kCount );
		lua_pushnumber( L, count );
		lua_rawseti( L, -2, kLeft );
	}
	lua_rawset( L, -3 );
	lua_pop( L, 1 );
	Apply( L1, mask, count );
	return 0;
}

// debug.gethook( [thread] ): the game's hook of the thread, its events and its count.
int
HookChain::GetHook( lua_State* L )
{
	int arg = 0;
	HookedThread( L, arg );
	int mask = 0, count = 0;
	PushEntries( L, false );
	if ( lua_istable( L, -1 ) )
	{
		PushHookedThread( L, arg );
		lua_rawget( L, -2 );
	}
	else
	{
		lua_pushnil( L );
	}
	if ( lua_istable( L, -1 ) )
	{
		const int entry = lua_gettop( L );
		mask = EntryInt( L, entry, kMask );
		count = EntryInt( L, entry, kCount );
		lua_rawgeti( L, entry, kFunction );
	}
	else
	{
		lua_pushnil( L );
	}
	char events[4];
	int n = 0;
	if ( mask & LUA_MASKCALL ) { events[n++] = 'c'; }
	if ( mask & LUA_MASKRET ) { events[n++] = 'r'; }
	if ( mask & LUA_MASKLINE ) { events[n++] = 'l'; }
	lua_pushlstring( L, events, (size_t)n );
	lua_pushinteger( L, count );
	return 3;
}

} // namespace Rtt
