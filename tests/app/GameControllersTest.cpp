// Game controllers end to end: virtual SDL controllers driven by an input script reach a
// game as input devices with player numbers, status, key, axis and accelerometer events,
// headless and in a window. In process: controllers connected before the view starts,
// an HID device taken over by a controller, the device-finding rules, the listener letting
// go of its controllers, and the host's controller stand-in and main queue.
#include "InProcessView.h"

#include "Display/Rtt_Display.h"
#include "Input/Rtt_DeviceKindInfo.h"
#include "Input/Rtt_GameInputAxis.h"
#include "Lua/Rtt_EmbeddedChunks.h"
#include "Rtt_AppleInputDevice.h"
#include "Rtt_AppleInputDeviceManager.h"
#include "Rtt_AppleInputMFiDeviceListener.h"
#include "Rtt_HostScreen.h"
#include "Rtt_IPhonePlatformBase.h"
#include "Rtt_LumoraView.h"
#include "Rtt_LumoraViewController.h"
#include "Runtime/Rtt_MPlatformDevice.h"
#include "Runtime/Rtt_Runtime.h"
#include "platform/host/input/Rtt_HostGameController.h"
#include "platform/host/input/Rtt_HostGameControllers.h"
#include "platform/host/input/Rtt_HostMainQueue.h"
#include "platform/host/input/Rtt_HostVirtualControllers.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Rtt;
using namespace ProgramRunner;
using ::testing::HasSubstr;

namespace
{

using ControllerPtr = HostGameControllers::ControllerPtr;

const int kExtended = HostGameController::kExtendedGamepadProfile;
const int kGamepad = HostGameController::kGamepadProfile;
const int kMotion = HostGameController::kMotionProfile;

// The lines of text without those that contain marker.
std::string
WithoutLines( const std::string& text, const char* marker )
{
	std::istringstream in( text );
	std::string line, kept;
	while ( std::getline( in, line ) )
	{
		if ( std::string::npos == line.find( marker ) ) { kept += line + "\n"; }
	}
	return kept;
}

// ----------------------------------------------------------------------------
// The lumora program
// ----------------------------------------------------------------------------

// Five controllers (the fifth without a player number), one with buttons only and one
// without a name; every button, stick and trigger; the pause button's "menu" release a
// frame after its press; a controller unplugged and plugged in again keeping its device;
// motion with the shake rule, ignored while the game does not listen.
TEST_F( LumoraProgram, VirtualControllersReachTheGame )
{
	std::string game = kGames + "controllers";
	Result r = Lumora( { "--headless", "--frames", "42", "--script", game + "/input.jsonl", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "controllers.log" ), r.out );
	// Script lines that cannot be done are reported and the run goes on.
	EXPECT_THAT( r.err, HasSubstr( "lumora: script line 34: controller 4 has no axis \"leftTrigger\"" ) );
	EXPECT_THAT( r.err, HasSubstr( "lumora: script line 51: controller 1 reports no motion" ) );
	EXPECT_THAT( r.err, HasSubstr( "lumora: script line 52: no controller 9 is connected" ) );
}

// The same game in a window: the controllers' events take the window's event loop. The
// accelerometer's times are the real clock's there, so its lines are left out.
TEST_F( LumoraProgram, VirtualControllersReachAGameInAWindow )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = kGames + "controllers";
	std::string command = LeakCheck::ShellWords() + "XDG_CACHE_HOME='" + Path( "cache" )
		+ "' XDG_DATA_HOME='" + Path( "data" ) + "' env -u SDL_VIDEODRIVER timeout 120 '" + XvfbRun() + "' -a -s '-screen 0 640x480x24' '"
		+ LumoraPath() + "' --frames 42 --script '" + game + "/input.jsonl' '" + game + "' >'" + Path( "out" ) + "' 2>'"
		+ Path( "err" ) + "'";
	int status = system( command.c_str() );
	std::string out = ReadText( Path( "out" ) ), err = ReadText( Path( "err" ) );
	ASSERT_TRUE( WIFEXITED( status ) ) << err;
	ASSERT_EQ( 0, WEXITSTATUS( status ) ) << out << err;
	EXPECT_THAT( err, ::testing::Not( HasSubstr( "running headless" ) ) );
	std::string expected = WithoutLines( ReadText( kExpected + "controllers.log" ), " accelerometer " );
	EXPECT_EQ( expected, WithoutLines( WithoutLines( out, " accelerometer " ), "Platform: " ) );
}

// ----------------------------------------------------------------------------
// The engine view with controllers in process
// ----------------------------------------------------------------------------

class ControllerView : public InProcessView
{
	protected:
		void TearDown() override
		{
			// The machine's controllers outlive the test: those it connected go.
			std::vector< ControllerPtr > left = HostGameControllers::Shared().GetControllers();
			for ( const ControllerPtr& c : left ) { HostGameControllers::Shared().Disconnect( c ); }
			HostMainQueue::Main().Clear();
			InProcessView::TearDown();
		}

		// A view on a game that logs its status, key and axis events into the global "log".
		std::unique_ptr< LumoraView > MakeView( const char* name )
		{
			std::string dir = MakeDir( name );
			WriteText( dir + "/main.lua", R"(
				log = {}
				local function add( text ) log[#log + 1] = text end
				Runtime:addEventListener( "inputDeviceStatus", function( e )
					add( string.format( "status %s changed=%s reconfigured=%s state=%s player=%s driver=%s name=%s",
						e.device.descriptor, tostring( e.connectionStateChanged ), tostring( e.reconfigured ),
						e.device.connectionState, tostring( e.device.playerNumber ), tostring( e.device.driver ),
						tostring( e.device.displayName ) ) )
				end )
				Runtime:addEventListener( "key", function( e ) add( "key " .. e.descriptor .. " " .. e.phase ) end )
				Runtime:addEventListener( "axis", function( e )
					add( string.format( "axis %s %s %.2f", e.device.descriptor, e.axis.type, e.rawValue ) )
				end )
				function devices()
					local list = {}
					for _, d in ipairs( system.getInputDevices() ) do
						list[#list + 1] = d.descriptor .. " " .. tostring( d.playerNumber ) .. " " .. d.connectionState
					end
					return table.concat( list, ", " )
				end
			)" );
			std::unique_ptr< LumoraView > view(
				new LumoraView( fScreen, fController, Settings( dir, "controllertest", std::string( name ) + "-sandbox" ) ) );
			view->SetBeginRunLoopManually( true );
			EXPECT_EQ( 0, view->RunWithPath( dir.c_str(), nullptr, 1 ) );
			return view;
		}

		static S64 Begin( LumoraView& view )
		{
			view.GetRuntime()->SetFlags( Runtime::kIsUsingPlainFiles, true );
			return view.BeginRunLoop();
		}

		// The game's log so far, one entry a line, and empties it.
		static std::string TakeLog( LumoraView& view )
		{
			lua_State* L = view.GetRuntime()->VMState();
			lua_getglobal( L, "log" );
			std::string text;
			for ( int i = 1; i <= (int)lua_objlen( L, -1 ); i++ )
			{
				lua_rawgeti( L, -1, i );
				text += std::string( lua_tostring( L, -1 ) ) + "\n";
				lua_pop( L, 1 );
			}
			lua_pop( L, 1 );
			luaL_dostring( L, "log = {}" );
			return text;
		}

		static std::string Devices( LumoraView& view )
		{
			lua_State* L = view.GetRuntime()->VMState();
			lua_getglobal( L, "devices" );
			lua_call( L, 0, 1 );
			std::string text = lua_tostring( L, -1 );
			lua_pop( L, 1 );
			return text;
		}

		static AppleInputDeviceManager& Manager( LumoraView& view )
		{
			return dynamic_cast< AppleInputDeviceManager& >( view.GetPlatform()->GetDevice().GetInputDeviceManager() );
		}

		LumoraViewController fController;
};

TEST_F( ControllerView, ControllersConnectedBeforeTheStartAreRegisteredWithoutStatusEvents )
{
	HostGameControllers& machine = HostGameControllers::Shared();
	ControllerPtr early = std::make_shared< HostGameController >( "Early", kExtended );
	machine.Connect( early );
	EXPECT_TRUE( HostGameControllers::HasConnected() );
	std::unique_ptr< LumoraView > view = MakeView( "early" );
	ASSERT_EQ( 0, Begin( *view ) );
	EXPECT_EQ( "", TakeLog( *view ) );
	EXPECT_EQ( "Gamepad 1 1 connected", Devices( *view ) );
	EXPECT_EQ( 0, early->GetPlayerIndex() );

	ControllerPtr later = std::make_shared< HostGameController >( "Later", kGamepad );
	machine.Connect( later );
	early->SetPressed( HostGameController::kButtonA, true );
	later->SetValue( HostGameController::kLeftX, 0.5f ); // a buttons-only controller has no axes to report
	later->SetPressed( HostGameController::kLeftTrigger, true ); // nor trigger buttons
	later->SetPressed( HostGameController::kButtonB, true );
	EXPECT_EQ( "status Gamepad 2 changed=true reconfigured=false state=connected player=2 driver=MFi name=Later\n"
		"key Gamepad 1: buttonA down\n"
		"key Gamepad 2: buttonB down\n", TakeLog( *view ) );

	// Once the view is gone, the controllers' input reaches nothing, and the "menu" release
	// it queued is dropped.
	early->PressPause();
	EXPECT_EQ( "key Gamepad 1: menu down\n", TakeLog( *view ) );
	EXPECT_EQ( 1u, HostMainQueue::Main().GetCount() );
	view->Terminate();
	EXPECT_EQ( 1u, HostMainQueue::Main().RunTurn() );
	early->SetPressed( HostGameController::kButtonA, false );
	early->PressPause();
	machine.Disconnect( later );
	machine.Disconnect( early );
	EXPECT_EQ( 0u, HostMainQueue::Main().GetCount() );
	EXPECT_FALSE( HostGameControllers::HasConnected() );
}

// A controller whose vendor name and an HID device's name contain one another takes the
// device over: it becomes an MFi device with a player number, and the game hears of a
// reconfiguration rather than a connection.
TEST_F( ControllerView, AControllerTakesOverAnHIDDeviceOfItsName )
{
	std::unique_ptr< LumoraView > view = MakeView( "hid" );
	AppleInputDeviceManager& dm = Manager( *view );
	dm.SetPendingDriverKind( AppleInputDevice::kHIDDriver );
	AppleInputDevice* hid = static_cast< AppleInputDevice* >( dm.Add( DeviceKindInfo::kGamepad ) );
	ASSERT_NE( nullptr, hid );
	hid->SetName( "Acme Wireless Controller" );
	ASSERT_EQ( 0, Begin( *view ) );
	EXPECT_EQ( "Gamepad 1 nil connected", Devices( *view ) );

	HostGameControllers::Shared().Connect( std::make_shared< HostGameController >( "Wireless Controller", kExtended ) );
	EXPECT_EQ( "status Gamepad 1 changed=false reconfigured=true state=connected player=1 driver=MFi name=Wireless Controller\n",
		TakeLog( *view ) );
	EXPECT_EQ( AppleInputDevice::kMFiDriver, hid->GetDriverKind() );
	view->Terminate();
}

// ----------------------------------------------------------------------------
// The listener and the device manager over the host's controllers
// ----------------------------------------------------------------------------

struct ListenerRig
{
	ListenerRig() : dm( nullptr ), machine(), listener( nullptr, &dm, machine ) { listener.Start(); }
	~ListenerRig() { HostMainQueue::Main().Clear(); }

	ControllerPtr Connect( const char* vendor, int profiles )
	{
		ControllerPtr c = std::make_shared< HostGameController >( vendor, profiles );
		machine.Connect( c );
		return c;
	}

	AppleInputDevice* DeviceAt( int index ) const
	{
		return static_cast< AppleInputDevice* >( dm.GetDevices().GetByIndex( index ) );
	}

	AppleInputDeviceManager dm;
	HostGameControllers machine;
	AppleInputMFiDeviceListener listener;
};

TEST( AppleInputDeviceManager, MakesDevicesOfThePendingDriverOnlyAndNumbersFourPlayers )
{
	AppleInputDeviceManager dm( nullptr );
	EXPECT_EQ( nullptr, dm.Add( DeviceKindInfo::kGamepad ) );
	EXPECT_EQ( 0, dm.GetDevices().GetCount() );
	dm.SetPendingDriverKind( AppleInputDevice::kMFiDriver );
	AppleInputDevice* device = static_cast< AppleInputDevice* >( dm.Add( DeviceKindInfo::kGamepad ) );
	ASSERT_NE( nullptr, device );
	EXPECT_EQ( AppleInputDevice::kMFiDriver, device->GetDriverKind() );
	EXPECT_EQ( AppleInputDevice::kNoDriver, dm.GetPendingDriverKind() );
	EXPECT_EQ( nullptr, dm.Add( DeviceKindInfo::kGamepad ) );

	const int expected[] = { 0, 1, 2, 3, -1, -1 };
	for ( int index : expected ) { EXPECT_EQ( index, dm.NextPlayerIndex() ); }
}

TEST( AppleInputDevice, AnswersForItsDriverAndPlayerIndex )
{
	struct Case
	{
		int driver;
		int playerIndex;
		const char* driverName;
		int playerNumber;
	}
	cases[] =
	{
		{ AppleInputDevice::kMFiDriver, 0, "MFi", 1 },
		{ AppleInputDevice::kMFiDriver, 3, "MFi", 4 },
		{ AppleInputDevice::kMFiDriver, -1, "MFi", 0 },
		{ AppleInputDevice::kHIDDriver, 2, "HID", 0 }, // only MFi devices have player numbers
		{ AppleInputDevice::kNoDriver, 1, nullptr, 0 },
	};
	DeviceIdentity identity( nullptr, DeviceKindInfo::kGamepad, 1 );
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.playerIndex );
		AppleInputDevice device( identity, c.driver );
		device.SetPlayerIndex( c.playerIndex );
		if ( c.driverName ) { EXPECT_STREQ( c.driverName, device.GetDriverName() ); }
		else { EXPECT_EQ( nullptr, device.GetDriverName() ); }
		EXPECT_EQ( c.playerNumber, device.GetPlayerNumber() );
		EXPECT_FALSE( device.CanVibrate() );
		EXPECT_EQ( nullptr, device.GetPermanentId() );
	}
}

// Which device a connecting controller finds, by what the manager already holds.
TEST( AppleInputMFiDeviceListener, FindsTheDeviceOfAControllerByTheRules )
{
	struct Case
	{
		const char* name;
		int driver; // of the device already there
		const char* deviceName;
		int deviceProfiles; // the profiles of the controller that left it
		bool connected; // the device is still connected
		const char* vendor; // of the new controller
		int profiles;
		bool reused;
	}
	cases[] =
	{
		{ "same vendor and profiles", AppleInputDevice::kMFiDriver, "Pad", kExtended, false, "Pad", kExtended, true },
		{ "other vendor", AppleInputDevice::kMFiDriver, "Pad", kExtended, false, "Stick", kExtended, false },
		{ "other profiles", AppleInputDevice::kMFiDriver, "Pad", kExtended, false, "Pad", kGamepad, false },
		{ "motion differs", AppleInputDevice::kMFiDriver, "Pad", kExtended, false, "Pad", kExtended | kMotion, false },
		{ "still connected", AppleInputDevice::kMFiDriver, "Pad", kExtended, true, "Pad", kExtended, false },
		{ "no vendor name", AppleInputDevice::kMFiDriver, "MFi Controller", kGamepad, false, nullptr, kGamepad, true },
		{ "HID name inside", AppleInputDevice::kHIDDriver, "Pad", 0, true, "Acme Pad Pro", kExtended, true },
		{ "HID name around", AppleInputDevice::kHIDDriver, "Acme Pad Pro", 0, true, "Pad", kExtended, true },
		{ "HID unrelated", AppleInputDevice::kHIDDriver, "Keyboard", 0, true, "Pad", kExtended, false },
		{ "HID unknown", AppleInputDevice::kHIDDriver, "Unknown", 0, true, "Unknown", kExtended, false },
		{ "HID, no vendor", AppleInputDevice::kHIDDriver, "Pad", 0, true, nullptr, kExtended, false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		ListenerRig rig;
		AppleInputDevice* device = nullptr;
		if ( AppleInputDevice::kMFiDriver == c.driver )
		{
			ControllerPtr first = rig.Connect( c.deviceName && 0 != strcmp( c.deviceName, "MFi Controller" ) ? c.deviceName : nullptr,
				c.deviceProfiles );
			device = rig.DeviceAt( 0 );
			if ( ! c.connected ) { rig.machine.Disconnect( first ); }
		}
		else
		{
			rig.dm.SetPendingDriverKind( c.driver );
			device = static_cast< AppleInputDevice* >( rig.dm.Add( DeviceKindInfo::kGamepad ) );
			device->SetName( c.deviceName );
		}
		ASSERT_NE( nullptr, device );
		ControllerPtr controller = rig.Connect( c.vendor, c.profiles );
		EXPECT_EQ( c.reused ? 1 : 2, rig.dm.GetDevices().GetCount() );
		AppleInputDevice* found = rig.dm.FindDevice( *controller );
		ASSERT_NE( nullptr, found );
		EXPECT_EQ( c.reused, found == device );
		EXPECT_EQ( controller.get(), found->GetController() );
		EXPECT_EQ( InputDeviceConnectionState::kConnected, found->GetConnectionState() );
		EXPECT_STREQ( c.vendor ? c.vendor : "MFi Controller", found->GetName() );
		EXPECT_EQ( AppleInputDevice::kMFiDriver, found->GetDriverKind() );
	}
}

// What a controller's profiles give its device: the profile name, the axes and their
// types, and the capability mask.
TEST( AppleInputMFiDeviceListener, GivesADeviceWhatItsControllerOffers )
{
	struct Case
	{
		int profiles;
		const char* profileName;
		int axes;
		U32 mask;
	}
	cases[] =
	{
		{ kExtended, "extendedGamepad", 6, AppleInputDevice::kNoGamepad | AppleInputDevice::kNoMotion },
		{ kExtended | kMotion, "extendedGamepad", 6, AppleInputDevice::kNoGamepad },
		{ kGamepad, "gamepad", 0, AppleInputDevice::kNoExtendedGamepad | AppleInputDevice::kNoMotion },
		{ kMotion, nullptr, 0, AppleInputDevice::kNoExtendedGamepad | AppleInputDevice::kNoGamepad },
	};
	const char* const types[] = { "leftX", "leftY", "rightX", "rightY", "leftTrigger", "rightTrigger" };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.profiles );
		ListenerRig rig;
		rig.Connect( "Pad", c.profiles );
		AppleInputDevice* device = rig.DeviceAt( 0 );
		ASSERT_NE( nullptr, device );
		if ( c.profileName ) { EXPECT_STREQ( c.profileName, device->GetProfileName() ); }
		else { EXPECT_EQ( nullptr, device->GetProfileName() ); }
		ASSERT_EQ( c.axes, device->GetAxes().GetCount() );
		for ( int i = 0; i < c.axes; i++ )
		{
			EXPECT_STREQ( types[i], device->GetAxes().GetByIndex( i )->GetType().GetLuaName() );
		}
		EXPECT_EQ( c.mask, device->GetCapabilityMask() );
	}
}

// Stopping takes the handlers off the controllers: a pause then queues nothing, and a
// release queued before is dropped.
TEST( AppleInputMFiDeviceListener, StoppingLetsGoOfTheControllers )
{
	ListenerRig rig;
	ControllerPtr controller = rig.Connect( "Pad", kExtended );
	controller->PressPause();
	EXPECT_EQ( 1u, HostMainQueue::Main().GetCount() );
	rig.listener.Stop();
	controller->PressPause();
	EXPECT_EQ( 1u, HostMainQueue::Main().GetCount() );
	EXPECT_EQ( 1u, HostMainQueue::Main().RunTurn() );

	// Started again, it finds the controller's device again without a second device.
	rig.listener.Start();
	EXPECT_EQ( 1, rig.dm.GetDevices().GetCount() );
	controller->PressPause();
	EXPECT_EQ( 1u, HostMainQueue::Main().GetCount() );
}

// ----------------------------------------------------------------------------
// The host's controllers and main queue
// ----------------------------------------------------------------------------

// A handler runs when its element's state changes: values are clamped to their range and
// a trigger presses its button from half way.
TEST( HostGameController, ReportsChangesOfItsElements )
{
	struct Step
	{
		HostGameController::Axis axis;
		float value;
		const char* expected; // the handlers' calls
	}
	steps[] =
	{
		{ HostGameController::kLeftX, 0.25f, "x 0.25 " },
		{ HostGameController::kLeftX, 0.25f, "" },
		{ HostGameController::kLeftX, -3.0f, "x -1.00 " },
		{ HostGameController::kLeftX, NAN, "" },
		{ HostGameController::kLeftTriggerValue, 0.49f, "t 0.49 " },
		{ HostGameController::kLeftTriggerValue, 0.5f, "t 0.50 pressed " },
		{ HostGameController::kLeftTriggerValue, 2.0f, "t 1.00 " },
		{ HostGameController::kLeftTriggerValue, -1.0f, "t 0.00 released " },
		{ HostGameController::kLeftTriggerValue, 0.0f, "" },
	};
	HostGameController controller( "Pad", kExtended );
	std::string calls;
	auto value = [&calls]( const char* tag )
	{
		return [&calls, tag]( float v )
		{
			char text[32];
			snprintf( text, sizeof( text ), "%s %.2f ", tag, v );
			calls += text;
		};
	};
	controller.SetValueChangedHandler( HostGameController::kLeftX, value( "x" ) );
	controller.SetValueChangedHandler( HostGameController::kLeftTriggerValue, value( "t" ) );
	controller.SetPressedChangedHandler( HostGameController::kLeftTrigger,
		[&calls]( bool pressed ) { calls += pressed ? "pressed " : "released "; } );
	for ( const Step& s : steps )
	{
		SCOPED_TRACE( s.value );
		calls.clear();
		controller.SetValue( s.axis, s.value );
		EXPECT_EQ( s.expected, calls );
	}

	// A handler may replace itself while it runs.
	controller.SetPressedChangedHandler( HostGameController::kButtonA, [&controller, &calls]( bool )
	{
		controller.RemoveAllHandlers();
		calls = "removed";
	} );
	controller.SetPressed( HostGameController::kButtonA, true );
	EXPECT_EQ( "removed", calls );
	controller.SetPressed( HostGameController::kButtonA, false );
	EXPECT_EQ( "removed", calls );
	EXPECT_EQ( nullptr, HostGameController( "", 0 ).GetVendorName() );
}

TEST( HostMainQueue, AnOperationAddedDuringATurnWaitsForTheNext )
{
	HostMainQueue queue;
	std::string order;
	queue.Add( [&]()
	{
		order += "a";
		queue.Add( [&]() { order += "c"; } );
	} );
	queue.Add( [&]() { order += "b"; } );
	EXPECT_EQ( 2u, queue.RunTurn() );
	EXPECT_EQ( "ab", order );
	EXPECT_EQ( 1u, queue.RunTurn() );
	EXPECT_EQ( "abc", order );
	EXPECT_EQ( 0u, queue.RunTurn() );
}

TEST( HostGameControllers, MapsSDLValues )
{
	struct Case
	{
		int sdl;
		float stick;
		float trigger;
	}
	cases[] =
	{
		{ -32768, -1.0f, 0.0f },
		{ -16384, -0.5f, 0.0f },
		{ 0, 0.0f, 0.0f },
		{ 16384, 16384.0f / 32767.0f, 16384.0f / 32767.0f },
		{ 32767, 1.0f, 1.0f },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.sdl );
		EXPECT_FLOAT_EQ( c.stick, HostGameControllers::StickValue( c.sdl ) );
		EXPECT_FLOAT_EQ( c.trigger, HostGameControllers::TriggerValue( c.sdl ) );
	}
}

// Controller events a window's loop takes wait for the next pump; other events are not
// taken.
TEST( HostGameControllers, EventsFromAWindowWaitForThePump )
{
	HostGameControllers machine;
	ASSERT_TRUE( machine.Open() );
	struct Observer : public HostGameControllers::Observer
	{
		void ControllerConnected( const ControllerPtr& c ) override { connected.push_back( c ); }
		void ControllerDisconnected( const ControllerPtr& ) override { ++disconnected; }
		std::vector< ControllerPtr > connected;
		int disconnected = 0;
	} observer;
	machine.AddObserver( &observer );
	{
		HostVirtualControllers virtuals( machine );
		std::string error;
		HostVirtualControllers::Description description;
		description.name = "Pad";
		ASSERT_TRUE( virtuals.Connect( 1, description, error ) ) << error;
		ASSERT_EQ( 1u, observer.connected.size() );
		ControllerPtr pad = observer.connected[0];
		EXPECT_STREQ( "Pad", pad->GetVendorName() );
		EXPECT_TRUE( pad->HasExtendedGamepad() );
		EXPECT_FALSE( pad->HasGamepad() );

		SDL_Joystick* joystick = nullptr;
		for ( int i = 0; i < SDL_NumJoysticks() && ! joystick; i++ )
		{
			if ( SDL_JoystickIsVirtual( i ) ) { joystick = SDL_JoystickFromInstanceID( SDL_JoystickGetDeviceInstanceID( i ) ); }
		}
		ASSERT_NE( nullptr, joystick );
		SDL_Event event;
		SDL_zero( event );
		event.type = SDL_CONTROLLERBUTTONDOWN;
		event.cbutton.which = SDL_JoystickInstanceID( joystick );
		event.cbutton.button = SDL_CONTROLLER_BUTTON_Y;
		event.cbutton.state = SDL_PRESSED;
		EXPECT_TRUE( machine.TakeEvent( event ) );
		EXPECT_FALSE( pad->IsPressed( HostGameController::kButtonY ) );
		machine.Pump();
		EXPECT_TRUE( pad->IsPressed( HostGameController::kButtonY ) );
		SDL_Event other;
		SDL_zero( other );
		other.type = SDL_KEYDOWN;
		EXPECT_FALSE( machine.TakeEvent( other ) );

		// The scripted stick reaches the controller inverted on its y axis.
		ASSERT_TRUE( virtuals.SetAxis( 1, "leftY", 1.0f, error ) ) << error;
		EXPECT_FLOAT_EQ( -1.0f, pad->GetValue( HostGameController::kLeftY ) );
		ASSERT_TRUE( virtuals.SetAxis( 1, "rightTrigger", 0.5f, error ) ) << error;
		EXPECT_NEAR( 0.5f, pad->GetValue( HostGameController::kRightTriggerValue ), 1.0e-4f );
		EXPECT_FALSE( virtuals.Connect( 1, description, error ) );
		EXPECT_EQ( "controller 1 is already connected", error );
		ASSERT_TRUE( virtuals.Disconnect( 1, error ) ) << error;
		EXPECT_EQ( 1, observer.disconnected );
		EXPECT_TRUE( machine.GetControllers().empty() );
	}
	machine.RemoveObserver( &observer );
	machine.Close();
}

// A controller's accelerometer readings (m/s², away from the earth) go through the gravity
// filter; the controller reports the motion once per pump.
TEST( HostGameControllers, AccelerometerReadingsBecomeMotionOncePerPump )
{
	HostGameControllers machine;
	ASSERT_TRUE( machine.Open() );
	struct Observer : public HostGameControllers::Observer
	{
		void ControllerConnected( const ControllerPtr& c ) override { controller = c; }
		void ControllerDisconnected( const ControllerPtr& ) override {}
		ControllerPtr controller;
	} observer;
	machine.AddObserver( &observer );
	{
		HostVirtualControllers virtuals( machine );
		std::string error;
		HostVirtualControllers::Description description;
		description.motion = true;
		ASSERT_TRUE( virtuals.Connect( 1, description, error ) ) << error;
		ASSERT_TRUE( observer.controller && observer.controller->HasMotion() );
		EXPECT_EQ( nullptr, observer.controller->GetVendorName() );
		std::vector< HostGameController::Motion > reported;
		observer.controller->SetMotionHandler( [&reported]( const HostGameController::Motion& m ) { reported.push_back( m ); } );
		int instance = -1;
		for ( int i = 0; i < SDL_NumJoysticks(); i++ )
		{
			if ( SDL_JoystickIsVirtual( i ) ) { instance = (int)SDL_JoystickGetDeviceInstanceID( i ); }
		}
		auto reading = [&machine, instance]( float y, int sensor )
		{
			SDL_Event event;
			SDL_zero( event );
			event.type = SDL_CONTROLLERSENSORUPDATE;
			event.csensor.which = instance;
			event.csensor.sensor = sensor;
			event.csensor.data[1] = y * (float)SDL_STANDARD_GRAVITY;
			EXPECT_TRUE( machine.TakeEvent( event ) );
		};
		struct Pump
		{
			std::vector< float > readings; // y, in g
			double gravityY, userY; // what the pump reports
		}
		pumps[] =
		{
			{ { 1.0f }, -1.0, 0.0 }, // the first reading is gravity alone
			{ { 3.0f, 1.0f }, -1.18, 0.18 }, // -1 + 0.1 * (-3 + 1) = -1.2, then -1.2 + 0.1 * (-1 + 1.2)
		};
		for ( const Pump& p : pumps )
		{
			reported.clear();
			for ( float y : p.readings ) { reading( y, SDL_SENSOR_ACCEL ); }
			reading( 50.0f, SDL_SENSOR_GYRO ); // not an accelerometer
			machine.Pump();
			ASSERT_EQ( 1u, reported.size() );
			EXPECT_NEAR( p.gravityY, reported[0].gravity[1], 1.0e-5 );
			EXPECT_NEAR( p.userY, reported[0].userAcceleration[1], 1.0e-5 );
			EXPECT_EQ( 0.0, reported[0].gravity[0] );
			EXPECT_EQ( 0.0, reported[0].userAcceleration[2] );
		}
		reported.clear();
		machine.Pump();
		EXPECT_TRUE( reported.empty() ) << "no readings, no motion";
	}
	machine.RemoveObserver( &observer );
	machine.Close();
}

} // namespace
