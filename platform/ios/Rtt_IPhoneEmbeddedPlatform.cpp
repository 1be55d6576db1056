#include "Rtt_IPhoneEmbeddedPlatform.h"

#include "Rtt_IPhoneScreenSurface.h"
#include "Rtt_IPhoneViewControllerTimer.h"
#include "Rtt_LumoraView.h"

namespace Rtt
{

IPhoneEmbeddedPlatform::IPhoneEmbeddedPlatform( LumoraView& view )
:	HostPlatform( view.GetPlatformSettings().resourceDir.c_str(),
		view.GetPlatformSettings().sandboxDir.empty() ? nullptr : view.GetPlatformSettings().sandboxDir.c_str(),
		view.GetPlatformSettings().manualClock ? HostClock::kManualClock : HostClock::kRealClock ),
	fView( view )
{
	const LumoraView::PlatformSettings& settings = view.GetPlatformSettings();
	GetBundle().SetIdentifier( settings.appId );
	GetBundle().SetDisplayName( settings.appId );
	// Runs on the virtual clock open no URLs.
	GetURLOpener().SetEnabled( ! settings.manualClock );
	SetScreen( &view.GetScreen() );
	// The device registers this view's sensor observers.
	GetIPhoneDevice().SetView( &view );
}

IPhoneEmbeddedPlatform::~IPhoneEmbeddedPlatform()
{
}

PlatformTimer*
IPhoneEmbeddedPlatform::CreateTimer( MCallback& callback )
{
	return new IPhoneViewControllerTimer( callback, fView.GetController() );
}

PlatformSurface*
IPhoneEmbeddedPlatform::CreateScreenSurface() const
{
	return new IPhoneScreenSurface( fView );
}

} // namespace Rtt
