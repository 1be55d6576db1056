// The engine view: owns the Runtime and everything tied to it (its platform and runtime
// delegate), loads the application and begins the run loop, runs one frame per refresh of
// its controller, counts nested suspends, and tells the runtime about its size and
// orientation. It draws into the host's screen surface.
#ifndef _Rtt_LumoraView_H__
#define _Rtt_LumoraView_H__

#include "Core/Rtt_Types.h"
#include "Lua/Rtt_NativeValue.h"

#include <memory>
#include <string>
#include <vector>

struct lua_State;

namespace Rtt
{

class AppleInputMFiDeviceListener;
class HostScreen;
class IPhonePlatformBase;
class LumoraView;
class LumoraViewController;
class LumoraViewRuntimeDelegate;
class LumoraSystemResourceObserver;
class MEvent;
struct HostHeading;
struct HostLocation;
class Runtime;
class TapEventWrapper;
class TouchEvent;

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
		// Sends "applicationExit" once: the game's last code before its runtime goes.
		void SendExit();
		// Sends "applicationExit" (unless SendExit did), then destroys the runtime, the
		// runtime delegate and the platform.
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

		// Lua errors that no listener handled so far (while the runtime lives: an ending taken
		// before termination has the status of the errors until then), and what the run left
		// behind once terminated: those errors and the main chunk's status (-1: never ran).
		U32 GetUnhandledErrorCount() const;
		int GetMainChunkStatus() const { return fMainChunkStatus; }

		// The configuration's content size becomes the surface size unless the host fixed
		// it (the runtime delegate calls this with the content table on the stack top).
		void TakeContentSize( lua_State* L );

	public:
		// Sensors. The observer that the device registers with the system resource registry
		// under "Gyroscope", "Location", "Heading" and "Orientation": it forwards to this
		// view while the view lives.
		const std::shared_ptr< LumoraSystemResourceObserver >& GetSensorObserver() const { return fSensorObserver; }
		// Gyroscope polling: on from its start, the first poll only notes the sample.
		void StartPolling();
		void StopPolling() { fGyroscopeEnabled = false; }
		bool IsGyroscopeEnabled() const { return fGyroscopeEnabled; }
		// Before every frame step: at most once per gyroscope update interval, a "gyroscope"
		// event with the latest sample and the time since the sample read before.
		void PollAndDispatchMotionEvents();
		// Location-manager callbacks: "location" and "heading" events. Error code 0 (the
		// location is not known yet) is ignored; code 1 (denied) also switches location and
		// heading events off.
		void LocationManagerDidUpdateToLocation( const HostLocation& location );
		void LocationManagerDidFailWithError( int code, const std::string& message );
		void LocationManagerDidUpdateHeading( const HostHeading& heading );
	// --- Touches and taps ---
	public:
		// One touch as the host reports it in a touch message: its identity (the same in
		// every message of one touch), where it is in surface pixels, its phase (the
		// TouchEvent phases), the taps it counts (0 once it moved too far or lasted too long),
		// and its force when the host measures one, with the kind of touch.
		struct HostTouch
		{
			enum Type
			{
				kDirect = 0,
				kIndirect = 1,
				kStylus = 2
			};
			const void* identity = nullptr;
			float x = 0.0f, y = 0.0f;
			int phase = 0;
			int tapCount = 0;
			bool hasForce = false;
			float force = 0.0f;
			int type = kDirect;
		};

		// A touch message: the touches of the set that changed, all in one phase. Dropped
		// while the inhibit count is above 0.
		void TouchesBegan( const HostTouch* touches, int count );
		void TouchesMoved( const HostTouch* touches, int count );
		void TouchesEnded( const HostTouch* touches, int count );
		void TouchesCancelled( const HostTouch* touches, int count );
		// The multi-touch path: one "touch" record per touch of the set, dispatched together.
		void DispatchTouches( const HostTouch* touches, int count );
		void DispatchTapEvent( const TapEventWrapper& wrapper );

		// The touch's pressure: -1 when the host measures none, and for a finger reporting 0.
		static float GetTouchForce( const HostTouch& touch );
		// The touch's position in the view, in pixels.
		void LocationOfTouch( const HostTouch& touch, float& x, float& y ) const;

		// On while the game has "multitouch" activated.
		bool IsMultipleTouchEnabled() const;
		int GetInhibitCount() const { return fInhibitCount; }
		void SetInhibitCount( int count ) { fInhibitCount = count; }
		// Seconds a tap waits before it is dispatched, so that a second tap can replace it.
		double GetTapDelay() const { return fTapDelay; }
		void SetTapDelay( double seconds ) { fTapDelay = seconds > 0.0 ? seconds : 0.0; }
		// Dispatches the delayed taps whose time came on the platform's clock (every refresh
		// does this first).
		void RunPendingRequests();
		int GetPendingRequestCount() const { return (int)fPendingTaps.size(); }

	// --- Keys and presses ---
	public:
		// One press as the host reports it: a keyboard key (its usage code, the modifier flags
		// held and the text it types, UTF-8 or null) or, without a key, a remote's button by
		// its press type.
		struct HostPress
		{
			enum ModifierFlag : U64
			{
				kCapsLock = 0x10000,
				kShift = 0x20000,
				kControl = 0x40000,
				kAlternate = 0x80000,
				kCommand = 0x100000
			};
			enum Type
			{
				kUpArrow = 0,
				kDownArrow,
				kLeftArrow,
				kRightArrow,
				kSelect,
				kMenu,
				kPlayPause
			};
			bool hasKey = false;
			U16 keyCode = 0;
			U64 modifierFlags = 0;
			const char* characters = nullptr;
			int type = kSelect;
		};

		// Answer whether the game consumed a key of the set (a "key" listener answered true).
		bool PressesBegan( const HostPress* presses, int count );
		bool PressesEnded( const HostPress* presses, int count );
		// A "key" event for the key (caps lock counts as shift); answers the game's answer.
		bool DispatchKeyEvent( const HostPress& key, int phase );
		// A "key" event named after a press type, code 0, no modifiers.
		bool DispatchTypeEvent( int type, int phase );
		// "up", "down", "left", "right", "buttonA", "menu", "buttonX"; "" for other types.
		static const char* NameForPressType( int type );
		// Presses without a key go to the game only while no controller is connected.
		static bool IsGameControllerConnected();

	private:
		static int ViewEventListener( lua_State* L );
		void InvalidateDisplay();
		// The single touch's start, or the multi-touch start of the touch.
		struct TouchStart
		{
			const void* identity;
			double x, y;
		};
		void DispatchSingleTouch( int phase, const HostTouch& touch );
		void EndTouchTap( const HostTouch& touch );
		struct PendingTap
		{
			U64 due; // platform clock ticks
			std::unique_ptr< TapEventWrapper > wrapper;
		};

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
		bool fExitSent; // "applicationExit" went to the current runtime
		// Sensors.
		std::shared_ptr< LumoraSystemResourceObserver > fSensorObserver;
		bool fGyroscopeEnabled = false;
		U64 fGyroscopePreviousTimestampLumora = 0; // engine ms of the last poll
		double fGyroscopePreviousTimestamp = 0.0; // the sensor's seconds; 0: no sample yet
		// Touches and taps
		int fInhibitCount;
		double fStartTouchPosition[2];
		std::vector< TouchStart > fTouchesData; // multi-touch starts of the touches down
		std::vector< TouchEvent > fTouchRecords; // one multi-touch message, reused
		double fTapDelay;
		std::vector< PendingTap > fPendingTaps;
		// Game controllers: made with the runtime, started once the application loaded.
		AppleInputMFiDeviceListener* fMFiInputListener;
};

} // namespace Rtt

#endif // _Rtt_LumoraView_H__
