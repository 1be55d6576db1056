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

	// Unless alpha is 255, a = ( alpha * a ) >> 8.
	void ModulateAlpha( uint8_t alpha );
	// Unless a is 255, r, g and b become ( c * a ) >> 8.
	void PremultiplyAlpha();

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
