// The application shell: builds the view controller and the engine view, shows the
// splash, creates the application platform and runtime delegate, hands the launch options
// to the game and begins the run loop; later it turns the application's life cycle into
// engine operations (inactive and active suspend and resume, termination tears the view
// down, a memory warning, an opened URL) and passes every message on to the plug-in
// application delegates. It is also the runtime object plug-ins see (suspend, resume, L).
#ifndef _Rtt_AppDelegate_H__
#define _Rtt_AppDelegate_H__

#include "Rtt_AppViewController.h"
#include "Rtt_LumoraView.h"
#include "Rtt_ShakeDetector.h"
#include "platform/host/Rtt_HostSensors.h"
#include "platform/host/services/Rtt_HostNotifications.h"

#include "Core/Rtt_Types.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_NativeValue.h"

#include <functional>
#include <memory>
#include <string>

struct lua_State;

namespace Rtt
{

class HostScreen;
class LumoraAppDelegate;
class Runtime;

class AppDelegate : public LumoraViewLaunchDelegate, public HostAccelerometerDelegate, public HostNotificationsApplication
{
	public:
		// The splash image looked for in the bundle.
		static const char kSplashFileName[];
		// It shows until this long after launch at the earliest, the last kSplashFadeMs
		// fading out.
		static constexpr double kSplashMinimumMs = 2500.0;
		static constexpr double kSplashFadeMs = 400.0;

	public:
		// info: the application's properties; settings: what the platform is made from.
		AppDelegate( HostScreen& screen, const LumoraView::PlatformSettings& settings, const NativeValue& info );
		~AppDelegate() override;

		AppDelegate( const AppDelegate& ) = delete;
		AppDelegate& operator=( const AppDelegate& ) = delete;

	public:
		// The launch options hold the launch URL under "url" when there is one.
		bool WillFinishLaunching( const NativeValue& options );
		bool DidFinishLaunching( const NativeValue& options );
		void ApplicationWillResignActive();
		void ApplicationDidBecomeActive();
		void ApplicationDidEnterBackground();
		void ApplicationWillEnterForeground();
		// The application's end comes in two parts: the notices (the plug-ins' delegates and
		// the game's "applicationExit"), while every part of the run still works, then
		// Terminate, which takes the runtime down (the Lua state closes). The run's ending
		// calls Terminate once the recordings are kept.
		void ApplicationWillTerminate();
		void Terminate();
		void ApplicationDidReceiveMemoryWarning();
		bool OpenURL( const std::string& url );
		int SupportedInterfaceOrientations();

		// The runtime object of plug-ins: nested suspends of the runtime itself.
		void Suspend();
		void Resume();
		Runtime* GetRuntime() const;
		lua_State* L() const;

		S64 RunView( LumoraView& view, const char* path, const NativeValue* parameters ) override;
		void SetLaunchArgs( const NativeValue& options );

		// The splash: shown at launch when the bundle has the image; once the main chunk
		// loaded the view is suspended and the image fades out, ending kSplashMinimumMs
		// after launch at the earliest; then the view resumes. Time is the platform's clock.
		void ShowSplashScreen();
		void DidLoadMain();
		void HideSplashScreen();
		// Advances the splash to now (the host calls it once per refresh).
		void UpdateSplash();
		bool IsSplashShown() const { return fSplashShown; }
		// The image's opacity now: 1 until the fade begins, then easing in to 0.
		float GetSplashImageAlpha() const;
		const std::string& GetSplashPath() const { return fSplashPath; }

		// What runs once the main chunk loaded, after the splash hand-over.
		void SetDidLoadMainHook( const std::function< void() >& hook ) { fDidLoadMainHook = hook; }
		// What runs once the runtime's Lua libraries are open, before the configuration runs.
		void SetDidInitLuaLibrariesHook( const std::function< void( lua_State* ) >& hook ) { fDidInitLuaLibrariesHook = hook; }
		void DidInitLuaLibraries( lua_State* L ) { if ( fDidInitLuaLibrariesHook ) { fDidInitLuaLibrariesHook( L ); } }
		// The host's loader of the splash image (it decodes the image for drawing): an image
		// it cannot read shows no splash, so the launch goes on as without one. Without a
		// loader, an image that exists is shown.
		void SetSplashImageLoader( const std::function< bool( const std::string& ) >& loader ) { fSplashLoader = loader; }

		// The accelerometer's samples while the device made this its delegate: gravity is
		// filtered from the samples (0.9 of the old value, 0.1 of the sample), the instant
		// acceleration is the sample less gravity, a shake is told by the shake rule on the
		// engine's clock; every sample but the first of a series dispatches an
		// "accelerometer" event with the time since the previous sample.
		void DidAccelerate( double x, double y, double z, double timestamp ) override;
		// The next sample begins a new series (the accelerometer was switched off).
		void ResetAccelerometerTimeStamp() { fHasAccelerometerTimeStamp = false; }

		// The notification services' messages go on to the plug-in delegates, inside the
		// runtime's work section (the delegates enter the game's Lua). The
		// application is in the background after it entered it, inactive while the view is
		// suspended, else active; opening a notification makes it active again.
		void NotifyDelegates( const char* message, const NativeValue& argument ) override;
		int GetApplicationState() const override;
		void BringToFront() override;

	public:
		LumoraView& GetView() const { return *fView; }
		AppViewController& GetViewController() const { return *fViewController; }
		const NativeValue& GetInfo() const { return fInfo; }
		const std::string& GetPluginsDirectory() const { return fPluginsDirectory; }
		// The plug-in delegates' forwarder once the runtime delegate exists, else null.
		LumoraAppDelegate* GetLumoraAppDelegate() const;
		const NativeValue& GetLaunchOptions() const { return fLaunchOptions; }
		bool IsAppStarted() const { return fIsAppStarted; }
		bool DidFailToStart() const { return fFailed; }

	private:
		double NowMs() const;
		void PassOn( const char* message, const NativeValue* argument = nullptr );
		void InitializeWithApplication( const NativeValue& options );
		void DecideBackgroundModes();
		// Ease-in timing of the fade at progress p (0..1).
		static double EaseIn( double p );

	private:
		NativeValue fInfo;
		std::unique_ptr< AppViewController > fViewController;
		std::unique_ptr< LumoraView > fView;
		int fSuspendCount;
		bool fIsAppStarted;
		bool fAppEnteredBackground;
		bool fFailed;
		double fAppLaunchTime; // ms on the platform's clock
		NativeValue fLaunchOptions;
		std::string fPluginsDirectory;
		std::string fSplashPath;
		bool fSplashShown;
		bool fSplashFading; // the fade is scheduled
		double fFadeStart; // ms
		bool fTerminating; // the termination notices went out
		std::function< void() > fDidLoadMainHook;
		std::function< void( lua_State* ) > fDidInitLuaLibrariesHook;
		std::function< bool( const std::string& ) > fSplashLoader;
		// The accelerometer's filter (g), kept across activations, and its series.
		double fGravityAccel[3] = { 0.0, 0.0, 0.0 };
		double fInstantAccel[3] = { 0.0, 0.0, 0.0 };
		ShakeDetector fShakeDetector;
		bool fHasAccelerometerTimeStamp = false;
		double fLastAccelerometerTimeStamp = 0.0; // seconds, the sensor's clock
};

} // namespace Rtt

#endif // _Rtt_AppDelegate_H__
