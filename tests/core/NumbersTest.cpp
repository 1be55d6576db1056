// 16.16 fixed point, integer helpers and the saturating number-to-integer conversions.
#include "Core/Rtt_Fixed.h"
#include "Core/Rtt_Integer.h"
#include "Core/Rtt_NumberConversion.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <limits>

namespace
{

// Checks number handling at its limits: 16.16 fixed-point arithmetic, power-of-two and alignment
// helpers, and conversions from double that clamp instead of overflowing. Most tests run tables of
// inputs and expected results through the functions. The fixed-point tables build their values
// with F, which scales by 65536 and truncates, so 0.01 becomes 655 and not 655.36. The last test
// applies the integer conversions to values on a Lua stack.
constexpr Rtt_Fixed F( double v ) { return (Rtt_Fixed)( v * 65536.0 ); }
const double kNaN = std::numeric_limits< double >::quiet_NaN();
const double kInf = std::numeric_limits< double >::infinity();

} // namespace

TEST( Fixed, Divide )
{
	// The two division functions differ only for a nonzero value divided by zero, where one gives
	// the signed infinity and the other 0. A quotient that is too large saturates in both.
	struct Case { Rtt_Fixed a; Rtt_Fixed b; Rtt_Fixed expected; Rtt_Fixed noSaturation; };
	const Case cases[] =
	{
		{ F( 1 ), 0, Rtt_FIXED_INFINITY, 0 },
		{ F( -1 ), 0, Rtt_FIXED_NEGATIVE_INFINITY, 0 },
		{ 0, 0, 0, 0 },
		{ F( 5 ), Rtt_FIXED_INFINITY, 0, 0 },
		{ F( 5 ), Rtt_FIXED_NEGATIVE_INFINITY, 0, 0 },
		{ F( -7.25 ), F( 1 ), F( -7.25 ), F( -7.25 ) },
		{ F( 3 ), F( 2 ), F( 1.5 ), F( 1.5 ) },
		{ F( 1 ), F( 3 ), 0x5555, 0x5555 }, // truncated
		{ F( -1 ), F( 3 ), -0x5555, -0x5555 },
		{ F( 30000 ), F( 0.001 ), Rtt_FIXED_INFINITY, Rtt_FIXED_INFINITY }, // too large: saturates
		{ F( -30000 ), F( 0.001 ), Rtt_FIXED_NEGATIVE_INFINITY, Rtt_FIXED_NEGATIVE_INFINITY },
	};
	for ( const Case& c : cases )
	{
		// For 1 / 3 the exact result is 65536 / 3 = 21845.33 units, cut to 21845, which is 0x5555.
		// Negative quotients are cut towards zero too, hence -0x5555.
		EXPECT_EQ( c.expected, Rtt_FixedDiv( c.a, c.b ) ) << c.a << " / " << c.b;
		EXPECT_EQ( c.noSaturation, Rtt_FixedDivNoSaturation( c.a, c.b ) ) << c.a << " / " << c.b;
	}
}

TEST( Fixed, MultiplyAndConvert )
{
	struct Mul { double a; double b; double expected; };
	const Mul products[] =
	{
		{ 2, 3, 6 }, { -1.5, 2, -3 }, { 0.5, 0.5, 0.25 }, { -0.5, -0.5, 0.25 }, { 100, 0.01, 65500.0 / 65536 } /* 0.01 is 655/65536 */,
	};
	for ( const Mul& m : products )
	{
		// The tolerance is one fixed-point unit, as the inputs are already truncated before they
		// are multiplied.
		EXPECT_NEAR( m.expected, Rtt_FixedToFloat( Rtt_FixedMul( F( m.a ), F( m.b ) ) ), 1.0 / 65536 )
			<< m.a << " * " << m.b;
	}

	// Halves round upwards, as in floor( x + 0.5 ): 1.5 gives 2 but -1.5 gives -1, and -1.51 gives
	// -2. The result 32768 lies beyond what 16.16 itself can hold.
	struct ToInt { Rtt_Fixed x; S32 expected; };
	const ToInt rounding[] =
	{
		{ F( 1.5 ), 2 }, { F( 1.49 ), 1 }, { F( -1.5 ), -1 }, { F( -1.51 ), -2 },
		{ Rtt_FIXED_INFINITY, 32768 }, { Rtt_FIXED_NEGATIVE_INFINITY, -32768 }, // no overflow
	};
	for ( const ToInt& t : rounding ) { EXPECT_EQ( t.expected, Rtt_FixedToInt( t.x ) ) << t.x; }

	// Shifting 0x12345 left by 16 pushes the leading 1 out of the 32 bits and leaves 0x2345 in the
	// upper half.
	EXPECT_EQ( 0x23450000, Rtt_IntToFixed( 0x12345 ) ); // low 16 bits only
	EXPECT_EQ( F( -3 ), Rtt_IntToFixed( -3 ) );

	struct FromFloat { float f; Rtt_Fixed expected; };
	const FromFloat floats[] =
	{
		{ 1.5f, F( 1.5 ) }, { -0.75f, F( -0.75 ) }, { 1e10f, Rtt_FIXED_INFINITY }, { -1e10f, Rtt_FIXED_NEGATIVE_INFINITY },
		{ (float)kNaN, 0 }, { (float)kInf, Rtt_FIXED_INFINITY },
	};
	for ( const FromFloat& f : floats ) { EXPECT_EQ( f.expected, Rtt_FloatToFixed( f.f ) ) << f.f; }

	EXPECT_EQ( F( 2 ), Rtt_FixedSqrt( F( 4 ) ) );
	EXPECT_EQ( 0, Rtt_FixedSqrt( F( -4 ) ) ); // NaN through float becomes 0
	EXPECT_EQ( F( 3 ), Rtt_FixedLog2( F( 8 ) ) );
	EXPECT_EQ( F( 1 ), Rtt_FixedCos( 0 ) );
	EXPECT_EQ( Rtt_FIXED_INFINITY, Rtt_FixedAbs( Rtt_FIXED_NEGATIVE_INFINITY ) );
	// Twice 20000 is 40000, above the 16.16 limit of just under 32768, so the result saturates.
	EXPECT_EQ( Rtt_FIXED_INFINITY, Rtt_FixedDouble( F( 20000 ) ) );
	EXPECT_EQ( F( 2 ), Rtt_FixedAverage( F( 1 ), F( 3 ) ) );
	// The sum of these two operands does not fit in 32 bits, yet their average does and must come
	// out exact.
	EXPECT_EQ( Rtt_FIXED_INFINITY - 1, Rtt_FixedAverage( Rtt_FIXED_INFINITY, Rtt_FIXED_INFINITY - 2 ) );
	EXPECT_EQ( F( -0.25 ), Rtt_FixedQuarter( F( -1 ) ) );
}

TEST( IntegerHelpers, PowersOfTwoAndAlignment )
{
	struct Case { U32 v; U32 next; };
	const Case cases[] =
	{
		{ 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 5, 8 }, { 1024, 1024 }, { 1025, 2048 },
		{ 0x80000000u, 0x80000000u }, { 0x80000001u, 0 }, // nothing larger fits in 32 bits
	};
	for ( const Case& c : cases ) { EXPECT_EQ( c.next, Rtt_NextPowerOfTwo( c.v ) ) << c.v; }

	// Zero needs its own check, because the usual test v & ( v - 1 ) also gives 0 for it.
	EXPECT_FALSE( Rtt_IsPowerOfTwo( 0 ) );
	EXPECT_TRUE( Rtt_IsPowerOfTwo( 1 ) );
	EXPECT_FALSE( Rtt_IsPowerOfTwo( 12 ) );
	EXPECT_TRUE( Rtt_IsAligned( 4096, 16 ) );
	EXPECT_FALSE( Rtt_IsAligned( 4097, 16 ) );
	EXPECT_EQ( 8u, Rtt_RoundUp( 5, 8 ) );
	EXPECT_EQ( 8u, Rtt_RoundUp( 8, 8 ) );
	EXPECT_EQ( 0u, Rtt_RoundUp( 0, 8 ) );
}

TEST( NumberConversion, SaturatesAndTruncates )
{
	// Each row sends one double through every target width. NaN becomes 0, fractions are cut
	// towards zero, and the result is clamped to the range of each type, so -2.9 gives -2 when
	// signed and 0 when unsigned.
	struct Case { double v; S32 i32; U32 u32; S64 i64; U64 u64; U8 u8; };
	// This limit has no exact double: converted, it rounds up to 2^63, one more than the type
	// holds. The row with 9223372036854775808.0 therefore sits on the boundary where a plain
	// "greater than" comparison would let an overflowing cast through.
	const S64 i64Max = std::numeric_limits< S64 >::max();
	const S64 i64Min = std::numeric_limits< S64 >::min();
	const U64 u64Max = std::numeric_limits< U64 >::max();
	const Case cases[] =
	{
		{ kNaN, 0, 0, 0, 0, 0 },
		{ kInf, INT32_MAX, UINT32_MAX, i64Max, u64Max, 255 },
		{ -kInf, INT32_MIN, 0, i64Min, 0, 0 },
		{ 2.9, 2, 2, 2, 2, 2 },
		{ -2.9, -2, 0, -2, 0, 0 },
		{ -0.9, 0, 0, 0, 0, 0 },
		{ 2147483647.9, INT32_MAX, 2147483647u, 2147483647, 2147483647u, 255 },
		{ 2147483648.0, INT32_MAX, 2147483648u, 2147483648ll, 2147483648ull, 255 },
		{ -2147483648.5, INT32_MIN, 0, -2147483648ll, 0, 0 },
		{ 4294967296.0, INT32_MAX, UINT32_MAX, 4294967296ll, 4294967296ull, 255 },
		{ 9223372036854775808.0, INT32_MAX, UINT32_MAX, i64Max, 9223372036854775808ull, 255 },
		{ -9223372036854775808.0, INT32_MIN, 0, i64Min, 0, 0 },
		{ 18446744073709551616.0, INT32_MAX, UINT32_MAX, i64Max, u64Max, 255 },
		{ 1e300, INT32_MAX, UINT32_MAX, i64Max, u64Max, 255 },
		{ 255.5, 255, 255, 255, 255, 255 },
		{ 256.0, 256, 256, 256, 256, 255 },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.i32, Rtt_ToInt32( c.v ) ) << c.v;
		EXPECT_EQ( c.u32, Rtt_ToUInt32( c.v ) ) << c.v;
		EXPECT_EQ( c.i64, Rtt_ToInt64( c.v ) ) << c.v;
		EXPECT_EQ( c.u64, Rtt_ToUInt64( c.v ) ) << c.v;
		EXPECT_EQ( c.u8, Rtt_ToUInt8( c.v ) ) << c.v;
		EXPECT_EQ( (size_t)c.u64, Rtt_ToSize( c.v ) ) << c.v;
	}
	// Conversion to float does not clamp to the largest finite value; a double out of range
	// becomes infinity.
	EXPECT_EQ( std::numeric_limits< float >::infinity(), Rtt_ToFloat( 1e300 ) );
	EXPECT_EQ( 1.5f, Rtt_ToFloat( 1.5 ) );
}

TEST( NumberConversion, LuaStackValues )
{
	// The four pushes below take the fixed indices 1 to 4, which the checks use.
	lua_State* L = luaL_newstate();
	lua_pushnumber( L, 1e20 );
	lua_pushstring( L, "12.7" );
	lua_pushstring( L, "abc" );
	lua_pushnil( L );
	EXPECT_EQ( INT32_MAX, Rtt_LuaToInt32( L, 1 ) );
	EXPECT_EQ( 12, Rtt_LuaToInt32( L, 2 ) ); // numeric strings convert as Lua does
	// Text that is not a number, like nil, quietly converts to 0, unlike with the checking variant
	// further down.
	EXPECT_EQ( 0, Rtt_LuaToInt32( L, 3 ) );
	EXPECT_EQ( 0u, Rtt_LuaToUInt32( L, 4 ) );
	EXPECT_EQ( INT64_MAX, Rtt_LuaToInt64( L, 1 ) );
	// Index 4 holds nil, which counts as not given, so the default 7 is returned.
	EXPECT_EQ( 7, Rtt_LuaOptInt32( L, 4, 7 ) );

	// A non-number is an argument error, caught by a protected call.
	lua_pushcfunction( L, []( lua_State* L ) -> int {
		// For a bad argument the check raises a Lua error and does not return, so nothing is
		// pushed and the error message becomes the value that lua_pcall leaves on top.
		lua_pushnumber( L, Rtt_LuaCheckInt32( L, 1 ) );
		return 1;
	} );
	lua_pushstring( L, "not a number" );
	EXPECT_NE( 0, lua_pcall( L, 1, 1, 0 ) );
	EXPECT_NE( nullptr, strstr( lua_tostring( L, -1 ), "number expected" ) );
	lua_close( L );
}
