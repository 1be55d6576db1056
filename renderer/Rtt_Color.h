// Packed RGBA colours: four bytes r, g, b, a in that order in memory.
#ifndef _Rtt_Color_H__
#define _Rtt_Color_H__

#include <cstdint>

namespace Rtt
{

typedef uint32_t Color;

struct RGBA
{
	uint8_t r;
	uint8_t g;
	uint8_t b;
	uint8_t a;

	// a becomes Multiply( alpha, a ).
	void ModulateAlpha( uint8_t alpha );
	// r, g and b become Multiply( c, a ).
	void PremultiplyAlpha();

	// The product of two levels (255 standing for 1), rounded to the nearest level: products
	// of several alphas stay within one level of the exact product, where dividing by 256
	// would lose a level at each step (128 under 128 would give 63, then 62 once premultiplied).
	static uint8_t Multiply( unsigned x, unsigned y );
	// A component from 0 to 1 as the nearest level (0.5 gives 128); clamped, NaN gives 0.
	static uint8_t FromUnit( double v );

	Color ToColor() const;
	static RGBA FromColor( Color color );
};

static_assert( sizeof( RGBA ) == 4, "RGBA is four bytes" );

enum : Color
{
	kColorZero = 0,
	kColorWhite = 0xFFFFFFFF
};

inline Color ColorZero() { return kColorZero; }
inline Color ColorWhite() { return kColorWhite; }

} // namespace Rtt

#endif // _Rtt_Color_H__
