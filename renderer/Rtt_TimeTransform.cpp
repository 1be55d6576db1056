/*
 * Bends a running time into a repeating one with a function pointer and three floats whose meaning
 * depends on that function. FindFunc takes the function's name from a Lua table, SetFunction reads
 * the matching parameters from the table, Apply evaluates the result, and Push writes it back in
 * the same table form. A null name leaves the transform as it was, so the result of FindFunc can
 * go straight to SetFunction.
 */
#include "renderer/Rtt_TimeTransform.h"

#include "Core/Rtt_NumberConversion.h"
#include "renderer/Rtt_RenderLog.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <string>

namespace Rtt
{

namespace
{

const float kTwoPi = 6.2831855f;

// "WARNING: " + the calling Lua position + the message.
void Warn( lua_State* L, const char* format, ... )
#if defined( __GNUC__ )
	__attribute__(( format( printf, 2, 3 ) ))
#endif
	;

void Warn( lua_State* L, const char* format, ... )
{
	std::string where;
	if ( L )
	{
		// Level 1 is the function that called the running one; the pushed position is popped again
		// below.
		luaL_where( L, 1 );
		const char* position = lua_tostring( L, -1 );
		where = position ? position : "";
		lua_pop( L, 1 );
	}
	char message[1024];
	va_list args;
	va_start( args, format );
	// Messages over 1023 characters are cut.
	vsnprintf( message, sizeof( message ), format, args );
	va_end( args );
	RenderLogPrintf( "WARNING: %s%s\n", where.c_str(), message );
}

const char* Text( const char* s )
{
	return s ? s : "";
}

// The number at table[key]; nil keeps the default, another type warns and keeps it.
float ReadParameter( lua_State* L, int tableIndex, const char* prefix, const char* funcName, const char* key,
	float defaultValue )
{
	float result = defaultValue;
	lua_getfield( L, tableIndex, key );
	const int type = lua_type( L, -1 );
	// Testing the exact type refuses the string "5", which Lua itself would convert.
	if ( LUA_TNUMBER == type )
	{
		result = Rtt_ToFloat( lua_tonumber( L, -1 ) );
	}
	else if ( LUA_TNIL != type )
	{
		Warn( L, "%s ignoring invalid '%s' parameter for %s time transform (expected number but got %s)",
			Text( prefix ), key, funcName, lua_typename( L, type ) );
	}
	lua_pop( L, 1 );
	return result;
}

float PositiveParameter( lua_State* L, int tableIndex, const char* prefix, const char* funcName, const char* key,
	float defaultValue )
{
	float value = ReadParameter( L, tableIndex, prefix, funcName, key, defaultValue );
	// The negated test also catches NaN, which `value <= 0` would let through.
	if ( ! ( value > 0.f ) )
	{
		Warn( L, "%s ignoring invalid '%s' parameter for %s time transform (must be positive number)",
			Text( prefix ), key, funcName );
		value = defaultValue;
	}
	return value;
}

} // anonymous namespace

float TimeTransform::Modulo( float t, float range, float, float )
{
	// The result takes the sign of t: with range 5, 7 gives 2 and -7 gives -2.
	return fmodf( t, range );
}

float TimeTransform::PingPong( float t, float range, float, float )
{
	// A full cycle is twice the range: with range 50, t = 130 gives 30 going up and t = 70 gives
	// 100 - 70 = 30 coming down.
	const float m = fmodf( t, 2.f * range );
	return m <= range ? m : 2.f * range - m;
}

float TimeTransform::Sine( float t, float amplitude, float angularFactor, float phase )
{
	return amplitude * sinf( phase + t * angularFactor );
}

const char* TimeTransform::FindFunc( lua_State* L, int tableIndex, const char* prefix )
{
	const char* result = nullptr;
	if ( tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX )
	{
		// Makes the index absolute, so that pushes cannot shift it: with 3 values on the stack, -1
		// becomes 3. Pseudo-indices are left alone.
		tableIndex = lua_gettop( L ) + tableIndex + 1;
	}
	lua_getfield( L, tableIndex, "func" );
	if ( LUA_TSTRING == lua_type( L, -1 ) )
	{
		const char* name = lua_tostring( L, -1 );
		static const char* const kNames[] = { "modulo", "pingpong", "sine" };
		for ( const char* known : kNames )
		{
			if ( 0 == strcmp( name, known ) )
			{
				// Keeps the static string, since Lua may collect its own once it is popped.
				result = known;
			}
		}
		if ( ! result )
		{
			Warn( L, "%s ignoring unknown %s time transform", Text( prefix ), name );
		}
	}
	lua_pop( L, 1 );
	return result;
}

TimeTransform::TimeTransform()
:	func( &PingPong ),
	arg1( 50.f ),
	arg2( 0.f ),
	arg3( 0.f )
{
}

float TimeTransform::Apply( float t ) const
{
	return func ? func( t, arg1, arg2, arg3 ) : t;
}

void TimeTransform::SetFunction( lua_State* L, int tableIndex, const char* prefix, const char* funcName )
{
	if ( ! funcName )
	{
		return;
	}
	if ( tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX )
	{
		tableIndex = lua_gettop( L ) + tableIndex + 1;
	}

	// The first letter decides; any other letter leaves the transform unchanged.
	switch ( funcName[0] )
	{
		case 'm':
		case 'p':
		{
			const float range = PositiveParameter( L, tableIndex, prefix, funcName, "range", 1.f );
			func = ( 'm' == funcName[0] ) ? &Modulo : &PingPong;
			arg1 = range;
			break;
		}
		case 's':
		{
			const float amplitude = ReadParameter( L, tableIndex, prefix, funcName, "amplitude", 1.f );
			const float period = PositiveParameter( L, tableIndex, prefix, funcName, "period", kTwoPi );
			const float phase = ReadParameter( L, tableIndex, prefix, funcName, "phase", 0.f );
			func = &Sine;
			arg1 = amplitude;
			// The period is positive here, so the division is defined. The default period gives a
			// factor of 1, a plain sin( t ).
			arg2 = kTwoPi / period;
			arg3 = phase;
			break;
		}
		default:
			break;
	}
}

bool TimeTransform::Push( lua_State* L ) const
{
	if ( ! func )
	{
		lua_pushnil( L );
		return true;
	}
	if ( func == &Modulo || func == &PingPong )
	{
		lua_createtable( L, 0, 2 );
		lua_pushstring( L, func == &Modulo ? "modulo" : "pingpong" );
		lua_setfield( L, -2, "func" );
		lua_pushnumber( L, arg1 );
		lua_setfield( L, -2, "range" );
		return true;
	}
	if ( func == &Sine )
	{
		lua_createtable( L, 0, 4 );
		lua_pushstring( L, "sine" );
		lua_setfield( L, -2, "func" );
		lua_pushnumber( L, arg1 );
		lua_setfield( L, -2, "amplitude" );
		// Undoes the division in SetFunction: a factor of 2 gives a period of about 3.14.
		lua_pushnumber( L, 6.283185307179586 / double( arg2 ) );
		lua_setfield( L, -2, "period" );
		lua_pushnumber( L, arg3 );
		lua_setfield( L, -2, "phase" );
		return true;
	}
	return false;
}

bool TimeTransform::operator==( const TimeTransform& rhs ) const
{
	return func == rhs.func && arg1 == rhs.arg1 && arg2 == rhs.arg2 && arg3 == rhs.arg3;
}

} // namespace Rtt
