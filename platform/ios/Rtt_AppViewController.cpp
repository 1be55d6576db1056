#include "Rtt_AppViewController.h"

#include "Rtt_LumoraAppDelegate.h"
#include "Rtt_LumoraView.h"

namespace Rtt
{

AppViewController::AppViewController( const NativeValue& info )
:	fInfo( info ),
	fDeferSystemGestures( false ),
	fDeferEdges( 5 ), // top and bottom
	fPrefersHomeIndicatorAutoHidden( false ),
	fPrefersStatusBarHidden( false ),
	fPreferredStatusBarStyle( 0 )
{
}

int
AppViewController::SupportedInterfaceOrientations() const
{
	return LumoraAppDelegate::OrientationMask( fInfo, "LumoraViewSupportedInterfaceOrientations" );
}

int
AppViewController::InterfaceOrientation() const
{
	// A desktop window is not turned: resizing it re-scales the content instead.
	return 1;
}

void
AppViewController::ViewWillLayoutSubviews()
{
	if ( LumoraView* view = GetView() )
	{
		view->NotifyRuntimeAboutOrientationChange( InterfaceOrientation() );
	}
}

void
AppViewController::WillRotateToInterfaceOrientation( int orientation )
{
	if ( LumoraView* view = GetView() ) { view->NotifyRuntimeAboutOrientationChange( orientation ); }
}

} // namespace Rtt
