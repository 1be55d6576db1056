/*
 * Sets up the host platform from the engine view's settings and ties frame timer, screen and
 * sensor observers to that view. The native properties are matched by key: the badge number lives
 * in the shared notification services, the two switches in fields here. Timer, surface and screen
 * all refer back to the view, so it has to outlive this platform.
 */
#include "Rtt_IPhoneEmbeddedPlatform.h"

#include "Rtt_IPhoneScreenSurface.h"
#include "Rtt_IPhoneViewControllerTimer.h"
#include "Rtt_LumoraView.h"

#include "platform/host/services/Rtt_HostNotifications.h"

#include "Core/Rtt_NumberConversion.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

// An empty sandbox directory is passed on as null, and manualClock selects the clock the base
// class is built with.
IPhoneEmbeddedPlatform::IPhoneEmbeddedPlatform( LumoraView& view )
:	HostPlatform( view.GetPlatformSettings().resourceDir.c_str(),
		view.GetPlatformSettings().sandboxDir.empty() ? nullptr : view.GetPlatformSettings().sandboxDir.c_str(),
		view.GetPlatformSettings().manualClock ? HostClock::kManualClock : HostClock::kRealClock ),
	fView( view ),
	fStatusBarHidden( false ),
	fSupportsShakeToEdit( true ),
	fNetworkActivityIndicatorVisible( false )
{
	// The application identifier serves as the display name too.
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

// Each call makes a new timer driven by the view's controller; the callback is taken by reference.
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

namespace
{

// The setter and the getter compare against the same three constants, so a key added to one
// belongs in the other as well.
const char kBadgeKey[] = "applicationIconBadgeNumber";
const char kShakeToEditKey[] = "applicationSupportsShakeToEdit";
const char kNetworkActivityKey[] = "networkActivityIndicatorVisible";

// The status bar's height in points; the host's screen has one pixel per point.
const int kStatusBarPoints = 20;
const float kScreenScale = 1.0f;

} // namespace

void
IPhoneEmbeddedPlatform::SetNativeProperty( lua_State* L, const char* key, int valueIndex )
{
	if ( ! key ) { return; }
	if ( 0 == strcmp( key, kBadgeKey ) )
	{
		HostNotifications& notifications = HostNotifications::Shared();
		// The notification types are registered before the number is set, on each assignment.
		notifications.RegisterUserNotificationSettings( HostNotifications::kBadge | HostNotifications::kSound | HostNotifications::kAlert );
		notifications.SetBadgeNumber( Rtt_ToInt32( lua_tonumber( L, valueIndex ) ) );
	}
	else if ( 0 == strcmp( key, kShakeToEditKey ) )
	{
		// Lua truth applies: nil and false switch it off, anything else, even 0, switches it on.
		fSupportsShakeToEdit = lua_toboolean( L, valueIndex );
	}
	else if ( 0 == strcmp( key, kNetworkActivityKey ) )
	{
		fNetworkActivityIndicatorVisible = lua_toboolean( L, valueIndex );
	}
}

int
IPhoneEmbeddedPlatform::PushNativeProperty( lua_State* L, const char* key ) const
{
	if ( ! key ) { return 0; }
	if ( 0 == strcmp( key, kBadgeKey ) )
	{
		lua_pushinteger( L, HostNotifications::Shared().GetBadgeNumber() );
	}
	else if ( 0 == strcmp( key, kShakeToEditKey ) )
	{
		lua_pushboolean( L, fSupportsShakeToEdit );
	}
	else if ( 0 == strcmp( key, kNetworkActivityKey ) )
	{
		lua_pushboolean( L, fNetworkActivityIndicatorVisible );
	}
	else
	{
		// Nothing was pushed, and the count of 0 says so; the handled keys each leave one value
		// and share the return below.
		return 0;
	}
	return 1;
}

int
IPhoneEmbeddedPlatform::GetStatusBarHeight() const
{
	return fStatusBarHidden ? 0 : kStatusBarPoints;
}

// Scales the height in points: 1.0 times 20 gives 20 pixels, and a hidden bar gives 0.
int
IPhoneEmbeddedPlatform::GetTopStatusBarHeightPixels() const
{
	return (int)( kScreenScale * GetStatusBarHeight() );
}

} // namespace Rtt
