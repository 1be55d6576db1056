/*
 * Runs one Lua runtime inside a view: builds it with its platform, loads an application, feeds it
 * input, sensor and orientation events, and tears it down. RunWithPath stores the launch values
 * and BeginRunLoop loads the application from them, at once or when the caller asks. DrawRect then
 * drives the frames, sending due taps and gyroscope readings before the runtime processes each
 * one. Touches and keys become engine events that pass through DispatchEvent, which does nothing
 * without a runtime. Terminate clears the pointers and flags that guard a start, so a later run
 * builds a new runtime.
 */
#include "Rtt_LumoraView.h"

#include "Rtt_AppleKeyServices.h"
#include "Rtt_AppleInputDeviceManager.h"
#include "Rtt_AppleInputMFiDeviceListener.h"
#include "Rtt_IPhoneEmbeddedPlatform.h"
#include "platform/host/input/Rtt_HostGameControllers.h"
#include "Rtt_LumoraSystemResourceManager.h"
#include "Rtt_TapEventWrapper.h"
#include "Rtt_LumoraViewController.h"
#include "Rtt_LumoraViewRuntimeDelegate.h"

#include "Events/Rtt_ApplicationEvents.h"
#include "Events/Rtt_DeviceOrientation.h"
#include "Events/Rtt_SensorEvents.h"
#include "Events/Rtt_InputEvents.h"
#include "Events/Rtt_PointerEvent.h"
#include "Events/Rtt_SystemEvent.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_LumoraLuaObjC.h"
#include "Rtt_HostClock.h"
#include "Rtt_HostPlatform.h"
#include "Rtt_HostScreen.h"
#include "Core/Rtt_Time.h"
#include "Runtime/Rtt_ContentSettings.h"
#include "Runtime/Rtt_MPlatformDevice.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Rtt
{

// The view's sensor observer: forwards the callbacks to the view until the view goes (a
// registry may keep it longer).
class LumoraViewSensorProxy : public LumoraSystemResourceObserver, public LumoraGyroscopeObserver
{
	public:
		explicit LumoraViewSensorProxy( LumoraView* view ) : fView( view ) {}

		void Invalidate() { fView = nullptr; }

		void StartPolling() override { if ( fView ) { fView->StartPolling(); } }
		void StopPolling() override { if ( fView ) { fView->StopPolling(); } }
		void DidUpdateToLocation( const HostLocation& location, const HostLocation* ) override
		{
			if ( fView ) { fView->LocationManagerDidUpdateToLocation( location ); }
		}
		void DidFailWithError( int code, const std::string& message ) override
		{
			if ( fView ) { fView->LocationManagerDidFailWithError( code, message ); }
		}
		void DidUpdateHeading( const HostHeading& heading ) override
		{
			if ( fView ) { fView->LocationManagerDidUpdateHeading( heading ); }
		}

	private:
		// Not owned. It becomes null in Invalidate, and each callback tests it first, since the
		// shared proxy can outlive the view.
		LumoraView* fView;
};

LumoraView::LumoraView( HostScreen& screen, LumoraViewController& controller, const PlatformSettings& settings )
:	fScreen( screen ),
	fController( controller ),
	fSettings( settings ),
	fSuspendCount( 0 ),
	fLastContentHeight( -1 ),
	fDeviceOrientation( 0 ),
	fShouldInvalidate( false ),
	fBeganRunLoop( false ),
	fLoadOrientation( kDefaultOrientation ),
	fObserveSuspendResume( true ),
	fBeginRunLoopManually( false ),
	fSizeFixed( false ),
	fLumoraViewDelegate( nullptr ),
	fLaunchDelegate( nullptr ),
	fPlatform( nullptr ),
	fRuntime( nullptr ),
	fRuntimeDelegate( nullptr ),
	fUnhandledErrors( 0 ),
	fMainChunkStatus( -1 ),
	fExitSent( false ),
	fSensorObserver( std::make_shared< LumoraViewSensorProxy >( this ) ),
	fInhibitCount( 0 ),
	fStartTouchPosition{ 0.0, 0.0 },
	fTouchesData(),
	fTouchRecords(),
	fTapDelay( 0.0 ),
	fPendingTaps(),
	fMFiInputListener( nullptr )
{
	// The controller keeps a pointer back to this view, which the destructor takes away again.
	fController.SetView( this );
}

LumoraView::~LumoraView()
{
	// Terminate comes first, while the proxy still reaches the view, so that observers removed
	// with the platform can still stop the polling. Only then is the proxy cut off. The controller
	// is left alone if it has meanwhile been given another view.
	Terminate();
	static_cast< LumoraViewSensorProxy* >( fSensorObserver.get() )->Invalidate();
	if ( this == fController.GetView() ) { fController.SetView( nullptr ); }
}

void
LumoraView::InitializeRuntime()
{
	InitializeRuntimeWithPlatform( nullptr, nullptr );
}

// Takes ownership of both arguments, and a null one is replaced by a default. If a runtime exists,
// the arguments are deleted unless they are the very objects already in use, which would otherwise
// be destroyed under the running runtime.
void
LumoraView::InitializeRuntimeWithPlatform( IPhonePlatformBase* platform, LumoraViewRuntimeDelegate* delegate )
{
	if ( fRuntime )
	{
		// Already running: what was handed over is not kept.
		if ( platform != fPlatform ) { delete platform; }
		if ( delegate != fRuntimeDelegate ) { delete delegate; }
		return;
	}
	// The platform is made before the runtime, which is built on a reference to it; Terminate
	// deletes them in the opposite order.
	fPlatform = platform ? platform : new IPhoneEmbeddedPlatform( *this );
	fRuntime = new Runtime( *fPlatform );
	fRuntimeDelegate = delegate ? delegate : new LumoraViewRuntimeDelegate( *this );
	fRuntime->SetDelegate( fRuntimeDelegate );
	fRuntime->SetFlags( Runtime::kIsLuaParserAvailable | Runtime::kIsSimulatorExtension, false );
}

S64
LumoraView::Run()
{
	return RunWithPath( nullptr, nullptr );
}

S64
LumoraView::RunWithPath( const char* path, const NativeValue* parameters )
{
	int orientation = kDefaultOrientation;
	// Only a string under "orientation" is converted; a missing entry or one of another type
	// leaves the default.
	const NativeValue* name = parameters ? parameters->Find( "orientation" ) : nullptr;
	if ( name && NativeValue::kString == name->GetType() )
	{
		orientation = DeviceOrientation::TypeForString( name->GetString().c_str() );
	}
	return RunWithPath( path, parameters, orientation );
}

// Returns 0 on success, 1 if the runtime has no Lua context or timer or is already executing, and
// otherwise the result of BeginRunLoop. With fBeginRunLoopManually set, 0 means only that the
// launch values are stored, and the caller still has to call BeginRunLoop.
S64
LumoraView::RunWithPath( const char* path, const NativeValue* parameters, int orientation )
{
	InitializeRuntime();
	// One listener serves the runtime until Terminate deletes it, so a repeated call does not make
	// a second. It exists only where the platform uses an AppleInputDeviceManager.
	if ( ! fMFiInputListener )
	{
		InputDeviceManager& devices = fPlatform->GetDevice().GetInputDeviceManager();
		if ( AppleInputDeviceManager* dm = dynamic_cast< AppleInputDeviceManager* >( &devices ) )
		{
			fMFiInputListener = new AppleInputMFiDeviceListener( fRuntime, dm );
		}
	}
	if ( ! fRuntime->VMContext() || ! fRuntime->GetTimer() ) { return 1; }
	if ( fRuntime->IsProperty( Runtime::kIsApplicationExecuting ) ) { return 1; }

	if ( path )
	{
		fResourcePath = path;
		if ( HostPlatform* host = dynamic_cast< HostPlatform* >( fPlatform ) ) { host->SetBundleResourcePath( path ); }
	}
	fScreen.MakeCurrent();
	fLoadOrientation = orientation;
	// Copied, because a manual BeginRunLoop may come after the caller's parameters are gone.
	fParams = parameters ? *parameters : NativeValue();
	return fBeginRunLoopManually ? 0 : BeginRunLoop();
}

S64
LumoraView::BeginRunLoop()
{
	if ( fBeganRunLoop ) { return 1; }
	// Set before loading, so that a nested or repeated call returns 1 instead of loading twice;
	// Terminate clears it.
	fBeganRunLoop = true;

	Runtime::LoadParameters parameters;
	parameters.launchFlags = 2;
	parameters.orientation = (U32)fLoadOrientation;
	const NativeValue* w = fParams.Find( "contentWidth" );
	const NativeValue* h = fParams.Find( "contentHeight" );
	if ( w && h && NativeValue::kNumber == w->GetType() && NativeValue::kNumber == h->GetType() )
	{
		double cw = w->GetNumber(), ch = h->GetNumber();
		// Both sizes must pass or neither is used. The upper bound keeps the cast to a 32-bit
		// integer defined, and NaN fails every comparison. A width of 320.7 becomes 320; a height
		// of 0.5 rejects the pair.
		if ( cw >= 1.0 && ch >= 1.0 && cw < 2147483647.0 && ch < 2147483647.0 )
		{
			parameters.contentWidth = (S32)cw;
			parameters.contentHeight = (S32)ch;
		}
	}

	int result = fRuntime->LoadApplication( parameters );
	if ( 0 != result ) { return result; }
	if ( fMFiInputListener ) { fMFiInputListener->Start(); }

	// After loading, so that the Lua state is ready, and before the loop begins, so that the
	// launch arguments and the view's listener are in place for the first frame.
	WillBeginRunLoop( fParams.IsNull() ? nullptr : &fParams );
	fRuntime->BeginRunLoop();
	fShouldInvalidate = true;
	return 0;
}

void
LumoraView::WillBeginRunLoop( const NativeValue* parameters )
{
	lua_State* L = fRuntime->VMState();
	if ( ! L ) { return; }
	if ( parameters && fRuntime->PushLaunchArgs( true ) > 0 )
	{
		// The parameters are copied into the launch argument table on top of the stack; the pop
		// then restores the stack whether or not it was a table.
		if ( lua_istable( L, -1 ) ) { LumoraLuaObjC::CopyEntries( L, *parameters, -1 ); }
		lua_pop( L, 1 );
	}
	Lua::AddViewEventListener( L, &LumoraView::ViewEventListener, this );
}

int
LumoraView::ViewEventListener( lua_State* L )
{
	// The view travels as the closure's first upvalue, as a bare pointer. The destructor deletes
	// the runtime through Terminate before the view itself goes.
	LumoraView* view = static_cast< LumoraView* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	if ( ! view || ! lua_istable( L, 1 ) || ! view->fLumoraViewDelegate ) { return 0; }
	NativeValue event = LumoraLuaObjC::ToDictionary( L, 1 );
	NativeValue result;
	if ( ! view->fLumoraViewDelegate->ReceiveEvent( *view, event, result ) ) { return 0; }
	// The returned number is the count of Lua results: 1 when the delegate handled the event and
	// its result could be pushed, otherwise 0.
	return LumoraLuaObjC::PushLuaValue( L, result ) ? 1 : 0;
}

void
LumoraView::Suspend()
{
	if ( ! fRuntime ) { return; }
	// Calls nest, and only the outermost pair reaches the runtime and the delegate: after two
	// calls of Suspend the count is 2, the first Resume lowers it to 1 and does nothing more, and
	// the second resumes.
	if ( 1 == ++fSuspendCount )
	{
		if ( fLumoraViewDelegate ) { fLumoraViewDelegate->WillSuspend( *this ); }
		fRuntime->Suspend( true );
		if ( fLumoraViewDelegate ) { fLumoraViewDelegate->DidSuspend( *this ); }
	}
}

void
LumoraView::Resume()
{
	// A Resume without a matching Suspend is ignored, so the count cannot fall below zero and
	// swallow a later Suspend.
	if ( ! fRuntime || fSuspendCount <= 0 ) { return; }
	if ( 0 == --fSuspendCount )
	{
		if ( fLumoraViewDelegate ) { fLumoraViewDelegate->WillResume( *this ); }
		fRuntime->Resume( true );
		InvalidateDisplay();
		if ( fLumoraViewDelegate ) { fLumoraViewDelegate->DidResume( *this ); }
	}
}

void
LumoraView::ApplicationWillResignActive()
{
	if ( fObserveSuspendResume ) { Suspend(); }
}

void
LumoraView::ApplicationDidBecomeActive()
{
	if ( fObserveSuspendResume ) { Resume(); }
}

void
LumoraView::SendExit()
{
	if ( ! fRuntime || fExitSent ) { return; }
	fExitSent = true;
	// The exit event goes out while the runtime still counts errors, so that a failing
	// listener is reported; the runtime's destructor then sends no second one.
	fRuntime->DispatchSystemEvent( SystemEvent::kOnAppExit );
	fRuntime->SetFlags( Runtime::kIsApplicationLoaded, false );
	// Saved here because the runtime is about to be deleted; GetUnhandledErrorCount answers from
	// this copy afterwards.
	fUnhandledErrors = fRuntime->GetUnhandledErrorCount();
	fMainChunkStatus = fRuntime->GetMainChunkStatus();
}

void
LumoraView::Terminate()
{
	fScreen.MakeCurrent(); // GPU objects go with the runtime
	fBeganRunLoop = false;
	fPendingTaps.clear(); // no tap outlives the runtime it was meant for
	// The controllers' handlers reach the runtime and the platform's devices: they stop
	// before either goes.
	delete fMFiInputListener;
	fMFiInputListener = nullptr;
	SendExit();
	delete fRuntime;
	fRuntime = nullptr;
	// Reset only after the runtime is gone, so that its exit event is sent once and the next
	// runtime can send its own.
	fExitSent = false;
	delete fRuntimeDelegate;
	fRuntimeDelegate = nullptr;
	delete fPlatform; // its device removes the sensor observers
	fPlatform = nullptr;
	fGyroscopeEnabled = false;
}

U32
LumoraView::GetUnhandledErrorCount() const
{
	return fRuntime ? fRuntime->GetUnhandledErrorCount() : fUnhandledErrors;
}

NativeValue
LumoraView::SendEvent( const NativeValue& event )
{
	const NativeValue* name = event.Find( "name" );
	if ( ! fRuntime || ! name || NativeValue::kString != name->GetType() || name->GetString().empty() )
	{
		return NativeValue();
	}
	lua_State* L = fRuntime->VMState();
	if ( ! L ) { return NativeValue(); }
	// The stack height is kept and restored at the end, so that the result or the error message is
	// removed on either path.
	int top = lua_gettop( L );
	struct Dispatch
	{
		static int Run( lua_State* L )
		{
			LumoraLuaDispatchRuntimeEvent( L, 1 );
			return 1;
		}
	};
	// The dispatch runs inside a C function so that lua_pcall can catch an error raised by a
	// listener. The event table is its one argument, at index 1, and the value left on top is its
	// one result.
	lua_pushcfunction( L, &Dispatch::Run );
	LumoraLuaObjC::PushTable( L, event );
	NativeValue answer;
	if ( 0 == lua_pcall( L, 1, 1, 0 ) )
	{
		// Only nil and false count as no answer. The number 0 and an empty string are converted
		// and returned.
		if ( ! lua_isnil( L, -1 ) && ! ( lua_isboolean( L, -1 ) && ! lua_toboolean( L, -1 ) ) )
		{
			answer = LumoraLuaObjC::ToValue( L, -1 );
		}
	}
	else
	{
		fprintf( stderr, "lumora: event '%s' failed: %s\n", name->GetString().c_str(),
			lua_isstring( L, -1 ) ? lua_tostring( L, -1 ) : "?" );
	}
	lua_settop( L, top );
	return answer;
}

void
LumoraView::DispatchEvent( const MEvent* event )
{
	if ( fRuntime && event ) { fRuntime->DispatchEvent( *event ); }
}

void
LumoraView::DrawRect()
{
	RunPendingRequests();
	if ( fRuntime && fRuntime->GetRunState() < Runtime::kSuspended ) { DrawView(); }
	// Done after the frame, so that the whole display is marked for drawing again in the next one.
	// The flag is set when the loop begins and by SetFrame, and it waits here until there is a
	// runtime.
	if ( fShouldInvalidate && fRuntime )
	{
		InvalidateDisplay();
		fShouldInvalidate = false;
	}
}

void
LumoraView::DrawView()
{
	PollAndDispatchMotionEvents();
	fRuntime->ProcessFrame();
}

void
LumoraView::InvalidateDisplay()
{
	if ( fRuntime && fRuntime->GetDisplay() ) { fRuntime->GetDisplay()->Invalidate(); }
}

void
LumoraView::SetFrame( int width, int height )
{
	fShouldInvalidate = true;
	if ( ! fRuntime ) { return; }
	if ( width != fScreen.GetWidth() || height != fScreen.GetHeight() ) { fScreen.Resize( width, height ); }
	fScreen.TakeResized();
	// The content scale for the new size, then the surface size and the content's origin.
	fRuntime->WindowSizeChanged();
	fRuntime->Restart();
	InvalidateDisplay();
	// Remembered so that DidOrientationChange does not send a second resize event for the height
	// already reported here.
	if ( fRuntime->GetDisplay() ) { fLastContentHeight = fRuntime->GetDisplay()->ContentHeight(); }
	fRuntime->DispatchEvent( ResizeEvent() );
}

int
LumoraView::EngineOrientationForInterface( int interfaceOrientation )
{
	switch ( interfaceOrientation )
	{
		case 1: return DeviceOrientation::kUpright;
		case 2: return DeviceOrientation::kUpsideDown;
		case 3: return DeviceOrientation::kSidewaysRight;
		case 4: return DeviceOrientation::kSidewaysLeft;
		default: return DeviceOrientation::kUnknown;
	}
}

void
LumoraView::NotifyRuntimeAboutOrientationChange( int interfaceOrientation )
{
	if ( fRuntime )
	{
		fRuntime->OnOrientationChanged( (DeviceOrientation::Type)EngineOrientationForInterface( interfaceOrientation ) );
	}
}

void
LumoraView::DidOrientationChange( int deviceOrientation )
{
	// The table swaps 2 and 3 and keeps the other values. Device value 2 after an earlier 1 gives
	// now = 3 and previous = 1, and an event with that pair; a value of 7 or more gives 0.
	static const int kEngine[] = { 0, 1, 3, 2, 4, 5, 6 };
	if ( deviceOrientation <= 0 || ! fRuntime ) { return; }
	int now = deviceOrientation < 7 ? kEngine[deviceOrientation] : 0;
	int previous = fDeviceOrientation;
	fDeviceOrientation = now;
	// The first orientation is only stored, since there is no earlier one to report, and a
	// repeated one sends nothing.
	if ( 0 != previous && previous != now )
	{
		fRuntime->DispatchEvent( OrientationEvent( (DeviceOrientation::Type)now, (DeviceOrientation::Type)previous ) );
	}
	int height = fRuntime->GetDisplay() ? fRuntime->GetDisplay()->ContentHeight() : 0;
	// fLastContentHeight starts at -1, so the first call only records the height. A later change,
	// say from 480 to 320, sends a resize event even if no orientation event went out.
	if ( fLastContentHeight >= 0 && height != fLastContentHeight ) { fRuntime->DispatchEvent( ResizeEvent() ); }
	fLastContentHeight = height;
}

int
LumoraView::DeviceOrientationForString( const char* name )
{
	if ( ! name ) { return 1; }
	if ( 0 == strcmp( name, "UIInterfaceOrientationPortraitUpsideDown" ) ) { return 3; }
	if ( 0 == strcmp( name, "UIInterfaceOrientationLandscapeLeft" ) ) { return 4; }
	if ( 0 == strcmp( name, "UIInterfaceOrientationLandscapeRight" ) ) { return 2; }
	return 1;
}

void
LumoraView::TakeContentSize( lua_State* L )
{
	if ( fSizeFixed || ! lua_istable( L, -1 ) ) { return; }
	ContentSettings settings;
	// The settings table is on top of the stack, so lua_gettop gives its absolute index, which
	// stays right while the reader pushes values.
	settings.ReadDisplayKeys( L, lua_gettop( L ) );
	// A refused resize is reported only if the surface does not already have the requested size.
	if ( settings.width > 0 && settings.height > 0 && ! fScreen.Resize( settings.width, settings.height )
		&& ( settings.width != fScreen.GetWidth() || settings.height != fScreen.GetHeight() ) )
	{
		fprintf( stderr, "lumora: cannot make a surface of %dx%d pixels; keeping %dx%d\n", (int)settings.width,
			(int)settings.height, fScreen.GetWidth(), fScreen.GetHeight() );
	}
	fScreen.TakeResized();
}

// ----------------------------------------------------------------------------
// Sensors
// ----------------------------------------------------------------------------

void
LumoraView::StartPolling()
{
	// A second start while polling is on must not reset the time stamps, or the next sample would
	// be taken for the first.
	if ( fGyroscopeEnabled ) { return; }
	fGyroscopeEnabled = true;
	fGyroscopePreviousTimestampLumora = fRuntime ? Rtt_AbsoluteToMilliseconds( fRuntime->Platform().GetAbsoluteTime() ) : 0;
	fGyroscopePreviousTimestamp = 0.0;
}

void
LumoraView::PollAndDispatchMotionEvents()
{
	if ( ! fGyroscopeEnabled || ! fRuntime ) { return; }
	HostMotionManager& motion = LumoraSystemResourceManager::SharedInstance().GetMotionManager();
	U64 now = Rtt_AbsoluteToMilliseconds( fRuntime->Platform().GetAbsoluteTime() );
	double intervalMs = motion.GetGyroUpdateInterval() * 1000.0;
	// The interval comes in seconds and is cut to whole milliseconds: 0.0125 gives 12.5 and then
	// 12. DrawView calls this once, so the frame rate also limits the events.
	U64 interval = intervalMs > 0.0 ? (U64)intervalMs : 0;
	if ( now - fGyroscopePreviousTimestampLumora < interval ) { return; }
	fGyroscopePreviousTimestampLumora = now;
	const HostGyroData& sample = motion.GetGyroData();
	// A time stamp of 0 is no sample: until the sensor has given two, there is no rate to
	// report and no time between samples.
	if ( 0.0 != fGyroscopePreviousTimestamp )
	{
		// The last value is the time between two samples by the sensor's own stamps, not by the
		// runtime's clock: stamps 5.0 and 5.5 give 0.5.
		fRuntime->DispatchEvent( GyroscopeEvent( sample.x, sample.y, sample.z, sample.timestamp - fGyroscopePreviousTimestamp ) );
	}
	fGyroscopePreviousTimestamp = sample.timestamp;
}

void
LumoraView::LocationManagerDidUpdateToLocation( const HostLocation& l )
{
	if ( ! fRuntime ) { return; }
	fRuntime->DispatchEvent( LocationEvent( l.latitude, l.longitude, l.altitude, l.horizontalAccuracy, l.speed, l.course, l.timestamp ) );
}

void
LumoraView::LocationManagerDidFailWithError( int code, const std::string& message )
{
	if ( 0 == code || ! fRuntime ) { return; }
	// For this code both services are ended before the event goes out. The registry loops over a
	// copy of its observers, so removing some from here does not disturb it.
	if ( 1 == code )
	{
		const MPlatformDevice& device = fRuntime->Platform().GetDevice();
		device.EndNotification( MPlatformDevice::kLocationEvent );
		device.EndNotification( MPlatformDevice::kHeadingEvent );
	}
	fRuntime->DispatchEvent( LocationEvent( message.c_str(), code ) );
}

void
LumoraView::LocationManagerDidUpdateHeading( const HostHeading& heading )
{
	if ( ! fRuntime ) { return; }
	fRuntime->DispatchEvent( HeadingEvent( heading.trueHeading, heading.magneticHeading ) );
}

// ----------------------------------------------------------------------------
// Touches and taps

float
LumoraView::GetTouchForce( const HostTouch& touch )
{
	// A force of -1 stands for "not known". A finger with force 0 gives -1, a stylus with force 0
	// gives 0, and 0.5 gives 0.5 for either.
	if ( ! touch.hasForce ) { return -1.0f; }
	// A finger resting without measurable force reports none; a stylus reports its 0.
	if ( 0.0f == touch.force && HostTouch::kStylus != touch.type ) { return -1.0f; }
	return touch.force;
}

void
LumoraView::LocationOfTouch( const HostTouch& touch, float& x, float& y ) const
{
	// The host reports surface pixels already: the view's scale factor is 1.
	x = touch.x;
	y = touch.y;
}

bool
LumoraView::IsMultipleTouchEnabled() const
{
	// The cast gives null for a missing platform or one of another kind, and the answer is then
	// false.
	HostPlatform* host = dynamic_cast< HostPlatform* >( fPlatform );
	return host && host->GetHostDevice().IsMultipleTouchEnabled();
}

void
LumoraView::DispatchSingleTouch( int phase, const HostTouch& touch )
{
	float x = 0.0f, y = 0.0f;
	LocationOfTouch( touch, x, y );
	TouchEvent event( phase, x, y, (float)fStartTouchPosition[0], (float)fStartTouchPosition[1], GetTouchForce( touch ) );
	event.SetId( const_cast< void* >( touch.identity ) );
	DispatchEvent( &event );
}

void
LumoraView::TouchesBegan( const HostTouch* touches, int count )
{
	if ( fInhibitCount > 0 || ! touches || count < 1 ) { return; }
	const HostTouch& t = touches[0];
	float x = 0.0f, y = 0.0f;
	LocationOfTouch( t, x, y );
	// Stored before the dispatch, because the began event already carries its own start. Later
	// single touches and drags are measured from this point, which comes from the first touch of
	// the message.
	fStartTouchPosition[0] = x;
	fStartTouchPosition[1] = y;
	if ( IsMultipleTouchEnabled() ) { DispatchTouches( touches, count ); }
	else { DispatchSingleTouch( TouchEvent::kBegan, t ); }
	// A second tap replaces the single tap still waiting from the touch before.
	if ( fTapDelay > 0.0 && t.tapCount >= 2 ) { fPendingTaps.clear(); }
}

void
LumoraView::TouchesMoved( const HostTouch* touches, int count )
{
	if ( fInhibitCount > 0 || ! touches || count < 1 ) { return; }
	const HostTouch& t = touches[0];
	if ( IsMultipleTouchEnabled() ) { DispatchTouches( touches, count ); }
	else { DispatchSingleTouch( TouchEvent::kMoved, t ); }
	float x = 0.0f, y = 0.0f;
	LocationOfTouch( t, x, y );
	// The drag follows the touch event and uses only the first touch: a start at (10, 20) and a
	// move to (15, 40) give a drag from the one point to the other.
	DragEvent drag( (float)fStartTouchPosition[0], (float)fStartTouchPosition[1], x, y );
	DispatchEvent( &drag );
}

void
LumoraView::TouchesEnded( const HostTouch* touches, int count )
{
	if ( fInhibitCount > 0 || ! touches || count < 1 ) { return; }
	const HostTouch& t = touches[0];
	if ( IsMultipleTouchEnabled() ) { DispatchTouches( touches, count ); }
	else { DispatchSingleTouch( TouchEvent::kEnded, t ); }
	// The tap goes out after the touch event that ended it. TouchesCancelled has no such call, so
	// a cancelled touch never makes a tap.
	EndTouchTap( t );
}

void
LumoraView::EndTouchTap( const HostTouch& touch )
{
	if ( 0 == touch.tapCount ) { return; }
	std::unique_ptr< TapEventWrapper > wrapper( new TapEventWrapper( touch, *this ) );
	// With a delay, the tap waits in the queue until a DrawRect finds it due; without one, it is
	// sent at once. The delay is in seconds, so 0.3 becomes 300 milliseconds before the conversion
	// to ticks.
	if ( fTapDelay > 0.0 && fPlatform )
	{
		U64 now = fPlatform->GetAbsoluteTime();
		U64 delay = HostClock::MillisecondsToTicks( fTapDelay * 1000.0 );
		U64 due = delay > UINT64_MAX - now ? UINT64_MAX : now + delay; // a delay past the clock's end never comes
		fPendingTaps.push_back( PendingTap{ due, std::move( wrapper ) } );
	}
	else
	{
		DispatchTapEvent( *wrapper );
	}
}

void
LumoraView::TouchesCancelled( const HostTouch* touches, int count )
{
	if ( fInhibitCount > 0 || ! touches || count < 1 ) { return; }
	if ( IsMultipleTouchEnabled() ) { DispatchTouches( touches, count ); }
	else { DispatchSingleTouch( TouchEvent::kCancelled, touches[0] ); }
}

void
LumoraView::DispatchTouches( const HostTouch* touches, int count )
{
	if ( ! touches || count < 1 ) { return; }
	if ( fTouchesData.capacity() < 4 ) { fTouchesData.reserve( 4 ); }

	// One phase for the whole message; a phase the engine does not know counts as began.
	int phase = touches[0].phase;
	// The range test relies on kBegan being the lowest phase and kCancelled the highest.
	if ( phase < TouchEvent::kBegan || phase > TouchEvent::kCancelled ) { phase = TouchEvent::kBegan; }
	bool recordsStarts = TouchEvent::kBegan == phase;
	bool releases = TouchEvent::kEnded == phase || TouchEvent::kCancelled == phase;

	fTouchRecords.clear();
	fTouchRecords.reserve( (size_t)count );
	for ( int i = 0; i < count; ++i )
	{
		const HostTouch& touch = touches[i];
		float x = 0.0f, y = 0.0f;
		LocationOfTouch( touch, x, y );
		// fTouchesData keeps the start of each finger between messages, found by its identity,
		// while fTouchRecords holds only the current message.
		auto entry = fTouchesData.begin();
		while ( entry != fTouchesData.end() && entry->identity != touch.identity ) { ++entry; }
		if ( recordsStarts )
		{
			if ( entry == fTouchesData.end() )
			{
				fTouchesData.push_back( TouchStart{ touch.identity, 0.0, 0.0 } );
				// Looked up again, because push_back may move the entries and leave the old
				// iterator dangling. A finger that begins again under a known identity reuses its
				// entry and overwrites the start.
				entry = fTouchesData.end() - 1;
			}
			entry->x = x;
			entry->y = y;
		}
		// A touch without a recorded start (it began while multi-touch was off) starts here.
		bool known = entry != fTouchesData.end();
		float xStart = known ? (float)entry->x : x;
		float yStart = known ? (float)entry->y : y;
		fTouchRecords.emplace_back( phase, x, y, xStart, yStart, GetTouchForce( touch ) );
		fTouchRecords.back().SetId( const_cast< void* >( touch.identity ) );
		// Erased only after the start has been read into the record, so the final event still
		// carries it and the identity can be used afresh.
		if ( releases && known ) { fTouchesData.erase( entry ); }
	}
	MultitouchEvent event( fTouchRecords.data(), (int)fTouchRecords.size() );
	DispatchEvent( &event );
	// Cleared only after the dispatch has returned, since the event was built over this array.
	fTouchRecords.clear();
}

void
LumoraView::DispatchTapEvent( const TapEventWrapper& wrapper )
{
	DispatchEvent( wrapper.GetEvent() );
}

void
LumoraView::RunPendingRequests()
{
	if ( fPendingTaps.empty() || ! fPlatform ) { return; }
	U64 now = fPlatform->GetAbsoluteTime();
	// In the order they were queued; each is taken out before it runs.
	for ( size_t i = 0; i < fPendingTaps.size(); )
	{
		if ( fPendingTaps[i].due > now )
		{
			++i;
			continue;
		}
		// Taking the tap out first keeps it alive through its dispatch, even if a listener changes
		// the queue. The index stays put after the erase because the next tap slides into its
		// place: with due times 5, 9 and 12 at time 10, the first two go out from index 0 and the
		// third stays.
		std::unique_ptr< TapEventWrapper > wrapper = std::move( fPendingTaps[i].wrapper );
		fPendingTaps.erase( fPendingTaps.begin() + (long)i );
		DispatchTapEvent( *wrapper );
	}
}

// ----------------------------------------------------------------------------
// Keys and presses

bool
LumoraView::IsGameControllerConnected()
{
	return HostGameControllers::HasConnected();
}

const char*
LumoraView::NameForPressType( int type )
{
	static const char* const kNames[] = { "up", "down", "left", "right", "buttonA", "menu", "buttonX" };
	// A type outside the table, negative or above 6, gives an empty name instead of reading past
	// the end; 4 gives "buttonA".
	return ( type >= 0 && type < (int)( sizeof( kNames ) / sizeof( kNames[0] ) ) ) ? kNames[type] : "";
}

bool
LumoraView::DispatchKeyEvent( const HostPress& key, int phase )
{
	U64 flags = key.modifierFlags;
	// Caps lock counts as shift, so a listener cannot tell the two apart.
	bool shift = 0 != ( flags & ( HostPress::kShift | HostPress::kCapsLock ) );
	bool alt = 0 != ( flags & HostPress::kAlternate );
	bool ctrl = 0 != ( flags & HostPress::kControl );
	bool command = 0 != ( flags & HostPress::kCommand );
	KeyEvent event( nullptr, phase, AppleKeyServices::GetNameForKey( key.keyCode ), key.keyCode, shift, alt, ctrl, command );
	DispatchEvent( &event );
	return event.GetResult();
}

bool
LumoraView::DispatchTypeEvent( int type, int phase )
{
	KeyEvent event( nullptr, phase, NameForPressType( type ), 0, false, false, false, false );
	DispatchEvent( &event );
	return event.GetResult();
}

bool
LumoraView::PressesBegan( const HostPress* presses, int count )
{
	bool consumed = false;
	for ( int i = 0; presses && i < count; ++i )
	{
		const HostPress& press = presses[i];
		if ( ! press.hasKey )
		{
			// The dispatch stands to the left of the "or", so that it runs even when an earlier
			// press was consumed; the other way round, the rest would be skipped. A press without
			// a key is ignored while a controller is connected.
			if ( ! IsGameControllerConnected() ) { consumed = DispatchTypeEvent( press.type, KeyEvent::kDown ) || consumed; }
			continue;
		}
		consumed = DispatchKeyEvent( press, KeyEvent::kDown ) || consumed;
		// Text follows unless it is nothing or one unprintable byte (a control key).
		const char* text = press.characters ? press.characters : "";
		size_t length = strlen( text );
		// An empty text has the terminating zero as its first byte and is skipped too. Two or more
		// bytes pass untested, which lets a UTF-8 letter such as é through. The cast matters
		// because isprint is undefined for negative values.
		if ( length <= 1 && ! isprint( (unsigned char)text[0] ) ) { continue; }
		CharacterEvent character( nullptr, text );
		DispatchEvent( &character );
	}
	return consumed;
}

bool
LumoraView::PressesEnded( const HostPress* presses, int count )
{
	bool consumed = false;
	for ( int i = 0; presses && i < count; ++i )
	{
		const HostPress& press = presses[i];
		// Mirrors PressesBegan with the up phase, under the same controller rule, but sends no
		// character event on release.
		if ( press.hasKey ) { consumed = DispatchKeyEvent( press, KeyEvent::kUp ) || consumed; }
		else if ( ! IsGameControllerConnected() ) { consumed = DispatchTypeEvent( press.type, KeyEvent::kUp ) || consumed; }
	}
	return consumed;
}

} // namespace Rtt
