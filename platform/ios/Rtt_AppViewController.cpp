/*
 * Keeps the interface orientation and hands it to the view, when a rotation is announced and again
 * on each layout pass, and derives the supported orientations from the application's properties.
 */
#include "Rtt_AppViewController.h"

#include "Rtt_LumoraAppDelegate.h"
#include "Rtt_LumoraView.h"

namespace Rtt
{

// The edge mask 5 is 1 + 4; PreferredScreenEdgesDeferringSystemGestures gives 0 instead until
// deferral is switched on.
AppViewController::AppViewController( const NativeValue& info )
:	fInfo( info ),
	fDeferSystemGestures( false ),
	fDeferEdges( 5 ), // top and bottom
	fPrefersHomeIndicatorAutoHidden( false ),
	fPrefersStatusBarHidden( false ),
	fPreferredStatusBarStyle( 0 ),
	fInterfaceOrientation( 1 )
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
	// Portrait until the interface turns: resizing a desktop window re-scales the content
	// instead.
	return fInterfaceOrientation;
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
	// Stored even without a view, so a later layout pass reports the new orientation.
	fInterfaceOrientation = orientation;
	if ( LumoraView* view = GetView() ) { view->NotifyRuntimeAboutOrientationChange( orientation ); }
}

} // namespace Rtt
