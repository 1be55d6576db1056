// A view a service presents over the game in a window (a game-centre view, the store's
// offer-code sheet): a box naming it in the middle of the view, over a clear modal panel
// that covers the view and takes every touch and key while it shows. The player closes it
// with Escape or a click anywhere (inside the box or out); the game hears neither, and gets
// its input back once the view is gone. Every presented view closes through the one close
// function given here, which runs the service's own close (as a script line would) and
// must end with the view destroyed.
//
//     fSheet.reset( new HostPresentedView( "Store: offer code (simulated)", [this]() { Dismiss(); } ) );
//
// Several may show at once: the topmost takes the input. Main thread only.
#ifndef _Rtt_HostPresentedView_H__
#define _Rtt_HostPresentedView_H__

#include "platform/host/native/Rtt_HostNativeLayer.h"

#include <functional>
#include <string>

namespace Rtt
{

class HostPresentedView
{
	public:
		using Close = std::function< void() >;

		// Shows the view on top; close runs when the player closes it.
		HostPresentedView( const std::string& label, Close close );

		HostPresentedView( const HostPresentedView& ) = delete;
		HostPresentedView& operator=( const HostPresentedView& ) = delete;

	private:
		// Runs the close function; this may be destroyed when it returns.
		void Closed();

	private:
		HostNativePanel fVeil;
		HostNativePanel fBox;
		Close fClose;
};

} // namespace Rtt

#endif // _Rtt_HostPresentedView_H__
