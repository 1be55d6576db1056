// The application's platform: the embedded platform plus the status-bar mode the
// application's view controller keeps and the store (in-app purchases).
#ifndef _Rtt_IPhonePlatform_H__
#define _Rtt_IPhonePlatform_H__

#include "Rtt_IPhoneEmbeddedPlatform.h"
#include "Rtt_IPhoneMediaProvider.h"

#include <memory>

namespace Rtt
{

class AppViewController;
class AppleStoreProvider;
class HostNativePanel;
class IPhoneWebPopup;
class IPhoneVideoPlayer;

class IPhonePlatform : public IPhoneEmbeddedPlatform
{
	public:
		IPhonePlatform( LumoraView& view, AppViewController& controller );
		~IPhonePlatform() override;

	public:
		// 0 hidden, 1 default, 2 translucent, 3 dark, 4 light transparent, 5 dark transparent.
		void SetStatusBarMode( int mode ) override;
		int GetStatusBarMode() const override;
		// The engine view keeps the tap delay.
		void SetTapDelay( float seconds ) override;
		float GetTapDelay() const override;
		// Local notifications through the notifications plug-in (require
		// "plugin.notifications"): its scheduleNotification makes them; the handle is the
		// plug-in's notification object, retained once more. Cancelling without a handle
		// cancels all and clears the badge.
		void* ScheduleNotification( lua_State* L, int index ) override;
		void ReleaseNotification( void* notification ) override;
		void CancelNotification( void* notification ) override;
		// The "apple" store over the simulated purchase service, made on first use; null
		// when services.json says the store is not available.
		PlatformStoreProvider* GetStoreProvider( const LuaStateHandle& handle ) override;

		// The photo and video pickers over the host's media picker, made on first use; a
		// saved image is copied into the sandbox's photo album (Media/Photos), and a bitmap
		// (a capture) is added there as a PNG, each under the next free IMG_NNNN name.
		PlatformImageProvider* GetImageProvider( const LuaStateHandle& handle ) override;
		PlatformVideoProvider* GetVideoProvider( const LuaStateHandle& handle ) override;
		bool SaveImageToPhotoLibrary( const char* filePath ) const override;
		bool AddBitmapToPhotoLibrary( BitmapSource* bitmap ) const override;

		// Alerts through the host's alerts (one at a time), the activity indicator as a
		// panel of the native layer over the whole view, the text widgets, keyboard focus
		// and the system pop-ups.
		void* ShowNativeAlert( const char* title, const char* message, const char** buttonLabels, U32 numButtons,
			LuaResource* listener ) override;
		void CancelNativeAlert( void* alert, S32 index ) override;
		void SetActivityIndicator( bool visible ) override;
		// The web pop-up, made on first use over the runtime's display.
		WebPopup* GetWebPopup() const override;
		PlatformDisplayObject* CreateNativeTextBox( const Rect& bounds ) const override;
		PlatformDisplayObject* CreateNativeTextField( const Rect& bounds ) const override;
		PlatformDisplayObject* CreateNativeMapView( const Rect& bounds ) const override;
		// The inline video and the full-screen player (one, made on first use) over the
		// host's video playback.
		PlatformDisplayObject* CreateNativeVideo( const Rect& bounds ) const override;
		// The web view over the host's web engine.
		PlatformDisplayObject* CreateNativeWebView( const Rect& bounds ) const override;
		PlatformVideoPlayer* GetVideoPlayer( const LuaStateHandle& handle ) override;
		void SetKeyboardFocus( PlatformDisplayObject* textObject ) const override;
		bool CanShowPopup( const char* name ) const override;
		bool ShowPopup( lua_State* L, const char* name, int optionsIndex ) const override;
		bool HidePopup( const char* name ) const override;
		// "prefersHomeIndicatorAutoHidden" and "preferredScreenEdgesDeferringSystemGestures"
		// (booleans, off at launch): the view controller's; other keys are the embedded
		// platform's.
		void SetNativeProperty( lua_State* L, const char* key, int valueIndex ) override;
		int PushNativeProperty( lua_State* L, const char* key ) const override;
		// "exitApplication" ends the run as closing the window does.
		bool RequestSystem( lua_State* L, const char* actionName, int optionsIndex ) const override;
		// In a window the runtime-error alert is also shown as a message box.
		void RuntimeErrorNotification( const char* errorType, const char* message, const char* stackTrace ) override;

		// The activity indicator's panel (null until first shown).
		const HostNativePanel* GetActivityIndicator() const { return fIndicator.get(); }

	private:
		// The folders web pages and mail attachments may come from: the game's bundle and
		// sandbox; website data goes to the sandbox's Library.
		void ConfigureWebFolders() const;

	private:
		// Where web pages may come from and where website data goes, before the first view.
		void ConfigureWebViews() const;

	private:
		AppViewController& fController;
		int fStatusBarStyle; // 0 default, 1 translucent, 2 dark
		std::unique_ptr< AppleStoreProvider > fStoreProvider;
		std::unique_ptr< HostNativePanel > fIndicator; // a grey veil with the spinner
		std::unique_ptr< HostNativePanel > fSpinner;
		mutable std::unique_ptr< IPhoneWebPopup > fWebPopup;
		std::unique_ptr< IPhoneImageProvider > fImageProvider;
		std::unique_ptr< IPhoneVideoProvider > fVideoProvider;
		std::unique_ptr< IPhoneVideoPlayer > fVideoPlayer;
};

} // namespace Rtt

#endif // _Rtt_IPhonePlatform_H__
