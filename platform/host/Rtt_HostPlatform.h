// The platform of this machine, for tests and headless runs: the engine allocator, a frame
// timer driven by the host's clock (real or manual), the application's directories (the
// resource directory of the game and writable directories under a sandbox root), the
// begin-work and end-work hooks, and a recorded runtime-error alert.
#ifndef _Rtt_HostPlatform_H__
#define _Rtt_HostPlatform_H__

#include "Rtt_HostCameraFeed.h"
#include "Rtt_HostClock.h"
#include "Rtt_HostPlatformDevice.h"
#include "Runtime/Rtt_MPlatform.h"

#include <functional>
#include <string>
#include <vector>

namespace Rtt
{

class HostScreen;
class HostTimer;

class HostPlatform : public MPlatform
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
		// resourceDir: the game's files (also the system resource directory unless set
		// otherwise); sandboxDir: the root of the writable directories (none when null).
		HostPlatform( const char* resourceDir, const char* sandboxDir, HostClock::Mode clockMode = HostClock::kRealClock );
		~HostPlatform() override;

		HostPlatform( const HostPlatform& ) = delete;
		HostPlatform& operator=( const HostPlatform& ) = delete;

	public:
		// MPlatform
		Rtt_Allocator* GetAllocator() const override { return fAllocator; }
		PlatformTimer* CreateTimer( MCallback& callback ) override;
		void PathForFile( const char* filename, Directory dir, U32 flags, String& result ) const override;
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
		BitmapSource* CreateBitmap( const char* path, bool isMask ) const override;

		// The screen the display draws on (not owned; must outlive every runtime made on
		// this platform), or null.
		void SetScreen( HostScreen* screen ) { fScreen = screen; }
		HostScreen* GetScreen() const { return fScreen; }

	public:
		// Directories
		void SetResourceDirectory( const char* path );
		void SetSystemResourceDirectory( const char* path );
		void SetPluginsDirectory( const char* path );
		void SetSandboxDirectory( const char* path );
		// The directory of a kind ("" when this platform has none); writable ones are made
		// on first use.
		std::string DirectoryPath( Directory dir ) const;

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

		HostPlatformDevice& GetHostDevice() { return fDevice; }

	public:
		// Timer registration (HostTimer's constructor and destructor).
		void AddTimer( HostTimer* timer );
		void RemoveTimer( HostTimer* timer );

	private:
		// The earliest deadline of a running timer not in `exclude`, or null.
		HostTimer* NextTimer( const std::vector< HostTimer* >& exclude ) const;

	private:
		Rtt_Allocator* fAllocator;
		HostClock fClock;
		HostCameraFeed fCameras; // the camera textures' pictures while this platform lives
		mutable HostPlatformDevice fDevice;
		HostScreen* fScreen;
		std::string fResourceDir;
		std::string fSystemResourceDir; // empty: the resource directory
		std::string fPluginsDir;
		std::string fSandboxDir;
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
