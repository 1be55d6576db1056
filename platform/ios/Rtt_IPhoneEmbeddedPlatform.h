// The platform the engine view makes for itself: the host platform whose frame timer is
// the view controller's refresh.
#ifndef _Rtt_IPhoneEmbeddedPlatform_H__
#define _Rtt_IPhoneEmbeddedPlatform_H__

#include "Rtt_HostPlatform.h"

namespace Rtt
{

class LumoraView;

class IPhoneEmbeddedPlatform : public HostPlatform
{
	public:
		explicit IPhoneEmbeddedPlatform( LumoraView& view );
		~IPhoneEmbeddedPlatform() override;

	public:
		PlatformTimer* CreateTimer( MCallback& callback ) override;
		// The screen surface over the view (IPhoneScreenSurface).
		PlatformSurface* CreateScreenSurface() const override;
		// "applicationIconBadgeNumber": the application's icon badge, kept by the
		// notification services (an integer; setting it registers the notification types
		// badge, sound and alert first). "applicationSupportsShakeToEdit" (on at launch) and
		// "networkActivityIndicatorVisible" (off): the application's switches (booleans).
		void SetNativeProperty( lua_State* L, const char* key, int valueIndex ) override;
		int PushNativeProperty( lua_State* L, const char* key ) const override;
		// The application's status bar in points (20) and in pixels (20 points at the
		// screen's scale) while it shows; 0 while hidden.
		int GetStatusBarHeight() const override;
		int GetTopStatusBarHeightPixels() const override;

		LumoraView& GetView() const { return fView; }

		// The application's status bar (shown at launch).
		bool IsStatusBarHidden() const { return fStatusBarHidden; }
		void SetStatusBarHidden( bool hidden ) { fStatusBarHidden = hidden; }

	private:
		LumoraView& fView;
		bool fStatusBarHidden;
		bool fSupportsShakeToEdit;
		bool fNetworkActivityIndicatorVisible;
};

} // namespace Rtt

#endif // _Rtt_IPhoneEmbeddedPlatform_H__
