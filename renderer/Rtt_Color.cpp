#include "renderer/Rtt_Color.h"

#include <cstring>

namespace Rtt
{

void RGBA::ModulateAlpha( uint8_t alpha )
{
	if ( alpha != 255 )
	{
		a = uint8_t( ( unsigned( alpha ) * a ) >> 8 );
	}
}

void RGBA::PremultiplyAlpha()
{
	if ( a != 255 )
	{
		r = uint8_t( ( unsigned( r ) * a ) >> 8 );
		g = uint8_t( ( unsigned( g ) * a ) >> 8 );
		b = uint8_t( ( unsigned( b ) * a ) >> 8 );
	}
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
