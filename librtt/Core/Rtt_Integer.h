// Integer helpers: powers of two and alignment.
#ifndef _Rtt_Integer_H__
#define _Rtt_Integer_H__

#include "Core/Rtt_Types.h"

// Smallest power of two not below v; 0 for 0, and 0 when v exceeds 2^31 (no 32-bit
// power of two is large enough).
inline U32 Rtt_NextPowerOfTwo( U32 v )
{
	if ( 0 == v || v > 0x80000000u ) { return 0; }
	--v;
	v |= v >> 1;
	v |= v >> 2;
	v |= v >> 4;
	v |= v >> 8;
	v |= v >> 16;
	return v + 1;
}

inline bool Rtt_IsPowerOfTwo( U64 v )
{
	return v != 0 && 0 == ( v & ( v - 1 ) );
}

// a must be a power of two.
inline bool Rtt_IsAligned( U64 v, U64 a )
{
	return 0 == ( v & ( a - 1 ) );
}

// (v + a - 1) rounded down to a multiple of a; a must be a power of two.
inline U64 Rtt_RoundUp( U64 v, U64 a )
{
	return ( v + a - 1 ) & ~( a - 1 );
}

#endif // _Rtt_Integer_H__
