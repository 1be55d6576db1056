/*
 * Checks Lua arguments for the display and graphics functions and raises errors that name the
 * function and argument. The typed checks look at the stack slot first and hand a failure to
 * Error, whose luaL_error jumps out, so the lines after a failed check do not run. ReadFinite is
 * the exception: it warns and returns false, letting the caller carry on with its old value.
 */
#include "Display/Lua/Library/Rtt_LuaArguments.h"

#include "Lua/Rtt_LumoraLua.h"

#include <lua.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace Rtt
{

int
LuaArguments::Error( lua_State* L, const char* function, int arg, const char* message )
{
	// In a method call self is Lua argument 1, so argument 2 of 'path:setVertex' is reported as
	// #1, while argument 2 of 'graphics.newTexture' stays #2.
	if ( strchr( function, ':' ) ) { --arg; }
	return luaL_error( L, "bad argument #%d to '%s' (%s)", arg, function, message );
}

void
LuaArguments::CheckType( lua_State* L, const char* function, int arg, int type, const char* expected )
{
	if ( type == lua_type( L, arg ) ) { return; }
	Error( L, function, arg, lua_pushfstring( L, "%s expected, got %s", expected, luaL_typename( L, arg ) ) );
}

double
LuaArguments::CheckNumber( lua_State* L, const char* function, int arg )
{
	if ( ! lua_isnumber( L, arg ) )
	{
		Error( L, function, arg, lua_pushfstring( L, "number expected, got %s", luaL_typename( L, arg ) ) );
	}
	return lua_tonumber( L, arg );
}

long long
LuaArguments::CheckInteger( lua_State* L, const char* function, int arg )
{
	// Beyond the range of integers (or NaN): 0, which no index takes.
	const double value = CheckNumber( L, function, arg );
	// The range test comes first because casting a double that does not fit is undefined. The cast
	// drops the fraction: 2.9 gives 2.
	return std::fabs( value ) < 9.0e18 ? (long long)value : 0;
}

const char*
LuaArguments::CheckString( lua_State* L, const char* function, int arg )
{
	if ( ! lua_isstring( L, arg ) )
	{
		Error( L, function, arg, lua_pushfstring( L, "string expected, got %s", luaL_typename( L, arg ) ) );
	}
	// A number is turned into a string in its stack slot, and the pointer lasts only while that
	// value stays reachable.
	return lua_tostring( L, arg );
}

const char*
LuaArguments::CheckStringField( lua_State* L, const char* function, int arg, const char* field, int index )
{
	// Stricter than CheckString: a number is refused here.
	if ( LUA_TSTRING == lua_type( L, index ) ) { return lua_tostring( L, index ); }
	Error( L, function, arg, lua_pushfstring( L, "string expected for field '%s', got %s", field,
		luaL_typename( L, index ) ) );
	return nullptr;
}

bool
LuaArguments::ReadFinite( lua_State* L, int index, const char* owner, const char* key, float& out )
{
	// Values that are not numbers read as 0, as lua_tonumber gives them.
	const double value = lua_tonumber( L, index );
	// 1e39 is finite as a double but overflows a float, hence the second test.
	if ( std::isfinite( value ) && std::fabs( value ) <= (double)FLT_MAX )
	{
		out = (float)value;
		return true;
	}
	LumoraLuaWarning( L, "%s.%s must be a finite number, got %g; the value is ignored", owner, key, value );
	return false;
}

} // namespace Rtt
