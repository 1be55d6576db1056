/*
 * Does 8-bit colour arithmetic with rounding, and converts between RGBA and Color by copying
 * bytes.
 */
#include "renderer/Rtt_Color.h"

#include <cstring>

namespace Rtt
{

uint8_t RGBA::Multiply( unsigned x, unsigned y )
{
	// x * y / 255 rounded, exact for every pair of bytes.
	unsigned t = x * y + 128u;
	// For 128 and 128, t is 16512, and ( 16512 + 64 ) >> 8 gives 64.
	return uint8_t( ( t + ( t >> 8 ) ) >> 8 );
}

uint8_t RGBA::FromUnit( double v )
{
	// Written as a negation because NaN fails v > 0.0 and must not reach the cast.
	if ( ! ( v > 0.0 ) ) { return 0; }
	if ( v >= 1.0 ) { return 255; }
	return uint8_t( v * 255.0 + 0.5 );
}

void RGBA::ModulateAlpha( uint8_t alpha )
{
	a = Multiply( alpha, a );
}

void RGBA::PremultiplyAlpha()
{
	r = Multiply( r, a );
	g = Multiply( g, a );
	b = Multiply( b, a );
}

Color RGBA::ToColor() const
{
	Color c;
	memcpy( &c, this, sizeof( c ) );
	return c;
}

RGBA RGBA::FromColor( Color color )
{
	RGBA rgba;
	memcpy( &rgba, &color, sizeof( rgba ) );
	return rgba;
}

} // namespace Rtt
