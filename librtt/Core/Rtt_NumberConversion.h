// Conversions of Lua numbers (doubles) to integers. Every conversion truncates toward
// zero and saturates: NaN gives 0, values beyond the target's range give its minimum or
// maximum. Never undefined behaviour, whatever the number.
#ifndef _Rtt_NumberConversion_H__
#define _Rtt_NumberConversion_H__

#include "Core/Rtt_Types.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

struct lua_State;

// Saturating conversion of a double to any integer type T.
template < typename T >
inline T Rtt_SaturateCast( double v )
{
	static_assert( std::is_integral< T >::value, "integer target" );
	if ( std::isnan( v ) ) { return 0; }
	// Compared against the limits as exact powers of two: max() + 1 is representable,
	// max() itself may not be.
	const double upper = std::ldexp( 1.0, std::numeric_limits< T >::digits ); // max() + 1
	if ( v >= upper ) { return std::numeric_limits< T >::max(); }
	if ( std::is_signed< T >::value )
	{
		if ( v <= -upper ) { return std::numeric_limits< T >::min(); }
	}
	else if ( v <= -1.0 )
	{
		return 0;
	}
	return (T)v; // in range: truncation toward zero is defined
}

inline S32 Rtt_ToInt32( double v ) { return Rtt_SaturateCast< S32 >( v ); }
inline U32 Rtt_ToUInt32( double v ) { return Rtt_SaturateCast< U32 >( v ); }
inline S64 Rtt_ToInt64( double v ) { return Rtt_SaturateCast< S64 >( v ); }
inline U64 Rtt_ToUInt64( double v ) { return Rtt_SaturateCast< U64 >( v ); }
inline S16 Rtt_ToInt16( double v ) { return Rtt_SaturateCast< S16 >( v ); }
inline U16 Rtt_ToUInt16( double v ) { return Rtt_SaturateCast< U16 >( v ); }
inline U8 Rtt_ToUInt8( double v ) { return Rtt_SaturateCast< U8 >( v ); }
inline size_t Rtt_ToSize( double v ) { return Rtt_SaturateCast< size_t >( v ); }

// A float from a double, clamped to the float range (NaN stays NaN).
inline float Rtt_ToFloat( double v )
{
	const double m = (double)std::numeric_limits< float >::max();
	if ( v > m ) { return std::numeric_limits< float >::infinity(); }
	if ( v < -m ) { return -std::numeric_limits< float >::infinity(); }
	return (float)v;
}

// The number at a Lua stack index (lua_tonumber: 0 for a non-number), converted as above.
S32 Rtt_LuaToInt32( lua_State* L, int index );
U32 Rtt_LuaToUInt32( lua_State* L, int index );
S64 Rtt_LuaToInt64( lua_State* L, int index );
size_t Rtt_LuaToSize( lua_State* L, int index );

// As above through luaL_checknumber: a non-number raises the usual argument error.
S32 Rtt_LuaCheckInt32( lua_State* L, int index );
U32 Rtt_LuaCheckUInt32( lua_State* L, int index );

// As above through luaL_optnumber with a default.
S32 Rtt_LuaOptInt32( lua_State* L, int index, S32 defaultValue );

#endif // _Rtt_NumberConversion_H__
