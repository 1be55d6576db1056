/*
 * Turns scripted input into SDL virtual joystick calls, keyed by ids the caller picks. Connecting
 * attaches and opens a joystick, then records its handle and instance id in one map; button, axis,
 * motion and disconnect calls look the id up there first and fail with an error text when it is
 * absent. Names become SDL indexes through two fixed tables. A successful connect, disconnect,
 * button or axis call ends by pumping the shared controllers object, while motion goes straight to
 * the controller object found by instance id.
 */
#include "Rtt_HostVirtualControllers.h"

#include "Rtt_HostGameControllers.h"

#include "platform/host/modules/Rtt_HostSdlModule.h"

#include <cmath>

namespace Rtt
{

namespace
{

// Button names in SDL's button order: a virtual controller's button i is SDL's button i.
const char* const kButtonNames[] = {
	"a", "b", "x", "y", "back", "guide", "start", "leftStick", "rightStick", "leftShoulder", "rightShoulder",
	"dpadUp", "dpadDown", "dpadLeft", "dpadRight",
};
const int kButtonCount = (int)( sizeof( kButtonNames ) / sizeof( kButtonNames[0] ) );
// Checks the length only: SDL's right d-pad button is 14, so the table must hold 15 names. A
// swapped pair would still compile and press the wrong button.
static_assert( SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1 == sizeof( kButtonNames ) / sizeof( kButtonNames[0] ), "SDL's order" );

// Axis names in SDL's axis order.
const char* const kAxisNames[] = { "leftX", "leftY", "rightX", "rightY", "leftTrigger", "rightTrigger" };
const int kAxisCount = (int)( sizeof( kAxisNames ) / sizeof( kAxisNames[0] ) );
static_assert( SDL_CONTROLLER_AXIS_MAX == sizeof( kAxisNames ) / sizeof( kAxisNames[0] ), "SDL's order" );

// Exact, case-sensitive match; -1 when the name is not in the table.
int
IndexOf( const std::string& name, const char* const* names, int count )
{
	for ( int i = 0; i < count; i++ )
	{
		if ( name == names[i] ) { return i; }
	}
	return -1;
}

// The device index SDL gives the joystick instance now, or -1.
int
DeviceIndexOf( int instanceId )
{
	// Device indexes shift as joysticks come and go, while an instance id stays with its device,
	// so the index is searched for at each use and not stored.
	for ( int i = 0, n = Sdl().NumJoysticks(); i < n; i++ )
	{
		if ( (int)Sdl().JoystickGetDeviceInstanceID( i ) == instanceId ) { return i; }
	}
	return -1;
}

} // namespace

// Keeps a reference, so the controllers object must outlive this one: the destructor still asks it
// whether it is open.
HostVirtualControllers::HostVirtualControllers( HostGameControllers& controllers )
:	fControllers( controllers ),
	fAttached()
{
}

HostVirtualControllers::~HostVirtualControllers()
{
	if ( ! fControllers.IsOpen() ) { return; } // SDL let them go already
	for ( const auto& entry : fAttached ) { Detach( entry.second ); }
	fAttached.clear();
}

bool
HostVirtualControllers::IsButtonName( const std::string& name )
{
	return IndexOf( name, kButtonNames, kButtonCount ) >= 0;
}

bool
HostVirtualControllers::IsAxisName( const std::string& name )
{
	return IndexOf( name, kAxisNames, kAxisCount ) >= 0;
}

// Undoes both halves of Connect: the attach, by device index, and the open, by handle. A device
// SDL no longer lists still has its handle closed.
void
HostVirtualControllers::Detach( const Attached& attached )
{
	int index = DeviceIndexOf( attached.instanceId );
	if ( index >= 0 ) { Sdl().JoystickDetachVirtual( index ); }
	Sdl().JoystickClose( attached.joystick );
}

HostVirtualControllers::Attached*
HostVirtualControllers::Find( int id, std::string& error )
{
	auto it = fAttached.find( id );
	if ( it == fAttached.end() )
	{
		error = "no controller " + std::to_string( id ) + " is connected";
		return nullptr;
	}
	return &it->second;
}

bool
HostVirtualControllers::Connect( int id, const Description& description, std::string& error )
{
	// A headless run opens the controllers with its first virtual one.
	if ( ! fControllers.Open() )
	{
		error = "game controllers are not available";
		return false;
	}
	// Checked before anything is attached: overwriting the entry would lose the first joystick's
	// handle.
	if ( fAttached.count( id ) )
	{
		error = "controller " + std::to_string( id ) + " is already connected";
		return false;
	}
	SDL_VirtualJoystickDesc desc = {};
	desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
	desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
	desc.nbuttons = (Uint16)kButtonCount;
	// One bit for each button: 15 buttons give 0x7fff. The 6 axes below give 0x3f in the same way.
	desc.button_mask = ( 1u << kButtonCount ) - 1u;
	desc.naxes = description.extended ? (Uint16)kAxisCount : 0;
	desc.axis_mask = description.extended ? ( 1u << kAxisCount ) - 1u : 0u;
	desc.name = description.name.c_str(); // "" stays empty: SDL names only a null name
	int index = Sdl().JoystickAttachVirtualEx( &desc );
	SDL_Joystick* joystick = index >= 0 ? Sdl().JoystickOpen( index ) : nullptr;
	if ( ! joystick )
	{
		// SDL's error is read before the detach, which could replace it. The detach is needed when
		// the attach worked but the open failed.
		error = std::string( "SDL cannot attach a virtual controller: " ) + Sdl().GetError();
		if ( index >= 0 ) { Sdl().JoystickDetachVirtual( index ); }
		return false;
	}
	// A virtual axis rests at 0, the middle of its range, which is half-pressed for a
	// trigger: triggers start released.
	if ( description.extended )
	{
		Sdl().JoystickSetVirtualAxis( joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN );
		Sdl().JoystickSetVirtualAxis( joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN );
	}
	int instanceId = (int)Sdl().JoystickInstanceID( joystick );
	fAttached[id] = Attached{ joystick, instanceId, description.extended };
	// Announced before the pump, which delivers the new controller's events.
	if ( description.motion ) { fControllers.ExpectMotion( instanceId ); }
	fControllers.Pump();
	return true;
}

bool
HostVirtualControllers::Disconnect( int id, std::string& error )
{
	Attached* attached = Find( id, error );
	if ( ! attached ) { return false; }
	// Copied because the erase destroys the entry the pointer refers to.
	Attached copy = *attached;
	fAttached.erase( id );
	Detach( copy );
	fControllers.Pump();
	return true;
}

bool
HostVirtualControllers::SetButton( int id, const std::string& name, bool pressed, std::string& error )
{
	Attached* attached = Find( id, error );
	if ( ! attached ) { return false; }
	int button = IndexOf( name, kButtonNames, kButtonCount );
	if ( button < 0 || 0 != Sdl().JoystickSetVirtualButton( attached->joystick, button, pressed ? SDL_PRESSED : SDL_RELEASED ) )
	{
		error = "cannot set button \"" + name + "\"";
		return false;
	}
	fControllers.Pump();
	return true;
}

bool
HostVirtualControllers::SetAxis( int id, const std::string& name, float value, std::string& error )
{
	Attached* attached = Find( id, error );
	if ( ! attached ) { return false; }
	int axis = IndexOf( name, kAxisNames, kAxisCount );
	// A controller connected without the extended layout refuses even valid axis names.
	if ( axis < 0 || ! attached->extended )
	{
		error = "controller " + std::to_string( id ) + " has no axis \"" + name + "\"";
		return false;
	}
	// The two triggers come last in SDL's axis order, so one comparison separates them from the
	// sticks.
	bool trigger = axis >= SDL_CONTROLLER_AXIS_TRIGGERLEFT;
	float low = trigger ? 0.0f : -1.0f;
	// NaN and both infinities become 0, a centred stick or a released trigger; finite values are
	// clamped.
	value = std::isfinite( value ) ? ( value < low ? low : ( value > 1.0f ? 1.0f : value ) ) : 0.0f;
	// SDL maps a trigger's whole joystick range onto its 0..32767.
	long raw = trigger ? std::lround( value * 65535.0f ) - 32768
		: std::lround( value >= 0.0f ? value * 32767.0f : value * 32768.0f );
	// The cast loses nothing, as raw stays within -32768..32767. A trigger at 0 gives -32768, at
	// 0.5 gives 32768 - 32768 = 0, at 1 gives 32767. Sticks scale each side separately because the
	// range has one more step below zero: -1 gives -32768 and 1 gives 32767.
	if ( 0 != Sdl().JoystickSetVirtualAxis( attached->joystick, axis, (Sint16)raw ) )
	{
		error = "cannot set axis \"" + name + "\"";
		return false;
	}
	fControllers.Pump();
	return true;
}

bool
HostVirtualControllers::Pause( int id, std::string& error )
{
	// Each call pumps, so the press is delivered before the release is set. A failed press skips
	// the release.
	return SetButton( id, "start", true, error ) && SetButton( id, "start", false, error );
}

bool
HostVirtualControllers::Motion( int id, const HostGameController::Motion& motion, std::string& error )
{
	Attached* attached = Find( id, error );
	if ( ! attached ) { return false; }
	// Looked up again on each call, so no pointer to the controller object is kept between calls.
	HostGameController* controller = fControllers.FindByInstance( attached->instanceId );
	if ( ! controller || ! controller->HasMotion() )
	{
		error = "controller " + std::to_string( id ) + " reports no motion";
		return false;
	}
	controller->SetMotion( motion );
	return true;
}

} // namespace Rtt
