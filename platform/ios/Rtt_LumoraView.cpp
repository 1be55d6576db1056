#include "Rtt_LumoraView.h"

#include "Rtt_AppleInputDeviceManager.h"
#include "Rtt_AppleInputMFiDeviceListener.h"
#include "Rtt_IPhoneEmbeddedPlatform.h"
#include "Rtt_LumoraViewController.h"
#include "Rtt_LumoraViewRuntimeDelegate.h"

#include "Events/Rtt_ApplicationEvents.h"
#include "Events/Rtt_DeviceOrientation.h"
#include "Events/Rtt_SystemEvent.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_LumoraLuaObjC.h"
#include "Rtt_HostScreen.h"
#include "Runtime/Rtt_ContentSettings.h"
#include "Runtime/Rtt_MPlatformDevice.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>

namespace Rtt
{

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
	fMFiInputListener( nullptr )
{
	fController.SetView( this );
}

LumoraView::~LumoraView()
{
	Terminate();
	if ( this == fController.GetView() ) { fController.SetView( nullptr ); }
}

void
LumoraView::InitializeRuntime()
{
	InitializeRuntimeWithPlatform( nullptr, nullptr );
}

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
	const NativeValue* name = parameters ? parameters->Find( "orientation" ) : nullptr;
	if ( name && NativeValue::kString == name->GetType() )
	{
		orientation = DeviceOrientation::TypeForString( name->GetString().c_str() );
	}
	return RunWithPath( path, parameters, orientation );
}

S64
LumoraView::RunWithPath( const char* path, const NativeValue* parameters, int orientation )
{
	InitializeRuntime();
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
	fParams = parameters ? *parameters : NativeValue();
	return fBeginRunLoopManually ? 0 : BeginRunLoop();
}

S64
LumoraView::BeginRunLoop()
{
	if ( fBeganRunLoop ) { return 1; }
	fBeganRunLoop = true;

	Runtime::LoadParameters parameters;
	parameters.launchFlags = 2;
	parameters.orientation = (U32)fLoadOrientation;
	const NativeValue* w = fParams.Find( "contentWidth" );
	const NativeValue* h = fParams.Find( "contentHeight" );
	if ( w && h && NativeValue::kNumber == w->GetType() && NativeValue::kNumber == h->GetType() )
	{
		double cw = w->GetNumber(), ch = h->GetNumber();
		if ( cw >= 1.0 && ch >= 1.0 && cw < 2147483647.0 && ch < 2147483647.0 )
		{
			parameters.contentWidth = (S32)cw;
			parameters.contentHeight = (S32)ch;
		}
	}

	int result = fRuntime->LoadApplication( parameters );
	if ( 0 != result ) { return result; }
	if ( fMFiInputListener ) { fMFiInputListener->Start(); }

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
		if ( lua_istable( L, -1 ) ) { LumoraLuaObjC::CopyEntries( L, *parameters, -1 ); }
		lua_pop( L, 1 );
	}
	Lua::AddViewEventListener( L, &LumoraView::ViewEventListener, this );
}

int
LumoraView::ViewEventListener( lua_State* L )
{
	LumoraView* view = static_cast< LumoraView* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	if ( ! view || ! lua_istable( L, 1 ) || ! view->fLumoraViewDelegate ) { return 0; }
	NativeValue event = LumoraLuaObjC::ToDictionary( L, 1 );
	NativeValue result;
	if ( ! view->fLumoraViewDelegate->ReceiveEvent( *view, event, result ) ) { return 0; }
	return LumoraLuaObjC::PushLuaValue( L, result ) ? 1 : 0;
}

void
LumoraView::Suspend()
{
	if ( ! fRuntime ) { return; }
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
LumoraView::Terminate()
{
	fScreen.MakeCurrent(); // GPU objects go with the runtime
	fBeganRunLoop = false;
	// The controllers' handlers reach the runtime and the platform's devices: they stop
	// before either goes.
	delete fMFiInputListener;
	fMFiInputListener = nullptr;
	if ( fRuntime )
	{
		// The exit event goes out while the runtime still counts errors, so that a failing
		// listener is reported; the destructor then sends no second one.
		fRuntime->DispatchSystemEvent( SystemEvent::kOnAppExit );
		fRuntime->SetFlags( Runtime::kIsApplicationLoaded, false );
		fUnhandledErrors = fRuntime->GetUnhandledErrorCount();
		fMainChunkStatus = fRuntime->GetMainChunkStatus();
	}
	delete fRuntime;
	fRuntime = nullptr;
	delete fRuntimeDelegate;
	fRuntimeDelegate = nullptr;
	delete fPlatform;
	fPlatform = nullptr;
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
	int top = lua_gettop( L );
	struct Dispatch
	{
		static int Run( lua_State* L )
		{
			LumoraLuaDispatchRuntimeEvent( L, 1 );
			return 1;
		}
	};
	lua_pushcfunction( L, &Dispatch::Run );
	LumoraLuaObjC::PushTable( L, event );
	NativeValue answer;
	if ( 0 == lua_pcall( L, 1, 1, 0 ) )
	{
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
	if ( fRuntime && fRuntime->GetRunState() < Runtime::kSuspended ) { DrawView(); }
	if ( fShouldInvalidate && fRuntime )
	{
		InvalidateDisplay();
		fShouldInvalidate = false;
	}
}

void
LumoraView::DrawView()
{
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
	static const int kEngine[] = { 0, 1, 3, 2, 4, 5, 6 };
	if ( deviceOrientation <= 0 || ! fRuntime ) { return; }
	int now = deviceOrientation < 7 ? kEngine[deviceOrientation] : 0;
	int previous = fDeviceOrientation;
	fDeviceOrientation = now;
	if ( 0 != previous && previous != now )
	{
		fRuntime->DispatchEvent( OrientationEvent( (DeviceOrientation::Type)now, (DeviceOrientation::Type)previous ) );
	}
	int height = fRuntime->GetDisplay() ? fRuntime->GetDisplay()->ContentHeight() : 0;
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
	settings.ReadDisplayKeys( L, lua_gettop( L ) );
	if ( settings.width > 0 && settings.height > 0 && ! fScreen.Resize( settings.width, settings.height )
		&& ( settings.width != fScreen.GetWidth() || settings.height != fScreen.GetHeight() ) )
	{
		fprintf( stderr, "lumora: cannot make a surface of %dx%d pixels; keeping %dx%d\n", (int)settings.width,
			(int)settings.height, fScreen.GetWidth(), fScreen.GetHeight() );
	}
	fScreen.TakeResized();
}

} // namespace Rtt
