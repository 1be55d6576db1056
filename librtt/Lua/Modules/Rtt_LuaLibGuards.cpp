#include "Lua/Modules/Rtt_LuaLibGuards.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

extern "C" int luaopen_lfs( lua_State* L );
extern "C" int luaopen_lpeg( lua_State* L );

namespace Rtt
{

namespace
{

// The most nodes a repetition may give a pattern (8 bytes each).
const int kMaxPatternNodes = 1 << 24;

// Calls upvalue 1 with every argument and answers all its results.
int
CallOriginal( lua_State* L )
{
	const int n = lua_gettop( L );
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	lua_insert( L, 1 );
	lua_call( L, n, LUA_MULTRET );
	return lua_gettop( L );
}

// A method whose self must be a userdata of the metatable named by upvalue 2.
int
CheckedMethod( lua_State* L )
{
	luaL_checkudata( L, 1, lua_tostring( L, lua_upvalueindex( 2 ) ) );
	return CallOriginal( L );
}

// Replaces every function of the metatable's __index table by CheckedMethod over it.
void
GuardMethods( lua_State* L, const char* metatableName )
{
	luaL_getmetatable( L, metatableName );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "__index" );
		if ( lua_istable( L, -1 ) )
		{
			lua_pushnil( L );
			while ( lua_next( L, -2 ) )
			{
				if ( lua_isfunction( L, -1 ) && LUA_TSTRING == lua_type( L, -2 ) )
				{
					lua_pushstring( L, metatableName );
					lua_pushcclosure( L, &CheckedMethod, 2 );
					lua_pushvalue( L, -2 ); // key
					lua_insert( L, -2 );
					lua_rawset( L, -4 );
				}
				else
				{
					lua_pop( L, 1 );
				}
			}
		}
		lua_pop( L, 1 );
	}
	lua_pop( L, 1 );
}

// Raises the argument error of a number that lpeg would turn into a count it cannot
// handle; other values pass.
void
CheckCount( lua_State* L, int index )
{
	if ( LUA_TNUMBER != lua_type( L, index ) ) { return; }
	const double n = lua_tonumber( L, index );
	if ( ! ( std::fabs( n ) <= (double)LuaLibGuards::kMaxPatternCount ) || n != std::floor( n ) )
	{
		luaL_argerror( L, index, lua_pushfstring( L, "count must be an integer within -%d..%d",
			LuaLibGuards::kMaxPatternCount, LuaLibGuards::kMaxPatternCount ) );
	}
}

// A bound of the nodes of the pattern lpeg makes from the value at index: a pattern
// userdata holds 8-byte nodes, a string one node a byte, a number n about 2n; 0 for what
// cannot be told (a grammar table).
double
NodesOf( lua_State* L, int index )
{
	switch ( lua_type( L, index ) )
	{
		case LUA_TUSERDATA: return (double)lua_objlen( L, index ) / 8.0 + 1.0;
		case LUA_TSTRING: return (double)lua_objlen( L, index ) + 1.0;
		case LUA_TNUMBER: return 2.0 * std::fabs( lua_tonumber( L, index ) ) + 1.0;
		default: return 0.0;
	}
}

// An lpeg function or operator whose number arguments are counts (every argument, or only
// the first when upvalue 2 is true). A repetition p^n makes about |n| + 1 copies of p,
// whose node count lpeg keeps in an int: it must stay within kMaxPatternNodes.
int
CountedCall( lua_State* L )
{
	const int n = lua_toboolean( L, lua_upvalueindex( 2 ) ) ? 1 : lua_gettop( L );
	for ( int i = 1; i <= n; i++ ) { CheckCount( L, i ); }
	if ( lua_toboolean( L, lua_upvalueindex( 3 ) ) && LUA_TNUMBER == lua_type( L, 2 )
		&& ( std::fabs( lua_tonumber( L, 2 ) ) + 1.0 ) * ( NodesOf( L, 1 ) + 1.0 ) > (double)kMaxPatternNodes )
	{
		return luaL_error( L, "pattern too large: at most %d nodes", kMaxPatternNodes );
	}
	return CallOriginal( L );
}

// How an lpeg function or operator reads numbers: as patterns in every argument (the
// default), only in the first (the later ones of captures and match are values or
// positions), or never.
enum CountArguments { kAllCounts = 0, kFirstCount, kNoCounts };

struct Counted
{
	const char* name;
	CountArguments counts;
};

const Counted kCounted[] =
{
	{ "Cg", kFirstCount }, { "Cmt", kFirstCount }, { "Cf", kFirstCount }, { "match", kFirstCount },
	{ "__div", kFirstCount }, { "Cc", kNoCounts }, { "Carg", kNoCounts }, { "Cb", kNoCounts }, { "Cp", kNoCounts },
	{ "setmaxstack", kNoCounts }, { "version", kNoCounts }, { "type", kNoCounts }, { "locale", kNoCounts },
	{ "V", kNoCounts }, { "R", kNoCounts }, { "S", kNoCounts },
};

CountArguments
CountsOf( const char* name )
{
	for ( const Counted& c : kCounted )
	{
		if ( 0 == strcmp( c.name, name ) ) { return c.counts; }
	}
	return kAllCounts;
}

// Wraps every function of the table on the stack top that may read a number as a pattern
// in CountedCall.
void
GuardCounts( lua_State* L )
{
	const int t = lua_gettop( L );
	lua_pushnil( L );
	while ( lua_next( L, t ) )
	{
		const CountArguments counts = LUA_TSTRING == lua_type( L, -2 ) ? CountsOf( lua_tostring( L, -2 ) ) : kNoCounts;
		if ( lua_isfunction( L, -1 ) && kNoCounts != counts && 0 != strcmp( lua_tostring( L, -2 ), "__gc" ) )
		{
			lua_pushboolean( L, kFirstCount == counts );
			lua_pushboolean( L, 0 == strcmp( lua_tostring( L, -3 ), "__pow" ) );
			lua_pushcclosure( L, &CountedCall, 3 );
			lua_pushvalue( L, -2 ); // key
			lua_insert( L, -2 );
			lua_rawset( L, t );
		}
		else
		{
			lua_pop( L, 1 );
		}
	}
}

// unpack( t [, i [, j]] ) refused before Lua's own runs when the range holds more values
// than a stack can (Lua's check of the stack size overflows for ranges near 2^31).
int
CheckedUnpack( lua_State* L )
{
	luaL_checktype( L, 1, LUA_TTABLE );
	// Lua reads both bounds as int: beyond that range they would wrap round.
	const double kLimit = 2147483647.0;
	const double first = std::trunc( luaL_optnumber( L, 2, 1 ) );
	const double last = std::trunc( luaL_optnumber( L, 3, (double)lua_objlen( L, 1 ) ) );
	if ( ! ( std::fabs( first ) <= kLimit && std::fabs( last ) <= kLimit ) )
	{
		return luaL_error( L, "unpack range out of bounds" );
	}
	if ( last >= first && last - first >= (double)LUAI_MAXCSTACK )
	{
		return luaL_error( L, "too many results to unpack" );
	}
	return CallOriginal( L );
}

// debug.setmetatable( value, mt ), refusing to change a userdata's metatable. A
// userdata's metatable is what finds its finalizer: another one would free it without the
// finalizer its kind needs (a database would keep a freed statement), or hand it to methods
// of another library that trust their metatable. Made whole here, not around the debug
// library's own, which would stay reachable as an upvalue.
int
CheckedSetMetatable( lua_State* L )
{
	int type = lua_type( L, 2 );
	luaL_argcheck( L, LUA_TNIL == type || LUA_TTABLE == type, 2, "nil or table expected" );
	lua_settop( L, 2 );
	if ( LUA_TUSERDATA == lua_type( L, 1 ) )
	{
		bool same = lua_getmetatable( L, 1 ) ? lua_rawequal( L, -1, 2 ) : lua_isnil( L, 2 );
		lua_settop( L, 2 );
		if ( ! same ) { return luaL_argerror( L, 1, "the metatable of a userdata cannot be changed" ); }
	}
	lua_pushboolean( L, lua_setmetatable( L, 1 ) );
	return 1;
}

} // namespace

void
LuaLibGuards::GuardBaseLibrary( lua_State* L )
{
	lua_getglobal( L, "debug" );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "setmetatable" );
		bool present = lua_isfunction( L, -1 );
		lua_pop( L, 1 );
		if ( present )
		{
			lua_pushcfunction( L, &CheckedSetMetatable );
			lua_setfield( L, -2, "setmetatable" );
		}
	}
	lua_pop( L, 1 );

	lua_getglobal( L, "unpack" );
	if ( lua_isfunction( L, -1 ) )
	{
		lua_pushcclosure( L, &CheckedUnpack, 1 );
		lua_setglobal( L, "unpack" );
	}
	else
	{
		lua_pop( L, 1 );
	}
}

int
LuaLibGuards::OpenLfs( lua_State* L )
{
	const int n = luaopen_lfs( L );
	GuardMethods( L, "directory metatable" );
	GuardMethods( L, "lock metatable" );
	return n;
}

int
LuaLibGuards::OpenLpeg( lua_State* L )
{
	const int n = luaopen_lpeg( L );
	if ( lua_istable( L, -1 ) ) { GuardCounts( L ); }
	luaL_getmetatable( L, "lpeg-pattern" );
	if ( lua_istable( L, -1 ) ) { GuardCounts( L ); }
	lua_pop( L, 1 );
	return n;
}

} // namespace Rtt
