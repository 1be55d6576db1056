/*
 * Builds a tap event from a touch's position in the view and its tap count, and owns it until
 * destroyed.
 */
#include "Rtt_TapEventWrapper.h"

#include "Events/Rtt_PointerEvent.h"

namespace Rtt
{

TapEventWrapper::TapEventWrapper( const LumoraView::HostTouch& touch, const LumoraView& view )
:	fEvent( nullptr )
{
	float x = 0.0f, y = 0.0f;
	view.LocationOfTouch( touch, x, y );
	fEvent = new TapEvent( x, y, touch.tapCount );
}

TapEventWrapper::~TapEventWrapper()
{
	delete fEvent;
}

} // namespace Rtt
