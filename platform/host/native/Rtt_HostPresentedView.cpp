#include "platform/host/native/Rtt_HostPresentedView.h"

#include "platform/host/native/Rtt_HostPanelCanvas.h"

#include <cmath>

namespace Rtt
{

HostPresentedView::HostPresentedView( const std::string& label, Close close )
:	fVeil(),
	fBox(),
	fClose( std::move( close ) )
{
	fVeil.SetModal( true );
	fVeil.SetTouchHandler( [this]( int phase, float, float )
	{
		if ( HostNativePanel::kEnded == phase ) { Closed(); }
		return true;
	} );
	fVeil.SetKeyHandler( [this]( int code )
	{
		if ( HostPanelCanvas::kEscapeKey == code ) { Closed(); }
	} );
	fVeil.CoverView();
	// 0.8 of the view's width and 0.4 of its height at its present size; the panel wraps and
	// cuts its label inside the box.
	fBox.SetBackground( 0.2f, 0.2f, 63.0f / 255.0f, 1.0f );
	fBox.SetBorder( 1.0f, 1.0f, 1.0f, 1.0f, 2.0f );
	HostNativePanel* box = &fBox;
	auto place = [box]()
	{
		const HostNativeLayer& layer = HostNativeLayer::Shared();
		const float w = (float)layer.GetSurfaceWidth(), h = (float)layer.GetSurfaceHeight();
		box->SetFrame( std::round( w * 0.1f ), std::round( h * 0.3f ), std::round( w * 0.8f ), std::round( h * 0.4f ) );
	};
	place();
	fBox.SetWillDraw( place );
	fBox.SetText( label, 14.0f, 1.0f, 1.0f, 1.0f, 1.0f );
}

void
HostPresentedView::Closed()
{
	// The close function destroys this view: it runs from a copy, and nothing of this is
	// touched afterwards.
	Close close = fClose;
	if ( close ) { close(); }
}

} // namespace Rtt
