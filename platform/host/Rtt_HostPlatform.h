// The platform of this machine, for tests and runs of the lumora program: the platform
// layer's classes (directories, preferences, URLs, ...) with what the engine view gives them
// on a device: a frame timer driven by the host's clock (real or manual), the screen, the
// begin-work and end-work hooks, and a recorded runtime-error alert.
#ifndef _Rtt_HostPlatform_H__
#define _Rtt_HostPlatform_H__

#include "Rtt_HostCameraFeed.h"
#include "Rtt_HostClock.h"
#include "Rtt_HostPlatformDevice.h"
#include "platform/ios/Rtt_IPhoneDevice.h"
#include "platform/ios/Rtt_IPhonePlatformBase.h"

#include <functional>
#include <string>
#include <vector>

namespace Rtt
{

class HostScreen;
class HostTimer;

class HostPlatform : public IPhonePlatformBase
{
	public:
		// What the runtime-error alert showed.
		struct RuntimeErrorAlert
		{
			std::string errorType;
			std::string message;
			std::string stackTrace;
		};

	public:
		// resourceDir: the bundle's resource path (the game's files); sandboxDir: the root of
		// the writable directories (none when null).
		HostPlatform( const char* resourceDir, const char* sandboxDir, HostClock::Mode clockMode = HostClock::kRealClock );
		~HostPlatform() override;

		HostPlatform( const HostPlatform& ) = delete;
		HostPlatform& operator=( const HostPlatform& ) = delete;

	public:
		// MPlatform
		PlatformTimer* CreateTimer( MCallback& callback ) override;
		void RuntimeErrorNotification( const char* errorType, const char* message, const char* stackTrace ) override;
		void ReportRuntimeCreationFailure( const char* title, const char* message ) override;
		void BeginRuntime( const Runtime& runtime ) override;
		void EndRuntime( const Runtime& runtime ) override;
		void Suspend() override;
		void Resume() override;
		MPlatformDevice& GetDevice() const override;
		U64 GetAbsoluteTime() const override { return fClock.Now(); }
		// A surface over the screen set with SetScreen; null without one.
		PlatformSurface* CreateScreenSurface() const override;
		// The image file decoded on this machine, fitted to the screen's size and the GPU's
		// largest texture (no limits without a screen).
		BitmapSource* CreateBitmap( lua_State* L, const char* path, bool isMask ) const override;
		// Fonts through the platform layer's font classes (Rtt_HostPlatformFonts.cpp).
		float GetStandardFontSize() const override;
		S32 GetFontNames( lua_State* L, int index ) const override;
		PlatformFont* CreateSystemFont( int kind, float size ) const override;
		PlatformFont* CreateFont( const char* name, float size ) const override;
		BitmapSource* CreateBitmapMask( const char* text, const PlatformFont& font, float width, float height,
			const char* alignment, float& baselineOffset ) const override;
		void GetFontMetrics( const PlatformFont& font, std::map< std::string, float >& metrics ) const override;
		// PNG or JPEG by the path's extension; a failure is logged.
		bool SaveBitmap( BitmapSource* bitmap, const char* path, float quality ) const override;

		// The screen the display draws on (not owned; must outlive every runtime made on
		// this platform), or null.
		void SetScreen( HostScreen* screen ) { fScreen = screen; }
		HostScreen* GetScreen() const { return fScreen; }

	public:
		// Directories (tests): the bundle's resource path; a system resource directory apart
		// from it; a plug-ins folder in place of the bundle's (null: none); the sandbox root.
		void SetBundleResourcePath( const char* path ) { GetBundle().SetResourcePath( path ); }
		void SetSystemResourceDirectory( const char* path );
		void SetPluginsDirectory( const char* path );
		void SetSandboxDirectory( const char* path ) { GetSandbox().SetRoot( path ); }

		// ApplePlatform
		std::string PluginsDirectory( const char* filename ) const override;

		// Clock and timers
		HostClock& GetClock() { return fClock; }
		const HostClock& GetClock() const { return fClock; }

		// Manual clock: moves the clock forward, firing each running timer at each of its
		// deadlines on the way. Answers the number of ticks delivered.
		int AdvanceClock( double milliseconds );

		// Real clock: sleeps and fires due timers until the time has passed or the stop
		// predicate answers true after a tick. Answers the number of ticks delivered.
		int RunFor( double milliseconds, const std::function< bool() >& stop = nullptr );

		// Fires every running timer that is due now; answers how many fired.
		int FireDueTimers();

		// Records
		const std::vector< RuntimeErrorAlert >& GetRuntimeErrorAlerts() const { return fAlerts; }
		void ClearRuntimeErrorAlerts() { fAlerts.clear(); }
		int GetCreationFailureCount() const { return fCreationFailures; }
		int GetBeginRuntimeCount() const { return fBeginCount; }
		int GetEndRuntimeCount() const { return fEndCount; }
		int GetRuntimeDepth() const { return fDepth; }
		int GetSuspendCount() const { return fSuspendCount; }
		int GetResumeCount() const { return fResumeCount; }

		// Called for each runtime-error alert after it is recorded.
		void SetAlertHandler( const std::function< void( const RuntimeErrorAlert& ) >& handler ) { fAlertHandler = handler; }

		// The device, and the machine's device services under it.
		IPhoneDevice& GetIPhoneDevice() { return fDevice; }
		HostPlatformDevice& GetHostDevice() { return fDeviceServices; }

	public:
		// Timer registration (HostTimer's constructor and destructor).
		void AddTimer( HostTimer* timer );
		void RemoveTimer( HostTimer* timer );

	protected:
		std::string SystemResourcePath( const char* filename ) const override;

	private:
		// The earliest deadline of a running timer not in `exclude`, or null.
		HostTimer* NextTimer( const std::vector< HostTimer* >& exclude ) const;

	private:
		HostClock fClock;
		HostCameraFeed fCameras; // the camera textures' pictures while this platform lives
		HostPlatformDevice fDeviceServices;
		mutable IPhoneDevice fDevice;
		HostScreen* fScreen;
		std::string fSystemResourceDir; // empty: the bundle's
		bool fHasPluginsDir; // false: the bundle's plug-ins folder
		std::string fPluginsDir; // empty: none
		std::vector< HostTimer* > fTimers;
		std::vector< RuntimeErrorAlert > fAlerts;
		std::function< void( const RuntimeErrorAlert& ) > fAlertHandler;
		int fCreationFailures;
		int fBeginCount;
		int fEndCount;
		int fDepth;
		int fSuspendCount;
		int fResumeCount;
};

} // namespace Rtt

#endif // _Rtt_HostPlatform_H__
