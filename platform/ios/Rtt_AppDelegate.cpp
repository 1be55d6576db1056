/*
 * Takes an application in a LumoraView through launch, activity changes, background, URLs, memory
 * warnings and exit, and passes many of these on as messages to the application's delegate. Launch
 * prepares the splash, creates the platform and runtime, sets the launch arguments and then runs
 * the view, in that order. Runtime and delegate are looked up through the view at each use, so
 * callers must expect null. The splash holds the view suspended from DidLoadMain until its fade
 * has ended, and accelerometer samples are filtered here before they become events.
 */
#include "Rtt_AppDelegate.h"

#include "platform/host/native/Rtt_HostKeyboard.h"

#include "Rtt_AppRuntimeDelegate.h"
#include "Rtt_IPhonePlatform.h"
#include "Rtt_LumoraAppDelegate.h"
#include "Rtt_LumoraSystemResourceManager.h"

#include "Core/Rtt_Time.h"
#include "Events/Rtt_ApplicationEvents.h"
#include "Events/Rtt_SensorEvents.h"
#include "Events/Rtt_SystemEvent.h"
#include "File/Rtt_FileSystem.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>

namespace Rtt
{

const char AppDelegate::kSplashFileName[] = "_LumoraSplashScreen.png";

namespace
{

// Runtime background-mode bits.
const U32 kBackgroundAudioBit = 0x1;
const U32 kBackgroundLocationBit = 0x2;
const U32 kBackgroundVoipBit = 0x8;

// Takes the list either as an array or as a dictionary whose values are the names. Entries that
// are not strings are passed over, and a missing list holds nothing.
bool
ListHolds( const NativeValue* list, const char* name )
{
	if ( ! list ) { return false; }
	for ( const auto& entry : list->GetDictionary() )
	{
		if ( NativeValue::kString == entry.second.GetType() && name == entry.second.GetString() ) { return true; }
	}
	for ( const NativeValue& v : list->GetArray() )
	{
		if ( NativeValue::kString == v.GetType() && name == v.GetString() ) { return true; }
	}
	return false;
}

// Guards InterfaceOrientationForName, which answers 1 (portrait) for a name it does not know:
// without this test a misspelt setting would lock the application to portrait.
bool
IsOrientationName( const std::string& name )
{
	return "UIInterfaceOrientationPortrait" == name || "UIInterfaceOrientationPortraitUpsideDown" == name
		|| "UIInterfaceOrientationLandscapeLeft" == name || "UIInterfaceOrientationLandscapeRight" == name;
}

// Interface orientation number of an orientation name.
int
InterfaceOrientationForName( const std::string& name )
{
	if ( "UIInterfaceOrientationPortraitUpsideDown" == name ) { return 2; }
	if ( "UIInterfaceOrientationLandscapeRight" == name ) { return 3; }
	if ( "UIInterfaceOrientationLandscapeLeft" == name ) { return 4; }
	return 1;
}

} // namespace

// The view is built with a reference to the view controller, so the controller must be initialized
// first and outlive it.
AppDelegate::AppDelegate( HostScreen& screen, const LumoraView::PlatformSettings& settings, const NativeValue& info )
:	fInfo( info ),
	fViewController( new AppViewController( info ) ),
	fView( new LumoraView( screen, *fViewController, settings ) ),
	fSuspendCount( 0 ),
	fIsAppStarted( false ),
	fAppEnteredBackground( false ),
	fFailed( false ),
	fAppLaunchTime( 0.0 ),
	fSplashShown( false ),
	fSplashFading( false ),
	fFadeStart( 0.0 ),
	fTerminating( false )
{
	// Locations keep coming in the background when the application's modes ask for it.
	LumoraSystemResourceManager::SharedInstance().SetBackgroundLocationMode( ListHolds( fInfo.Find( "UIBackgroundModes" ), "location" ) );
	HostNotifications::Shared().SetApplication( this );
	// The window moves up for the keyboard only when the application asks for it.
	const NativeValue* moves = fInfo.Find( "LumoraWindowMovesWhenKeyboardAppears" );
	// Only a boolean true counts: a missing key or a value of another type leaves the window where
	// it is.
	HostKeyboard::Shared().SetWindowMoves( moves && NativeValue::kBoolean == moves->GetType() && moves->GetBoolean() );
}

AppDelegate::~AppDelegate()
{
	HostAccelerometer& accelerometer = LumoraSystemResourceManager::SharedInstance().GetSensors().Accelerometer();
	// The shared accelerometer outlives this object. Its delegate is cleared only if it is still
	// this one, so that a later registration is kept.
	if ( this == accelerometer.GetDelegate() ) { accelerometer.SetDelegate( nullptr ); }
	HostNotifications::Shared().SetApplication( nullptr );
	// Ends the view while this object's members still exist, as calls made back from the shutdown
	// may use them.
	fView->Terminate();
}

void
AppDelegate::NotifyDelegates( const char* message, const NativeValue& argument )
{
	Runtime* runtime = GetRuntime();
	if ( runtime ) { runtime->Begin(); }
	PassOn( message, &argument );
	if ( runtime ) { runtime->End(); }
}

// Background wins over inactive. The count asked is the view's own, not fSuspendCount, which
// belongs to Suspend and Resume below.
int
AppDelegate::GetApplicationState() const
{
	if ( fAppEnteredBackground ) { return kBackground; }
	return fView->GetSuspendCount() > 0 ? kInactive : kActive;
}

void
AppDelegate::BringToFront()
{
	// Leaves the background before becoming active, the order in which the delegate expects the
	// two messages; a step that is not needed is skipped.
	if ( fAppEnteredBackground ) { ApplicationWillEnterForeground(); }
	if ( fView->GetSuspendCount() > 0 ) { ApplicationDidBecomeActive(); }
}

// The platform's clock with fractions of a millisecond kept, or 0 while there is no runtime.
double
AppDelegate::NowMs() const
{
	Runtime* runtime = GetRuntime();
	return runtime ? Rtt_AbsoluteToMicroseconds( runtime->Platform().GetAbsoluteTime() ) / 1000.0 : 0.0;
}

Runtime*
AppDelegate::GetRuntime() const
{
	return fView->GetRuntime();
}

lua_State*
AppDelegate::L() const
{
	Runtime* runtime = GetRuntime();
	return runtime ? runtime->VMState() : nullptr;
}

LumoraAppDelegate*
AppDelegate::GetLumoraAppDelegate() const
{
	// The cast gives null when the view has no runtime delegate or one of another type, so callers
	// test the result.
	AppRuntimeDelegate* delegate = dynamic_cast< AppRuntimeDelegate* >( fView->GetRuntimeDelegate() );
	return delegate ? &delegate->GetLumoraAppDelegate() : nullptr;
}

void
AppDelegate::PassOn( const char* message, const NativeValue* argument )
{
	if ( LumoraAppDelegate* d = GetLumoraAppDelegate() ) { d->Send( message, argument ); }
}

bool
AppDelegate::WillFinishLaunching( const NativeValue& options )
{
	const NativeValue* url = options.Find( "url" );
	// Asks with the application's info alone, since no runtime or delegate exists this early in
	// the launch.
	return url && LumoraAppDelegate::HandlesUrl( fInfo, url->GetString() );
}

bool
AppDelegate::DidFinishLaunching( const NativeValue& options )
{
	InitializeWithApplication( options );
	LumoraAppDelegate* d = GetLumoraAppDelegate();
	return d ? d->DidFinishLaunching( options ) : false;
}

void
AppDelegate::InitializeWithApplication( const NativeValue& options )
{
	ShowSplashScreen();
	// Stored before RunView, which reads them from the member to fill the launch arguments.
	fLaunchOptions = options;
	fView->SetLaunchDelegate( this );
	if ( 0 != RunView( *fView, nullptr, nullptr ) )
	{
		fprintf( stderr, "LumoraSDK: Failed to initialize Lumora runtime\n" );
		fFailed = true;
	}
}

S64
AppDelegate::RunView( LumoraView& view, const char* path, const NativeValue* parameters )
{
	IPhonePlatform* platform = new IPhonePlatform( view, *fViewController );
	fPluginsDirectory = platform->PluginsDirectory( nullptr );
	view.InitializeRuntimeWithPlatform( platform, new AppRuntimeDelegate( view, *this, nullptr ) );
	// Must follow the runtime's creation: NowMs reads the runtime's clock and would answer 0
	// before it. DidLoadMain measures the splash's minimum time from here.
	fAppLaunchTime = NowMs();
	Runtime* runtime = view.GetRuntime();
	if ( ! runtime ) { return 1; }
	// No host delegate class: the parser and development flags stay off.
	runtime->SetFlags( Runtime::kIsLuaParserAvailable | Runtime::kIsDevelopmentBuild, false );

	int orientation = fViewController->InterfaceOrientation();
	fViewController->SetPreferredStatusBarStyle( 1 );
	const NativeValue* content = fInfo.Find( "ContentOrientation" );
	if ( content && NativeValue::kString == content->GetType() && IsOrientationName( content->GetString() ) )
	{
		// A valid content orientation replaces the controller's and locks it:
		// "UIInterfaceOrientationLandscapeRight", for example, starts the view with interface
		// orientation 3.
		runtime->SetFlags( Runtime::kIsOrientationLocked, true );
		orientation = InterfaceOrientationForName( content->GetString() );
	}
	SetLaunchArgs( fLaunchOptions );
	view.SetObserveSuspendResume( false );
	return view.RunWithPath( path, parameters, LumoraView::EngineOrientationForInterface( orientation ) );
}

void
AppDelegate::SetLaunchArgs( const NativeValue& options )
{
	Runtime* runtime = GetRuntime();
	lua_State* L = this->L();
	if ( ! runtime || ! L ) { return; }
	// A positive answer means a value was left on the Lua stack; the pop below removes it whether
	// or not a url was added.
	if ( runtime->PushLaunchArgs( true ) > 0 )
	{
		const NativeValue* url = options.Find( "url" );
		if ( url && NativeValue::kString == url->GetType() && lua_istable( L, -1 ) )
		{
			lua_pushlstring( L, url->GetString().data(), url->GetString().size() );
			lua_setfield( L, -2, "url" );
		}
		lua_pop( L, 1 );
	}
	if ( LumoraAppDelegate* d = GetLumoraAppDelegate() )
	{
		NativeValue param = NativeValue::NewDictionary();
		param.Set( "LumoraView", NativeValue::String( "view" ) );
		if ( ! options.IsNull() ) { param.Set( "launchOptions", options ); }
		d->Execute( *runtime, "pushLaunchArgs", &param );
	}
}

void
AppDelegate::ApplicationWillResignActive()
{
	PassOn( "applicationWillResignActive:" );
	// Decided before the view is suspended, so that the runtime already has its mode bits when the
	// suspend reaches it.
	DecideBackgroundModes();
	fView->Suspend();
}

void
AppDelegate::DecideBackgroundModes()
{
	Runtime* runtime = GetRuntime();
	if ( ! runtime ) { return; }
	const NativeValue* exits = fInfo.Find( "UIApplicationExitsOnSuspend" );
	bool exitsOnSuspend = exits && NativeValue::kBoolean == exits->GetType() && exits->GetBoolean();
	const NativeValue* modes = fInfo.Find( "UIBackgroundModes" );
	bool location = ListHolds( modes, "location" );
	bool voip = ListHolds( modes, "voip" );
	// No sound keeps playing in the background on this host.
	bool audio = false;
	bool lockAudio = false;
	bool any = audio || location || voip;
	// An early return leaves the runtime's bits as they were. In the background, exitsOnSuspend is
	// enough for that; before it, only the absence of modes counts. With "location" alone and the
	// application not yet in the background, the code goes on and sets location, clearing audio
	// and voip.
	if ( fAppEnteredBackground ? ( exitsOnSuspend || ! any ) : ! ( any || lockAudio ) ) { return; }
	runtime->SetBackgroundModes( kBackgroundAudioBit, fAppEnteredBackground ? audio : ( audio || lockAudio ) );
	runtime->SetBackgroundModes( kBackgroundLocationBit, location );
	runtime->SetBackgroundModes( kBackgroundVoipBit, voip );
}

void
AppDelegate::ApplicationDidBecomeActive()
{
	// The first activation belongs to the launch and has no suspend before it to undo; later ones
	// resume the view.
	if ( ! fIsAppStarted )
	{
		fIsAppStarted = true;
	}
	else
	{
		fView->Resume();
	}
	PassOn( "applicationDidBecomeActive:" );
}

void
AppDelegate::ApplicationDidEnterBackground()
{
	PassOn( "applicationDidEnterBackground:" );
	// Set after the message, so a delegate handling it does not yet see the background state; the
	// way back clears the flag before its message.
	fAppEnteredBackground = true;
}

void
AppDelegate::ApplicationWillEnterForeground()
{
	fAppEnteredBackground = false;
	PassOn( "applicationWillEnterForeground:" );
}

void
AppDelegate::ApplicationWillTerminate()
{
	if ( fTerminating || ! fView->GetRuntime() ) { return; }
	// Set before the message goes out, so a termination asked for from within it returns at once
	// and the exit is sent a single time.
	fTerminating = true;
	PassOn( "applicationWillTerminate:" );
	fView->SendExit();
}

void
AppDelegate::Terminate()
{
	ApplicationWillTerminate();
	if ( fView->GetRuntime() ) { fView->Terminate(); }
}

void
AppDelegate::ApplicationDidReceiveMemoryWarning()
{
	if ( Runtime* runtime = GetRuntime() )
	{
		// The event goes first, so that what its listeners release can be collected right after.
		runtime->DispatchEvent( MemoryWarningEvent() );
		runtime->CollectGarbage();
	}
	PassOn( "applicationDidReceiveMemoryWarning:" );
}

bool
AppDelegate::OpenURL( const std::string& url )
{
	NativeValue options = NativeValue::NewDictionary();
	options.Set( "url", NativeValue::String( url ) );
	LumoraAppDelegate* d = GetLumoraAppDelegate();
	// True only when the delegate takes the URL; otherwise the runtime gets it as a system event
	// and the answer is false.
	if ( d && d->RespondsTo( "application:openURL:options:" ) && d->OpenURL( options ) ) { return true; }
	if ( Runtime* runtime = GetRuntime() ) { runtime->DispatchEvent( SystemOpenEvent( url.c_str() ) ); }
	return false;
}

int
AppDelegate::SupportedInterfaceOrientations()
{
	LumoraAppDelegate* d = GetLumoraAppDelegate();
	return d ? d->SupportedInterfaceOrientations() : 30;
}

void
AppDelegate::Suspend()
{
	// Calls nest: only the step from 0 to 1 suspends the runtime and only the step back to 0
	// resumes it. After two suspends, one Resume changes nothing yet. Each Resume must pair with
	// an earlier Suspend.
	if ( 1 == ++fSuspendCount )
	{
		if ( Runtime* runtime = GetRuntime() ) { runtime->Suspend( true ); }
	}
}

void
AppDelegate::Resume()
{
	if ( 0 == --fSuspendCount )
	{
		if ( Runtime* runtime = GetRuntime() ) { runtime->Resume( true ); }
	}
}

// ----------------------------------------------------------------------------
// Splash
// ----------------------------------------------------------------------------

void
AppDelegate::ShowSplashScreen()
{
	std::string path = fView->GetPlatformSettings().resourceDir + "/" + kSplashFileName;
	if ( ! Rtt_FileExists( path.c_str() ) ) { return; }
	// A loader, when set, can refuse the picture; then no splash is shown and DidLoadMain does not
	// suspend the view.
	if ( fSplashLoader && ! fSplashLoader( path ) ) { return; }
	fSplashPath = path;
	fSplashShown = true;
}

void
AppDelegate::DidLoadMain()
{
	if ( fSplashShown && ! fSplashFading )
	{
		fView->Suspend();
		double now = NowMs();
		// Places the fade so that it ends at the minimum time after launch. If the minimum were
		// 2000 and the fade 500, a launch at 100 with main loaded at 400 gives a delay of 1200:
		// the fade runs from 1600 to 2100. After a slow load the delay is negative and the fade
		// starts at once.
		double delay = ( fAppLaunchTime - now ) + kSplashMinimumMs - kSplashFadeMs;
		fFadeStart = now + std::max( 0.0, delay );
		fSplashFading = true;
	}
	if ( fDidLoadMainHook ) { fDidLoadMainHook(); }
}

void
AppDelegate::UpdateSplash()
{
	if ( fSplashShown && fSplashFading && NowMs() >= fFadeStart + kSplashFadeMs ) { HideSplashScreen(); }
}

void
AppDelegate::HideSplashScreen()
{
	// A repeated call stops here, so the suspend made in DidLoadMain is undone once.
	if ( ! fSplashShown ) { return; }
	fSplashShown = false;
	fSplashFading = false;
	fView->Resume();
}

double
AppDelegate::EaseIn( double p )
{
	// The curve through (0, 0), (0.42, 0), (1, 1), (1, 1): find the curve parameter whose
	// x is p, answer its y.
	p = std::min( 1.0, std::max( 0.0, p ) );
	double lo = 0.0, hi = 1.0, t = p;
	// Halves the interval 40 times, which works because x grows with t. For p = 0.5 the first t is
	// 0.5 with x = 0.6575, too far, so the upper half is dropped. A p of 0.6575 would give the
	// answer 0.5.
	for ( int i = 0; i < 40; i++ )
	{
		t = 0.5 * ( lo + hi );
		double x = 3.0 * ( 1.0 - t ) * ( 1.0 - t ) * t * 0.42 + 3.0 * ( 1.0 - t ) * t * t + t * t * t;
		if ( x < p ) { lo = t; } else { hi = t; }
	}
	return 3.0 * t * t - 2.0 * t * t * t;
}

float
AppDelegate::GetSplashImageAlpha() const
{
	if ( ! fSplashShown ) { return 0.0f; }
	if ( ! fSplashFading ) { return 1.0f; }
	double now = NowMs();
	if ( now <= fFadeStart ) { return 1.0f; }
	// EaseIn limits its input to 1, so the alpha stays at 0 after the fade until UpdateSplash
	// hides the picture.
	return (float)( 1.0 - EaseIn( ( now - fFadeStart ) / kSplashFadeMs ) );
}

// ----------------------------------------------------------------------------
// Accelerometer
// ----------------------------------------------------------------------------

void
AppDelegate::DidAccelerate( double x, double y, double z, double timestamp )
{
	Runtime* runtime = GetRuntime();
	if ( ! runtime ) { return; }
	const double kFilter = 0.1;
	const double raw[3] = { x, y, z };
	for ( int i = 0; i < 3; i++ )
	{
		// A low-pass filter: a tenth of the new sample and nine tenths of the old value make the
		// gravity, and the rest is the instant part. From 0, two samples of 1.0 give gravity 0.1
		// then 0.19, and instant 0.9 then 0.81.
		fGravityAccel[i] = raw[i] * kFilter + fGravityAccel[i] * ( 1.0 - kFilter );
		fInstantAccel[i] = raw[i] - fGravityAccel[i];
	}
	double now = Rtt_AbsoluteToMicroseconds( runtime->Platform().GetAbsoluteTime() ) / 1.0e6;
	bool isShake = fShakeDetector.IsShake( fInstantAccel[0], fInstantAccel[1], fInstantAccel[2], now );
	// The event carries the time since the previous sample, so the first one only feeds the filter
	// and the shake detector.
	if ( fHasAccelerometerTimeStamp )
	{
		AccelerometerEvent e( fGravityAccel, fInstantAccel, raw, isShake, nullptr, timestamp - fLastAccelerometerTimeStamp );
		fView->DispatchEvent( &e );
	}
	fHasAccelerometerTimeStamp = true;
	fLastAccelerometerTimeStamp = timestamp;
}

} // namespace Rtt
