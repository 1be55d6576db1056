#include "Lua/Modules/Rtt_LuaLibGuards.h"

#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaStateSlots.h"

#include <lua.hpp>

#include <cctype>
#include <cmath>
#include <string>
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

// The system's C modules (io, lfs, lpeg, LuaSocket) know their objects by the metatable
// that the registry holds under a name (luaL_checkudata, and a socket's class change), and
// the registry is the game's to edit (debug.getregistry): with another kind's metatable
// under that name, a module would take a pattern for a file. Their functions are therefore
// reached only through guards that hold, out of Lua's reach (upvalues of C functions are
// hidden from the debug library): upvalue 1 the module's own function, upvalue 2 the
// state's kinds table {name = metatable}, filled as each module opened; a method also
// upvalue 3 the metatable its self must have and upvalue 4 whether it is a metamethod.
// Lua cannot change a userdata's metatable (CheckedSetMetatable), so it tells the kind
// whatever the registry says, and a method moved to another kind's metatable still
// checks for its own.

int GuardedFunction( lua_State* L );

bool
IsGuard( lua_State* L, int index )
{
	return lua_iscfunction( L, index ) && &GuardedFunction == lua_tocfunction( L, index );
}

// Puts the kinds' metatables (the table at kinds) back under their registry names.
void
RestoreKinds( lua_State* L, int kinds )
{
	lua_pushnil( L );
	while ( lua_next( L, kinds ) )
	{
		lua_pushvalue( L, -2 );
		lua_insert( L, -2 );
		lua_rawset( L, LUA_REGISTRYINDEX );
	}
}

// How a guarded method takes a self of another kind: a method raises a type error; an
// operator (lpeg's p * "a" is called with a string first) passes values other than userdata
// on to the module, which checks them; another metamethod (a finalizer, __tostring)
// answers nothing, as Lua may call it from the collector.
enum SelfCheck { kMethod = 0, kOperator, kMetamethod };

SelfCheck
SelfCheckOf( const char* key )
{
	if ( ! key || 0 != strncmp( key, "__", 2 ) ) { return kMethod; }
	static const char* const kOperators[] = { "__add", "__sub", "__mul", "__div", "__mod", "__pow", "__unm", "__len",
		"__concat", "__eq", "__lt", "__le", "__call" };
	for ( const char* o : kOperators )
	{
		if ( 0 == strcmp( o, key ) ) { return kOperator; }
	}
	return kMetamethod;
}

// Pushes the guard of the function at index over the kinds at kinds: with a metatable
// (index self, kind its registry name), a method of that kind.
void
PushGuard( lua_State* L, int index, int kinds, int self, SelfCheck check, const char* kind )
{
	lua_pushvalue( L, index );
	lua_pushvalue( L, kinds );
	if ( self )
	{
		lua_pushvalue( L, self );
		lua_pushinteger( L, check );
		lua_pushstring( L, kind );
	}
	lua_pushcclosure( L, &GuardedFunction, self ? 5 : 2 );
}

// Whether the text starts with a position ("chunk:line: ").
bool
HasPosition( const char* text )
{
	const char* colon = strchr( text, ':' );
	if ( ! colon || strchr( text, '\n' ) < colon ) { return false; }
	const char* p = colon + 1;
	if ( ! isdigit( (unsigned char)*p ) ) { return false; }
	while ( isdigit( (unsigned char)*p ) ) { p++; }
	return ':' == p[0] && ' ' == p[1];
}

// Raises the error value on top again, as the module's function raised it when Lua called
// it: a message it made (luaL_error, which names the position of its caller, here the
// guard) gets the position of the guard's caller, and an argument error the name Lua
// called the guard by.
int
RaiseAsCalled( lua_State* L )
{
	const char* text = LUA_TSTRING == lua_type( L, -1 ) ? lua_tostring( L, -1 ) : nullptr;
	if ( text && ! HasPosition( text ) )
	{
		std::string message( text );
		lua_Debug ar;
		const char* kUnnamed = " to '?' (";
		size_t at = message.find( kUnnamed );
		if ( 0 == message.compare( 0, 14, "bad argument #" ) && std::string::npos != at && lua_getstack( L, 0, &ar )
			&& lua_getinfo( L, "n", &ar ) && ar.name )
		{
			std::string rest = message.substr( at + strlen( kUnnamed ) );
			long number = strtol( message.c_str() + 14, nullptr, 10 );
			// A method's self is no argument for Lua's messages.
			if ( 0 == strcmp( ar.namewhat, "method" ) ) { number--; }
			message = 0 == number ? std::string( "calling '" ) + ar.name + "' on bad self (" + rest
				: "bad argument #" + std::to_string( number ) + " to '" + ar.name + "' (" + rest;
		}
		luaL_where( L, 1 );
		lua_pushlstring( L, message.data(), message.size() );
		lua_concat( L, 2 );
	}
	return lua_error( L );
}

// The guard: a self of another kind is refused (see SelfCheck); then the kinds go back
// into the registry and the module's function runs. C functions among its results
// (lfs.dir's iterator) are answered guarded too, so that none of the module's own
// reaches Lua.
int
GuardedFunction( lua_State* L )
{
	if ( LUA_TTABLE == lua_type( L, lua_upvalueindex( 3 ) ) )
	{
		const SelfCheck check = (SelfCheck)lua_tointeger( L, lua_upvalueindex( 4 ) );
		const bool userdata = LUA_TUSERDATA == lua_type( L, 1 );
		bool own = false;
		if ( userdata && lua_getmetatable( L, 1 ) )
		{
			own = lua_rawequal( L, -1, lua_upvalueindex( 3 ) );
			lua_pop( L, 1 );
		}
		if ( ! own && ( userdata || kOperator != check ) )
		{
			if ( kMethod != check ) { return 0; }
			return luaL_typerror( L, 1, lua_tostring( L, lua_upvalueindex( 5 ) ) );
		}
	}
	RestoreKinds( L, lua_upvalueindex( 2 ) );
	const int n = lua_gettop( L );
	lua_pushvalue( L, lua_upvalueindex( 1 ) );
	lua_insert( L, 1 );
	if ( 0 != lua_pcall( L, n, LUA_MULTRET, 0 ) ) { return RaiseAsCalled( L ); }
	const int results = lua_gettop( L );
	for ( int i = 1; i <= results; i++ )
	{
		if ( lua_iscfunction( L, i ) && ! IsGuard( L, i ) )
		{
			PushGuard( L, i, lua_upvalueindex( 2 ), 0, kMethod, nullptr );
			lua_replace( L, i );
		}
	}
	return results;
}

// Replaces every C function of the table at t by its guard (self: the kind's metatable at
// self, or 0 for module functions). Functions already guarded stay.
void
GuardTable( lua_State* L, int t, int kinds, int self, const char* kind )
{
	lua_pushnil( L );
	while ( lua_next( L, t ) )
	{
		if ( lua_iscfunction( L, -1 ) && ! IsGuard( L, -1 ) )
		{
			const SelfCheck check = SelfCheckOf( LUA_TSTRING == lua_type( L, -2 ) ? lua_tostring( L, -2 ) : nullptr );
			PushGuard( L, lua_gettop( L ), kinds, self, check, kind );
			lua_pushvalue( L, -3 ); // key
			lua_insert( L, -2 );
			lua_rawset( L, t );
		}
		lua_pop( L, 1 );
	}
}

// Drops what a game may have left under the names a module is about to claim: its kinds'
// registry names (the module would fill a value of the game's as its metatable), and a
// table of the game's with a metatable as the module's table or global (its __newindex
// would watch the module's functions being stored).
void
ClearNames( lua_State* L, const char* module, const char* const* kinds )
{
	for ( const char* const* k = kinds; *k; k++ )
	{
		lua_pushnil( L );
		lua_setfield( L, LUA_REGISTRYINDEX, *k );
	}
	lua_getfield( L, LUA_REGISTRYINDEX, "_LOADED" );
	lua_pushvalue( L, LUA_GLOBALSINDEX );
	for ( int t = -2; t <= -1; t++ )
	{
		if ( ! lua_istable( L, t ) ) { continue; }
		lua_getfield( L, t, module );
		bool trap = lua_istable( L, -1 ) && lua_getmetatable( L, -1 );
		lua_pop( L, trap ? 2 : 1 );
		if ( trap )
		{
			lua_pushnil( L );
			lua_setfield( L, t - 1, module );
		}
	}
	lua_pop( L, 2 );
}

const char kKindsAnchor[] = "_lumora.moduleKinds";

// Pushes the state's kinds table {registry name = metatable} that every guard holds: the
// environment of one userdata of the engine's kind under kKindsAnchor (neither can be
// forged or reached from Lua). Made once, before the game runs; answers false (pushing
// nothing) when a game removed it since.
bool
PushKinds( lua_State* L )
{
	lua_getfield( L, LUA_REGISTRYINDEX, kKindsAnchor );
	if ( Lua::ToKind( L, -1, kKindsAnchor ) )
	{
		lua_getfenv( L, -1 );
		lua_remove( L, -2 );
		return true;
	}
	lua_pop( L, 1 );
	LuaStateSlots* slots = LuaStateSlots::Of( L );
	if ( slots && slots->moduleKindsMade ) { return false; }
	if ( slots ) { slots->moduleKindsMade = true; }
	Lua::NewUserdata( L, 0, kKindsAnchor );
	lua_newtable( L );
	lua_pushvalue( L, -1 );
	lua_setfenv( L, -3 );
	lua_insert( L, -2 );
	lua_setfield( L, LUA_REGISTRYINDEX, kKindsAnchor );
	return true;
}

// Guards the module table at index and the metatables of its kinds (names as registered,
// null-terminated list): see GuardedFunction. The kinds join the state's kinds table
// first, so that every module's guard puts back every kind (lfs takes io's files).
void
GuardModule( lua_State* L, int module, const char* const* kinds )
{
	module = module < 0 ? lua_gettop( L ) + 1 + module : module;
	if ( ! PushKinds( L ) ) { luaL_error( L, "the engine's record of module kinds is gone" ); }
	const int k = lua_gettop( L );
	for ( const char* const* name = kinds; *name; name++ )
	{
		lua_getfield( L, LUA_REGISTRYINDEX, *name );
		if ( lua_istable( L, -1 ) ) { lua_setfield( L, k, *name ); }
		else { lua_pop( L, 1 ); }
	}
	for ( const char* const* name = kinds; *name; name++ )
	{
		lua_getfield( L, k, *name );
		if ( lua_istable( L, -1 ) )
		{
			const int mt = lua_gettop( L );
			lua_getfield( L, mt, "__index" );
			if ( lua_istable( L, -1 ) && ! lua_rawequal( L, -1, module ) ) { GuardTable( L, lua_gettop( L ), k, mt, *name ); }
			lua_pop( L, 1 );
			GuardTable( L, mt, k, mt, *name );
		}
		lua_pop( L, 1 );
	}
	if ( lua_istable( L, module ) ) { GuardTable( L, module, k, 0, nullptr ); }
	lua_pop( L, 1 );
}

const char* const kFileKinds[] = { "FILE*", nullptr };
const char* const kLfsKinds[] = { "directory metatable", "lock metatable", nullptr };
const char* const kLpegKinds[] = { "lpeg-pattern", nullptr };
const char* const kSocketKinds[] = { "tcp{master}", "tcp{client}", "tcp{server}", "udp{unconnected}", "udp{connected}", nullptr };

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

// Whether the value at index has an environment that native code keeps: a C function (the
// io library keeps its default files in its functions' environment) or a userdata.
bool
IsNative( lua_State* L, int index )
{
	return lua_iscfunction( L, index ) || LUA_TUSERDATA == lua_type( L, index );
}

// debug.getfenv (upvalue 1: the debug library's own): nil for a C function or a userdata.
int
ScriptEnvironment( lua_State* L )
{
	luaL_checkany( L, 1 );
	if ( IsNative( L, 1 ) ) { lua_pushnil( L ); return 1; }
	return CallOriginal( L );
}

// debug.setfenv (upvalue 1: the debug library's own): refused for a C function or a
// userdata, as Lua refuses it for values without an environment.
int
SetScriptEnvironment( lua_State* L )
{
	luaL_checkany( L, 1 );
	if ( IsNative( L, 1 ) ) { return luaL_error( L, "'setfenv' cannot change environment of given object" ); }
	return CallOriginal( L );
}

// Replaces debug[name] by the C closure f over it, when it is there.
void
WrapDebugFunction( lua_State* L, const char* name, lua_CFunction f )
{
	lua_getfield( L, -1, name );
	if ( lua_isfunction( L, -1 ) )
	{
		lua_pushcclosure( L, f, 1 );
		lua_setfield( L, -2, name );
	}
	else
	{
		lua_pop( L, 1 );
	}
}

// Whether a symbolic link holding the target leads beneath the folder it is in: a relative
// path without a ".." part. The process's other threads and the web engine's processes
// follow the game's links with wider rights than the game's own thread has (its /proc
// entries), so a link the game makes never leads out of its folders, even through other
// links (each leads only down).
bool
LeadsBeneath( const char* target, size_t length )
{
	if ( 0 == length || '/' == target[0] ) { return false; }
	for ( size_t start = 0; start < length; )
	{
		size_t end = start;
		while ( end < length && '/' != target[end] ) { ++end; }
		if ( 2 == end - start && '.' == target[start] && '.' == target[start + 1] ) { return false; }
		start = end + 1;
	}
	return true;
}

// lfs.link( old, new, symbolic ): a symbolic link only where it leads beneath its folder.
int
CheckedLink( lua_State* L )
{
	size_t length = 0;
	const char* target = lua_toboolean( L, 3 ) ? lua_tolstring( L, 1, &length ) : nullptr;
	if ( target && ( ! LeadsBeneath( target, length ) || strlen( target ) != length ) )
	{
		lua_pushnil( L );
		lua_pushfstring( L, "%s: a symbolic link may only lead beneath its own folder (no '/' at the start, no '..')", target );
		return 2;
	}
	return CallOriginal( L );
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
		// What native code keeps beside a function or a userdata stays out of Lua's reach
		// (the debug library itself shows no upvalues of C functions).
		WrapDebugFunction( L, "getfenv", &ScriptEnvironment );
		WrapDebugFunction( L, "setfenv", &SetScriptEnvironment );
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

void
LuaLibGuards::GuardIoLibrary( lua_State* L )
{
	lua_getglobal( L, "io" );
	GuardModule( L, -1, kFileKinds );
	lua_pop( L, 1 );
}

int
LuaLibGuards::OpenLfs( lua_State* L )
{
	ClearNames( L, "lfs", kLfsKinds );
	const int n = luaopen_lfs( L );
	GuardModule( L, -1, kLfsKinds );
	if ( lua_istable( L, -1 ) )
	{
		lua_getfield( L, -1, "link" );
		lua_pushcclosure( L, &CheckedLink, 1 );
		lua_setfield( L, -2, "link" );
	}
	return n;
}

int
LuaLibGuards::OpenSocketCore( lua_State* L, lua_CFunction opener )
{
	const int narg = lua_gettop( L );
	ClearNames( L, "socket", kSocketKinds );
	lua_pushcfunction( L, opener );
	for ( int i = 1; i <= narg; i++ ) { lua_pushvalue( L, i ); }
	lua_call( L, narg, 1 );
	GuardModule( L, -1, kSocketKinds );
	return 1;
}

int
LuaLibGuards::OpenLpeg( lua_State* L )
{
	ClearNames( L, "lpeg", kLpegKinds );
	const int n = luaopen_lpeg( L );
	if ( lua_istable( L, -1 ) ) { GuardCounts( L ); }
	luaL_getmetatable( L, "lpeg-pattern" );
	if ( lua_istable( L, -1 ) ) { GuardCounts( L ); }
	lua_pop( L, 1 );
	GuardModule( L, -1, kLpegKinds );
	return n;
}

} // namespace Rtt
