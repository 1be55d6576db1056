#include "Lua/Modules/Rtt_LuaLibRandom.h"

#include "Core/Rtt_NumberConversion.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Rtt
{

namespace
{

// The C library's additive generator (the one rand() uses, with its 128-byte state) in
// memory of its own. It lives in a userdata that only the two functions hold, as their
// upvalue: Lua's debug library does not reach the upvalues of C functions.
struct Generator
{
	struct random_data data;
	char state[128];
};

void
Seed( Generator& g, unsigned int seed )
{
	memset( &g, 0, sizeof( g ) );
	initstate_r( seed, g.state, sizeof( g.state ), &g.data );
}

Generator&
GeneratorOf( lua_State* L )
{
	return *static_cast< Generator* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
}

// An integer argument as luaL_checkint reads it, saturating instead of wrapping.
int
CheckInt( lua_State* L, int index )
{
	return Rtt_ToInt32( luaL_checknumber( L, index ) );
}

int
Random( lua_State* L )
{
	int32_t value = 0;
	random_r( &GeneratorOf( L ).data, &value );
	// As Lua 5.1: the '%' keeps r below 1.
	const lua_Number r = (lua_Number)( value % RAND_MAX ) / (lua_Number)RAND_MAX;
	switch ( lua_gettop( L ) )
	{
		case 0:
			lua_pushnumber( L, r );
			break;
		case 1:
		{
			const int u = CheckInt( L, 1 );
			luaL_argcheck( L, 1 <= u, 1, "interval is empty" );
			lua_pushnumber( L, std::floor( r * u ) + 1 );
			break;
		}
		case 2:
		{
			const int l = CheckInt( L, 1 );
			const int u = CheckInt( L, 2 );
			luaL_argcheck( L, l <= u, 2, "interval is empty" );
			// The width in floating point: u - l + 1 overflows an int for the widest ranges.
			lua_pushnumber( L, std::floor( r * ( (lua_Number)u - (lua_Number)l + 1 ) ) + l );
			break;
		}
		default:
			return luaL_error( L, "wrong number of arguments" );
	}
	return 1;
}

int
RandomSeed( lua_State* L )
{
	const unsigned int seed = (unsigned int)CheckInt( L, 1 );
	Seed( GeneratorOf( L ), seed );
	srand( seed );
	return 0;
}

} // namespace

void
LuaLibRandom::Install( lua_State* L )
{
	lua_getglobal( L, LUA_MATHLIBNAME );
	if ( lua_istable( L, -1 ) )
	{
		Generator* g = static_cast< Generator* >( lua_newuserdata( L, sizeof( Generator ) ) );
		Seed( *g, 1 ); // rand()'s seed before any srand()
		lua_pushvalue( L, -1 );
		lua_pushcclosure( L, &Random, 1 );
		lua_setfield( L, -3, "random" );
		lua_pushcclosure( L, &RandomSeed, 1 );
		lua_setfield( L, -2, "randomseed" );
	}
	lua_pop( L, 1 );
}

} // namespace Rtt
