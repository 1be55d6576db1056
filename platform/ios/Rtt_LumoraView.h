// The engine view: owns the Runtime and everything tied to it (its platform and runtime
// delegate), loads the application and begins the run loop, runs one frame per refresh of
// its controller, counts nested suspends, and tells the runtime about its size and
// orientation. It draws into the host's screen surface.
#ifndef _Rtt_LumoraView_H__
#define _Rtt_LumoraView_H__

#include "Core/Rtt_Types.h"
#include "Lua/Rtt_NativeValue.h"

#include <string>

struct lua_State;

namespace Rtt
{

class AppleInputMFiDeviceListener;
class HostScreen;
class IPhonePlatformBase;
class LumoraView;
class LumoraViewController;
class LumoraViewRuntimeDelegate;
class MEvent;
class Runtime;

// Host callbacks of the view; every one is optional.
class LumoraViewDelegate
{
	public:
		virtual ~LumoraViewDelegate() {}

		// A "lumoraView" event that the game dispatched on the Runtime object; answers
		// whether it handled it, with its answer in result (null for none).
		virtual bool ReceiveEvent( LumoraView& view, const NativeValue& event, NativeValue& result ) { return false; }
		virtual void WillSuspend( LumoraView& view ) {}
		virtual void DidSuspend( LumoraView& view ) {}
		virtual void WillResume( LumoraView& view ) {}
		virtual void DidResume( LumoraView& view ) {}
};

// Who (re)starts the view.
class LumoraViewLaunchDelegate
{
	public:
		virtual ~LumoraViewLaunchDelegate() {}
		virtual S64 RunView( LumoraView& view, const char* path, const NativeValue* parameters ) = 0;
};

class LumoraView
{
	public:
		// What a platform of the view's own is made from (the bundle and sandbox folders,
		// the clock).
		struct PlatformSettings
		{
			std::string resourceDir;
			std::string sandboxDir;
			std::string appId;
			bool manualClock = false;
		};

		// Engine orientations.
		enum { kDefaultOrientation = 1 };

	public:
		LumoraView( HostScreen& screen, LumoraViewController& controller, const PlatformSettings& settings );
		~LumoraView();

		LumoraView( const LumoraView& ) = delete;
		LumoraView& operator=( const LumoraView& ) = delete;

	public:
		void InitializeRuntime();
		// Takes ownership of both; a null platform or delegate is replaced by the view's own.
		void InitializeRuntimeWithPlatform( IPhonePlatformBase* platform, LumoraViewRuntimeDelegate* delegate );

		S64 Run();
		// The orientation is the parameters' "orientation" name when they hold one.
		S64 RunWithPath( const char* path, const NativeValue* parameters );
		// 0 once the run loop began; 1 when the main chunk already started; else the status
		// of Runtime::LoadApplication.
		S64 RunWithPath( const char* path, const NativeValue* parameters, int orientation );
		S64 BeginRunLoop();
		void WillBeginRunLoop( const NativeValue* parameters );

		// Nested: only the outer transitions suspend or resume the runtime.
		void Suspend();
		void Resume();
		// Sends "applicationExit", then destroys the runtime, the runtime delegate and the
		// platform.
		void Terminate();

		// Dispatches event (a dictionary with a non-empty "name") on the Runtime object and
		// answers the listeners' first result as a native value (null for none, nil or false).
		NativeValue SendEvent( const NativeValue& event );
		void DispatchEvent( const MEvent* event );

		// One refresh of the controller: the frame step unless suspended, then a pending
		// invalidation.
		void DrawRect();
		void DrawView();

		// The window took a new size (pixels): the content is mapped again and the game
		// gets "resize".
		void SetFrame( int width, int height );

		// Engine orientation of an interface orientation (1 portrait, 2 upside down,
		// 3 landscape right, 4 landscape left).
		void NotifyRuntimeAboutOrientationChange( int interfaceOrientation );
		// The device turned (device orientation numbers 1..6).
		void DidOrientationChange( int deviceOrientation );

		static int DeviceOrientationForString( const char* name );
		static int EngineOrientationForInterface( int interfaceOrientation );

	public:
		HostScreen& GetScreen() const { return fScreen; }
		LumoraViewController& GetController() const { return fController; }
		IPhonePlatformBase* GetPlatform() const { return fPlatform; }
		Runtime* GetRuntime() const { return fRuntime; }
		LumoraViewRuntimeDelegate* GetRuntimeDelegate() const { return fRuntimeDelegate; }
		AppleInputMFiDeviceListener* GetMFiInputListener() const { return fMFiInputListener; }

		LumoraViewDelegate* GetLumoraViewDelegate() const { return fLumoraViewDelegate; }
		void SetLumoraViewDelegate( LumoraViewDelegate* d ) { fLumoraViewDelegate = d; }
		LumoraViewLaunchDelegate* GetLaunchDelegate() const { return fLaunchDelegate; }
		void SetLaunchDelegate( LumoraViewLaunchDelegate* d ) { fLaunchDelegate = d; }
		bool GetObserveSuspendResume() const { return fObserveSuspendResume; }
		void SetObserveSuspendResume( bool on ) { fObserveSuspendResume = on; }
		bool GetBeginRunLoopManually() const { return fBeginRunLoopManually; }
		void SetBeginRunLoopManually( bool on ) { fBeginRunLoopManually = on; }
		// Surface pixels given by the host: the configuration's content size does not
		// replace them.
		bool GetSizeFixed() const { return fSizeFixed; }
		void SetSizeFixed( bool fixed ) { fSizeFixed = fixed; }

		int GetSuspendCount() const { return fSuspendCount; }
		const std::string& GetResourcePath() const { return fResourcePath; }
		const PlatformSettings& GetPlatformSettings() const { return fSettings; }

		// The application notifications, followed only while observing them.
		void ApplicationWillResignActive();
		void ApplicationDidBecomeActive();

		// What the run left behind once terminated: Lua errors that no listener handled, and
		// the main chunk's status (-1: never ran).
		U32 GetUnhandledErrorCount() const { return fUnhandledErrors; }
		int GetMainChunkStatus() const { return fMainChunkStatus; }

		// The configuration's content size becomes the surface size unless the host fixed
		// it (the runtime delegate calls this with the content table on the stack top).
		void TakeContentSize( lua_State* L );

	private:
		static int ViewEventListener( lua_State* L );
		void InvalidateDisplay();

	private:
		HostScreen& fScreen;
		LumoraViewController& fController;
		PlatformSettings fSettings;
		std::string fResourcePath;
		int fSuspendCount;
		int fLastContentHeight;
		int fDeviceOrientation;
		bool fShouldInvalidate;
		bool fBeganRunLoop;
		int fLoadOrientation;
		NativeValue fParams;
		bool fObserveSuspendResume;
		bool fBeginRunLoopManually;
		bool fSizeFixed;
		LumoraViewDelegate* fLumoraViewDelegate;
		LumoraViewLaunchDelegate* fLaunchDelegate;
		IPhonePlatformBase* fPlatform;
		Runtime* fRuntime;
		LumoraViewRuntimeDelegate* fRuntimeDelegate;
		U32 fUnhandledErrors;
		int fMainChunkStatus;
		// Game controllers: made with the runtime, started once the application loaded.
		AppleInputMFiDeviceListener* fMFiInputListener;
};

} // namespace Rtt

#endif // _Rtt_LumoraView_H__
