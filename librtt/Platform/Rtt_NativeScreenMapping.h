// Content units to screen points for the platform's own views (native widgets, the web
// pop-up): the reciprocals of the display's content-to-screen scale, and content rectangles
// moved by the content origin and scaled into screen points.
#ifndef _Rtt_NativeScreenMapping_H__
#define _Rtt_NativeScreenMapping_H__

#include "Core/Rtt_Rect.h"
#include "Events/Rtt_MContentMapping.h"

namespace Rtt
{

namespace NativeScreenMapping
{

// The reciprocals of the display's content-to-screen scale factors (1 for a zero factor).
inline void
ReciprocalScale( const MContentMapping& display, float& sx, float& sy )
{
	float x = 1.0f, y = 1.0f;
	display.CalculateContentToScreenScale( x, y );
	sx = ( 0.0f != x ) ? 1.0f / x : 1.0f;
	sy = ( 0.0f != y ) ? 1.0f / y : 1.0f;
}

// Translates a content rectangle by the display's content origin and scales it by (sx, sy);
// an empty rectangle stays empty.
inline void
CalculateScreenBounds( const MContentMapping& display, Rect& bounds, float sx, float sy )
{
	if ( bounds.IsEmpty() ) { return; }
	bounds.Translate( display.ContentOriginX(), display.ContentOriginY() );
	bounds.Scale( sx, sy );
}

} // namespace NativeScreenMapping

} // namespace Rtt

#endif // _Rtt_NativeScreenMapping_H__
