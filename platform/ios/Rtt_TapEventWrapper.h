// A tap waiting to be dispatched: owns the TapEvent made from the touch that ended, with the
// touch's tap count and position in pixels, for as long as the view keeps it.
#ifndef _Rtt_TapEventWrapper_H__
#define _Rtt_TapEventWrapper_H__

#include "Rtt_LumoraView.h"

namespace Rtt
{

class TapEvent;

class TapEventWrapper
{
	public:
		TapEventWrapper( const LumoraView::HostTouch& touch, const LumoraView& view );
		~TapEventWrapper();

		TapEventWrapper( const TapEventWrapper& ) = delete;
		TapEventWrapper& operator=( const TapEventWrapper& ) = delete;

	public:
		const TapEvent* GetEvent() const { return fEvent; }

	private:
		TapEvent* fEvent;
};

} // namespace Rtt

#endif // _Rtt_TapEventWrapper_H__
