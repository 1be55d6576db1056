/*
 * Turns controller input into engine events: keys for buttons, axis events for sticks and
 * triggers, accelerometer events for motion. Start observes the controller list and sets up the
 * controllers already there; later arrivals take the same path through ConnectedController, which
 * finds or makes the device, refreshes it and installs the handlers. Those handlers capture this
 * listener and raw device and axis pointers, so they have to be removed before any of these go.
 * Stop does that through fHandled, and a disconnect does it for its own controller.
 */
#include "Rtt_AppleInputMFiDeviceListener.h"

#include "Rtt_AppleInputDevice.h"
#include "Rtt_AppleInputDeviceManager.h"
#include "Rtt_ShakeDetector.h"
#include "platform/host/input/Rtt_HostMainQueue.h"

#include "Core/Rtt_Time.h"
#include "Events/Rtt_InputEvents.h"
#include "Events/Rtt_SensorEvents.h"
#include "Input/Rtt_GameInputAxis.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_MPlatformDevice.h"
#include "Runtime/Rtt_Runtime.h"

#include <algorithm>

namespace Rtt
{

namespace
{

// Maps one button to the key name and code sent for it; extendedOnly marks buttons that the plain
// gamepad profile leaves out.
struct ButtonKey
{
	HostGameController::Button button;
	const char* keyName;
	int keyCode;
	bool extendedOnly;
};

const char kMenuKeyName[] = "menu";
// Code 1 lies outside the 2 to 13 used by the table below, so the menu key never shares a code
// with another button.
const int kMenuKeyCode = 1;

// Installed handlers keep pointers to these entries, so the table has to live as long as the
// program.
const ButtonKey kButtonKeys[] = {
	{ HostGameController::kButtonA, "buttonA", 2, false },
	{ HostGameController::kButtonB, "buttonB", 3, false },
	{ HostGameController::kButtonX, "buttonX", 4, false },
	{ HostGameController::kButtonY, "buttonY", 5, false },
	{ HostGameController::kLeftShoulder, "leftShoulderButton1", 6, false },
	{ HostGameController::kLeftTrigger, "leftShoulderButton2", 7, true },
	{ HostGameController::kRightShoulder, "rightShoulderButton1", 8, false },
	{ HostGameController::kRightTrigger, "rightShoulderButton2", 9, true },
	{ HostGameController::kDpadLeft, "left", 10, false },
	{ HostGameController::kDpadUp, "up", 11, false },
	{ HostGameController::kDpadRight, "right", 12, false },
	{ HostGameController::kDpadDown, "down", 13, false },
};

// The extended profile's axes, in the order they are added to the device (numbers 1..6).
struct AxisKind
{
	HostGameController::Axis axis;
	const AxisKindInfo* kind;
};

const AxisKind kAxisKinds[] = {
	{ HostGameController::kLeftX, &AxisKindInfo::kLeftX },
	{ HostGameController::kLeftY, &AxisKindInfo::kLeftY },
	{ HostGameController::kRightX, &AxisKindInfo::kRightX },
	{ HostGameController::kRightY, &AxisKindInfo::kRightY },
	{ HostGameController::kLeftTriggerValue, &AxisKindInfo::kLeftTrigger },
	{ HostGameController::kRightTriggerValue, &AxisKindInfo::kRightTrigger },
};

KeyEvent
ControllerKeyEvent( const AppleInputDevice& device, int phase, const char* keyName, int keyCode )
{
	return KeyEvent( &device, phase, keyName, keyCode, false, false, false, false );
}

// Converts clock ticks by way of microseconds: 1,500,000 of them give 1.5.
double
Seconds( U64 ticks )
{
	return (double)Rtt_AbsoluteToMicroseconds( ticks ) / 1.0e6;
}

} // namespace

AppleInputMFiDeviceListener::AppleInputMFiDeviceListener( Runtime* runtime, AppleInputDeviceManager* dm,
	HostGameControllers& controllers )
:	fRuntime( runtime ),
	fDeviceManager( dm ),
	fControllers( controllers ),
	fStarted( false ),
	fAlive( std::make_shared< int >( 0 ) ),
	fHandled()
{
}

AppleInputMFiDeviceListener::~AppleInputMFiDeviceListener()
{
	// The handlers capture this listener and would otherwise be left calling a deleted object.
	Stop();
}

void
AppleInputMFiDeviceListener::Start()
{
	// A second Start without a Stop between would add the observer and set up the controllers
	// again.
	if ( fStarted ) { return; }
	fStarted = true;
	// Stop dropped the old token. A new one leaves menu releases queued before that Stop expired,
	// so a restart does not revive them.
	if ( ! fAlive ) { fAlive = std::make_shared< int >( 0 ); }
	fControllers.AddObserver( this );
	// A copy: registering cannot change the list, but a listener of the game might.
	std::vector< HostGameControllers::ControllerPtr > connected = fControllers.GetControllers();
	// Controllers present at the start are set up without a status event; only later arrivals are
	// announced.
	for ( const HostGameControllers::ControllerPtr& controller : connected ) { ConnectedController( controller, false ); }
}

void
AppleInputMFiDeviceListener::Stop()
{
	fControllers.RemoveObserver( this );
	fStarted = false;
	// The handlers and queued operations point at the runtime and the devices, which may
	// go once the listener stopped.
	for ( const std::weak_ptr< HostGameController >& handled : fHandled )
	{
		// Controllers are remembered weakly, so one that is already gone is skipped.
		if ( HostGameControllers::ControllerPtr controller = handled.lock() ) { controller->RemoveAllHandlers(); }
	}
	fHandled.clear();
	// Expires the token that queued menu releases check before they touch this listener.
	fAlive.reset();
}

void
AppleInputMFiDeviceListener::ControllerConnected( const HostGameControllers::ControllerPtr& controller )
{
	ConnectedController( controller, true );
}

void
AppleInputMFiDeviceListener::ControllerDisconnected( const HostGameControllers::ControllerPtr& controller )
{
	if ( ! controller || ! fDeviceManager ) { return; }
	AppleInputDevice* device = fDeviceManager->FindDevice( *controller );
	if ( ! device ) { return; }
	// FindDevice gives a device back by capability mask only in this state. The mask, name and
	// player index stay on the device for the controller's return.
	device->SetConnectionState( InputDeviceConnectionState::kDisconnected );
	device->ClearController();
	// A controller that is gone sends nothing more; its handlers must not outlive the
	// device's axes either.
	controller->RemoveAllHandlers();
	Dispatch( InputDeviceStatusEvent( device, true, false ) );
}

// Three cases: an MFi device that is found is reused with its player index, an HID device is taken
// over and given a new index, and without a match a new device is added. The rest is refreshed in
// all of them, since the controller may be a different object than before.
void
AppleInputMFiDeviceListener::ConnectedController( const HostGameControllers::ControllerPtr& controller, bool send )
{
	if ( ! controller || ! fDeviceManager ) { return; }
	AppleInputDevice* device = fDeviceManager->FindDevice( *controller );
	bool reconfigured = false;
	if ( device && AppleInputDevice::kHIDDriver == device->GetDriverKind() )
	{
		// A controller taking over a device of the HID driver.
		device->SetDriverKind( AppleInputDevice::kMFiDriver );
		device->SetPlayerIndex( fDeviceManager->NextPlayerIndex() );
		reconfigured = true;
	}
	else if ( ! device )
	{
		// Has to come right before Add, because CreateDevice makes nothing while the pending kind
		// is none.
		fDeviceManager->SetPendingDriverKind( AppleInputDevice::kMFiDriver );
		device = static_cast< AppleInputDevice* >( fDeviceManager->Add( DeviceKindInfo::kGamepad ) );
		if ( ! device ) { return; }
		device->SetPlayerIndex( fDeviceManager->NextPlayerIndex() );
	}

	// The device decides the index, so a returning controller gets its earlier one back; the value
	// is -1 once the four indices are used up.
	controller->SetPlayerIndex( device->GetPlayerIndex() );
	device->SetController( controller );
	device->SetCapabilityMask( AppleInputDevice::CapabilityMaskOf( *controller ) );
	device->ClearPermanentId();
	device->SetConnectionState( InputDeviceConnectionState::kConnected );
	const char* vendor = controller->GetVendorName();
	// The fallback name does not hinder a later match: a controller without a vendor name is found
	// by its mask alone.
	device->SetName( vendor ? vendor : "MFi Controller" );
	// InstallHandlers adds the axes afresh. Without this, a returning extended controller would
	// end up with twelve axes instead of six, and the numbers of the new ones would shift.
	device->RemoveAllAxes();

	InstallHandlers( *controller, *device );

	auto known = std::find_if( fHandled.begin(), fHandled.end(),
		[&controller]( const std::weak_ptr< HostGameController >& h ) { return h.lock() == controller; } );
	// Remembered once per controller, however often it connects, so that Stop can remove its
	// handlers.
	if ( known == fHandled.end() ) { fHandled.push_back( controller ); }
	// Controllers that are gone need no remembering.
	fHandled.erase( std::remove_if( fHandled.begin(), fHandled.end(),
		[]( const std::weak_ptr< HostGameController >& h ) { return h.expired(); } ), fHandled.end() );

	// Sent last, so that a game's listener finds the name, profile and axes in place. A new or
	// returning device passes true and false, a taken-over one false and true.
	if ( send ) { Dispatch( InputDeviceStatusEvent( device, ! reconfigured, reconfigured ) ); }
}

// Replaces everything the controller reports to. The caller has just removed the device's axes, so
// the old value handlers, which hold pointers to them, are dropped first.
void
AppleInputMFiDeviceListener::InstallHandlers( HostGameController& controller, AppleInputDevice& device )
{
	controller.RemoveAllHandlers();
	AppleInputDevice* d = &device;

	// Pause: "menu" down now, up one turn of the main queue later (the button reports no
	// release of its own).
	std::weak_ptr< int > alive = fAlive;
	controller.SetPauseHandler( [this, d, alive]()
	{
		// Needs no token check, since Stop removes this handler itself; only the queued release
		// below can still run after a Stop.
		Dispatch( ControllerKeyEvent( *d, KeyEvent::kDown, kMenuKeyName, kMenuKeyCode ) );
		HostMainQueue::Main().Add( [this, d, alive]()
		{
			// The token is tested before this or the device is touched, as both may be gone by the
			// time the queue runs.
			if ( ! alive.expired() ) { Dispatch( ControllerKeyEvent( *d, KeyEvent::kUp, kMenuKeyName, kMenuKeyCode ) ); }
		} );
	} );

	bool extended = controller.HasExtendedGamepad();
	if ( extended || controller.HasGamepad() )
	{
		// The extended profile wins when the controller offers both.
		device.SetProfileName( extended ? "extendedGamepad" : "gamepad" );
		for ( const ButtonKey& key : kButtonKeys )
		{
			// Leaves out the two triggers on a plain gamepad, which so gets ten of the twelve
			// keys.
			if ( key.extendedOnly && ! extended ) { continue; }
			// Points into the static table, so the handler can keep it after the loop ends.
			const ButtonKey* k = &key;
			controller.SetPressedChangedHandler( key.button, [this, d, k]( bool pressed )
			{
				Dispatch( ControllerKeyEvent( *d, pressed ? KeyEvent::kDown : KeyEvent::kUp, k->keyName, k->keyCode ) );
			} );
		}
	}
	else
	{
		// Clears the profile of an earlier connection, as the device may be a reused one.
		device.SetProfileName( nullptr );
	}

	if ( extended )
	{
		for ( const AxisKind& kind : kAxisKinds )
		{
			// The handler below keeps this pointer, which is valid until the device's axes are
			// removed.
			GameInputAxis* axis = device.AddAxis();
			axis->SetType( *kind.kind );
			// Triggers deliver 0 (released) to 1 (pressed fully); sticks -1 to 1.
			bool trigger = HostGameController::kLeftTriggerValue == kind.axis || HostGameController::kRightTriggerValue == kind.axis;
			axis->SetMinValue( trigger ? 0.0f : -1.0f );
			controller.SetValueChangedHandler( kind.axis, [this, d, axis]( float value )
			{
				Dispatch( AxisEvent( d, axis, value ) );
			} );
		}
	}

	if ( controller.HasMotion() ) { InstallMotionHandler( controller, device ); }
}

// Each installation starts with fresh state, which is copied into the handler and changed there
// from sample to sample; the lambda is mutable for that reason.
void
AppleInputMFiDeviceListener::InstallMotionHandler( HostGameController& controller, AppleInputDevice& device )
{
	AppleInputDevice* d = &device;
	// The handler's own state: the time of the last sample (none yet) and its shakes.
	bool hasLast = false;
	U64 last = 0;
	ShakeDetector shakes;
	controller.SetMotionHandler( [this, d, hasLast, last, shakes]( const HostGameController::Motion& motion ) mutable
	{
		// Checked at each sample, so a game can turn accelerometer events on or off without the
		// handler being installed again.
		if ( ! fRuntime || ! DeliversAccelerometer() ) { return; }
		const double* gravity = motion.gravity;
		const double* user = motion.userAcceleration;
		// The raw reading is the sum of both parts: gravity -1.0 and user acceleration 0.25 on an
		// axis give -0.75.
		double raw[3] = { gravity[0] + user[0], gravity[1] + user[1], gravity[2] + user[2] };
		U64 now = fRuntime->Platform().GetAbsoluteTime();
		// Runs before the test for an earlier sample, so the detector sees the first sample too,
		// although that one sends no event.
		bool shake = shakes.IsShake( user[0], user[1], user[2], Seconds( now ) );
		// The event carries the time since the previous sample, which the first sample does not
		// have.
		if ( hasLast )
		{
			// The ticks are unsigned: without the comparison, a clock that stepped back would wrap
			// to a huge delta instead of 0.
			double delta = now > last ? Seconds( now - last ) : 0.0;
			Dispatch( AccelerometerEvent( gravity, user, raw, shake, d, delta ) );
		}
		hasLast = true;
		last = now;
	} );
}

bool
AppleInputMFiDeviceListener::DeliversAccelerometer() const
{
	return fRuntime && fRuntime->Platform().GetDevice().DoesNotify( MPlatformDevice::kAccelerometerEvent );
}

void
AppleInputMFiDeviceListener::Dispatch( const MEvent& event ) const
{
	// Without a runtime the event is dropped.
	if ( fRuntime ) { fRuntime->DispatchEvent( event ); }
}

} // namespace Rtt
