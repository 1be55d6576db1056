// 16.16 fixed-point numbers: a signed 32-bit integer whose low 16 bits are the fraction.
// 0x10000 is 1.0; 0x7FFFFFFF and 0x80000000 stand for plus and minus infinity.
//
// Every operation is free of undefined behaviour: conversions from float saturate (NaN
// gives 0), and results that do not fit saturate to the infinities.
#ifndef _Rtt_Fixed_H__
#define _Rtt_Fixed_H__

#include "Core/Rtt_Types.h"

#include <cmath>

typedef S32 Rtt_Fixed;

constexpr Rtt_Fixed Rtt_FIXED_ONE = 0x10000;
constexpr Rtt_Fixed Rtt_FIXED_INFINITY = 0x7FFFFFFF;
constexpr Rtt_Fixed Rtt_FIXED_NEGATIVE_INFINITY = (Rtt_Fixed)0x80000000u;

// Clamps a 64-bit intermediate into the fixed range.
inline Rtt_Fixed Rtt_FixedSaturate( S64 v )
{
	if ( v > (S64)Rtt_FIXED_INFINITY ) { return Rtt_FIXED_INFINITY; }
	if ( v < (S64)Rtt_FIXED_NEGATIVE_INFINITY ) { return Rtt_FIXED_NEGATIVE_INFINITY; }
	return (Rtt_Fixed)v;
}

// The low 16 bits of the integer become the integer part.
inline Rtt_Fixed Rtt_IntToFixed( S32 i ) { return (Rtt_Fixed)( (U32)i << 16 ); }

// Rounded to the nearest integer ((x + 0x8000) >> 16, computed without overflow).
inline S32 Rtt_FixedToInt( Rtt_Fixed x ) { return (S32)( ( (S64)x + 0x8000 ) >> 16 ); }

// The float times 65536, truncated toward zero; saturating, NaN gives 0.
inline Rtt_Fixed Rtt_FloatToFixed( float f )
{
	if ( std::isnan( f ) ) { return 0; }
	double v = (double)f * 65536.0;
	if ( v >= 2147483647.0 ) { return Rtt_FIXED_INFINITY; }
	if ( v <= -2147483648.0 ) { return Rtt_FIXED_NEGATIVE_INFINITY; }
	return (Rtt_Fixed)v;
}

inline float Rtt_FixedToFloat( Rtt_Fixed x ) { return (float)x * ( 1.0f / 65536.0f ); }

// ((a_lo * b_lo + 0x8000) >> 16) + b_lo * a_hi + a * b_hi, in wrapping 32-bit arithmetic.
inline Rtt_Fixed Rtt_FixedMul( Rtt_Fixed a, Rtt_Fixed b )
{
	U32 aLo = (U32)a & 0xFFFFu;
	U32 bLo = (U32)b & 0xFFFFu;
	U32 aHi = (U32)( a >> 16 );
	U32 bHi = (U32)( b >> 16 );
	U32 r = ( ( aLo * bLo + 0x8000u ) >> 16 ) + bLo * aHi + (U32)a * bHi;
	return (Rtt_Fixed)r;
}

inline bool Rtt_FixedIsInfinite( Rtt_Fixed x )
{
	return Rtt_FIXED_INFINITY == x || Rtt_FIXED_NEGATIVE_INFINITY == x;
}

// 0 when a is 0 or b is an infinity; a when b is 1.0; a 0 divisor gives plus infinity
// for a > 0 and minus infinity otherwise; else (a * 65536) / b truncated, saturated.
inline Rtt_Fixed Rtt_FixedDiv( Rtt_Fixed a, Rtt_Fixed b )
{
	if ( 0 == a || Rtt_FixedIsInfinite( b ) ) { return 0; }
	if ( Rtt_FIXED_ONE == b ) { return a; }
	if ( 0 == b ) { return a > 0 ? Rtt_FIXED_INFINITY : Rtt_FIXED_NEGATIVE_INFINITY; }
	return Rtt_FixedSaturate( ( (S64)a * 65536 ) / b );
}

// As Rtt_FixedDiv, but a 0 divisor gives 0.
inline Rtt_Fixed Rtt_FixedDivNoSaturation( Rtt_Fixed a, Rtt_Fixed b )
{
	return 0 == b ? 0 : Rtt_FixedDiv( a, b );
}

// Through float.
inline Rtt_Fixed Rtt_FixedSqrt( Rtt_Fixed x ) { return Rtt_FloatToFixed( sqrtf( Rtt_FixedToFloat( x ) ) ); }
inline Rtt_Fixed Rtt_FixedLog2( Rtt_Fixed x ) { return Rtt_FloatToFixed( log2f( Rtt_FixedToFloat( x ) ) ); }
inline Rtt_Fixed Rtt_FixedCos( Rtt_Fixed x ) { return Rtt_FloatToFixed( cosf( Rtt_FixedToFloat( x ) ) ); }
inline Rtt_Fixed Rtt_FixedSin( Rtt_Fixed x ) { return Rtt_FloatToFixed( sinf( Rtt_FixedToFloat( x ) ) ); }
inline Rtt_Fixed Rtt_FixedTan( Rtt_Fixed x ) { return Rtt_FloatToFixed( tanf( Rtt_FixedToFloat( x ) ) ); }

inline Rtt_Fixed Rtt_FixedAverage( Rtt_Fixed a, Rtt_Fixed b ) { return (Rtt_Fixed)( ( (S64)a + b ) >> 1 ); }
inline Rtt_Fixed Rtt_FixedDouble( Rtt_Fixed x ) { return Rtt_FixedSaturate( (S64)x * 2 ); }
inline Rtt_Fixed Rtt_FixedHalve( Rtt_Fixed x ) { return x >> 1; }
inline Rtt_Fixed Rtt_FixedQuarter( Rtt_Fixed x ) { return x >> 2; }
inline Rtt_Fixed Rtt_FixedEighth( Rtt_Fixed x ) { return x >> 3; }
inline Rtt_Fixed Rtt_FixedSixteenth( Rtt_Fixed x ) { return x >> 4; }
inline Rtt_Fixed Rtt_FixedAbs( Rtt_Fixed x ) { return Rtt_FixedSaturate( x < 0 ? -(S64)x : (S64)x ); }
inline Rtt_Fixed Rtt_FixedMin( Rtt_Fixed a, Rtt_Fixed b ) { return a < b ? a : b; }
inline Rtt_Fixed Rtt_FixedMax( Rtt_Fixed a, Rtt_Fixed b ) { return a > b ? a : b; }

#endif // _Rtt_Fixed_H__
