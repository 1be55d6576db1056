/*
 * Turns SDL's controller events into calls on HostGameController objects and tells observers as
 * controllers come and go. Events reach Pump by two roads, those kept by TakeEvent and those still
 * in SDL's queue, and Handle sorts them by type. Two lists are kept: fSDLControllers pairs each
 * SDL handle with its controller, while fControllers is the public list, which Connect and
 * Disconnect can also change without SDL. Open must succeed before Pump does anything, and Close
 * drops both lists before it stops the subsystem. Handlers and observers run in the middle of this
 * work, so the code copies shared pointers and lists before calling them.
 */
#include "Rtt_HostGameControllers.h"

#include "platform/host/modules/Rtt_HostSdlModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Rtt
{

namespace
{

// SDL's buttons and what they are on a controller.
struct ButtonMapping
{
	SDL_GameControllerButton sdl;
	HostGameController::Button button;
};

const ButtonMapping kButtons[] = {
	{ SDL_CONTROLLER_BUTTON_A, HostGameController::kButtonA },
	{ SDL_CONTROLLER_BUTTON_B, HostGameController::kButtonB },
	{ SDL_CONTROLLER_BUTTON_X, HostGameController::kButtonX },
	{ SDL_CONTROLLER_BUTTON_Y, HostGameController::kButtonY },
	{ SDL_CONTROLLER_BUTTON_LEFTSHOULDER, HostGameController::kLeftShoulder },
	{ SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, HostGameController::kRightShoulder },
	{ SDL_CONTROLLER_BUTTON_DPAD_LEFT, HostGameController::kDpadLeft },
	{ SDL_CONTROLLER_BUTTON_DPAD_UP, HostGameController::kDpadUp },
	{ SDL_CONTROLLER_BUTTON_DPAD_RIGHT, HostGameController::kDpadRight },
	{ SDL_CONTROLLER_BUTTON_DPAD_DOWN, HostGameController::kDpadDown },
};

// SDL's axes in its own order (left x, left y, right x, right y, left and right trigger).
const HostGameController::Axis kAxes[] = {
	HostGameController::kLeftX, HostGameController::kLeftY, HostGameController::kRightX,
	HostGameController::kRightY, HostGameController::kLeftTriggerValue, HostGameController::kRightTriggerValue,
};
// Handle indexes kAxes directly with SDL's axis number, so a shorter table would be read past its
// end.
static_assert( SDL_CONTROLLER_AXIS_MAX == sizeof( kAxes ) / sizeof( kAxes[0] ), "one entry per SDL axis" );

bool
IsControllerEvent( Uint32 type )
{
	return type >= SDL_CONTROLLERAXISMOTION && type <= SDL_CONTROLLERSENSORUPDATE;
}

} // namespace

// ----------------------------------------------------------------------------

HostGameControllers&
HostGameControllers::Shared()
{
	static HostGameControllers sShared;
	return sShared;
}

bool
HostGameControllers::HasConnected()
{
	return ! Shared().fControllers.empty();
}

HostGameControllers::Session::Session( bool openNow )
{
	if ( openNow ) { Shared().Open(); }
}

HostGameControllers::Session::~Session()
{
	// Closes the shared controllers no matter who opened them; Close does nothing if they were
	// never opened.
	Shared().Close();
}

HostGameControllers::HostGameControllers()
:	fOpen( false ),
	fControllers(),
	fObservers(),
	fSDLControllers(),
	fExpectMotion(),
	fTaken(),
	fPending()
{
	// Room for an ordinary frame's events, so that taking them seldom allocates; both lists still
	// grow past 64 when needed.
	fTaken.reserve( 64 );
	fPending.reserve( 64 );
}

HostGameControllers::~HostGameControllers()
{
	Close();
}

bool
HostGameControllers::Open()
{
	if ( fOpen ) { return true; }
	std::string problem;
	if ( ! HostSdlModule::Open( problem ) )
	{
		fprintf( stderr, "lumora: game controllers are not available: %s\n", problem.c_str() );
		return false;
	}
	if ( 0 != Sdl().InitSubSystem( SDL_INIT_GAMECONTROLLER ) )
	{
		fprintf( stderr, "lumora: game controllers are not available: %s\n", Sdl().GetError() );
		return false;
	}
	// Set before the call below, because Pump returns at once while this is false.
	fOpen = true;
	// The controllers attached before now arrive as "added" events.
	Pump();
	return true;
}

void
HostGameControllers::Close()
{
	if ( ! fOpen ) { return; }
	for ( SDLController& c : fSDLControllers )
	{
		// The observer captured the SDL handle closed on the next line. Someone else may still
		// hold the controller, and a later SetPlayerIndex must not reach that handle.
		c.controller->SetPlayerIndexObserver( nullptr );
		Sdl().GameControllerClose( c.handle );
	}
	fSDLControllers.clear();
	fControllers.clear();
	fExpectMotion.clear();
	fTaken.clear();
	fPending.clear();
	Sdl().QuitSubSystem( SDL_INIT_GAMECONTROLLER );
	fOpen = false;
}

void
HostGameControllers::Pump()
{
	if ( ! fOpen ) { return; }
	// Handling an event can take more (a handler that changes a virtual controller): the
	// lists are swapped out first.
	fPending.swap( fTaken );
	Sdl().PumpEvents();
	SDL_Event event;
	// These go behind the events swapped in from fTaken, which left SDL's queue earlier, so input
	// is handled in the order it was taken off. Events taken while handling land in fTaken and
	// wait for the next Pump.
	while ( Sdl().PeepEvents( &event, 1, SDL_GETEVENT, SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERSENSORUPDATE ) > 0 )
	{
		fPending.push_back( event );
	}
	// The joystick events underneath are not used, and nothing else takes them off the
	// queue when there is no window.
	Sdl().FlushEvents( SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED );
	for ( const SDL_Event& e : fPending ) { Handle( e ); }
	fPending.clear();
	// Motion once per pump, from all the readings it took. A copy of the controller: its
	// handler may disconnect it.
	for ( size_t i = 0; i < fSDLControllers.size(); i++ )
	{
		if ( ! fSDLControllers[i].motionChanged ) { continue; }
		// The flag is cleared and the motion copied before the handler runs, so nothing here
		// relies on the list element during or after the call.
		fSDLControllers[i].motionChanged = false;
		ControllerPtr controller = fSDLControllers[i].controller;
		HostGameController::Motion motion = fSDLControllers[i].motion;
		controller->SetMotion( motion );
	}
}

// True tells the caller that the event is dealt with. That includes joystick events, which are
// claimed but not stored.
bool
HostGameControllers::TakeEvent( const SDL_Event& event )
{
	if ( IsControllerEvent( event.type ) )
	{
		fTaken.push_back( event );
		return true;
	}
	// Joystick events only feed SDL's own controller events.
	return event.type >= SDL_JOYAXISMOTION && event.type <= SDL_JOYBATTERYUPDATED;
}

void
HostGameControllers::ExpectMotion( int instanceId )
{
	// The id stays listed until Added meets that instance and uses it up, or until Close.
	fExpectMotion.push_back( instanceId );
}

const HostGameControllers::SDLController*
HostGameControllers::Find( int instanceId ) const
{
	for ( const SDLController& c : fSDLControllers )
	{
		if ( c.instanceId == instanceId ) { return &c; }
	}
	return nullptr;
}

HostGameControllers::SDLController*
HostGameControllers::Find( int instanceId )
{
	// Casting const away is sound here, since this overload runs on a non-const object whose list
	// it searches.
	return const_cast< SDLController* >( static_cast< const HostGameControllers* >( this )->Find( instanceId ) );
}

HostGameController*
HostGameControllers::FindByInstance( int instanceId ) const
{
	const SDLController* c = Find( instanceId );
	return c ? c->controller.get() : nullptr;
}

float
HostGameControllers::StickValue( int sdlValue )
{
	// The two halves have their own divisors because SDL's range is lopsided: 32767 / 32767 gives
	// 1 and -32768 / 32768 gives exactly -1. The clamp only matters for arguments outside that
	// range.
	float value = sdlValue >= 0 ? (float)sdlValue / 32767.0f : (float)sdlValue / 32768.0f;
	return std::max( -1.0f, std::min( 1.0f, value ) );
}

float
HostGameControllers::TriggerValue( int sdlValue )
{
	return std::max( 0.0f, std::min( 1.0f, (float)sdlValue / 32767.0f ) );
}

void
HostGameControllers::AddAccelerometerReading( const float reading[3], bool first, HostGameController::Motion& motion )
{
	for ( int i = 0; i < 3; i++ )
	{
		// The sign is flipped to point towards the earth, and a reading that is not finite counts
		// as 0 g. With gravity at 1, a reading of -19.6133 gives g = 2.
		double g = std::isfinite( reading[i] ) ? -(double)reading[i] / SDL_STANDARD_GRAVITY : 0.0;
		double& gravity = motion.gravity[i];
		// gravity is a reference into motion, so the next line subtracts the updated estimate.
		// Continuing with g = 2, gravity becomes 1 + 0.1 x (2 - 1) = 1.1 and the user's share is
		// 0.9.
		gravity = first ? g : gravity + kGravityFilter * ( g - gravity );
		motion.userAcceleration[i] = g - gravity;
	}
}

void
HostGameControllers::Handle( const SDL_Event& event )
{
	switch ( event.type )
	{
		// For this event SDL's which is a device index; in the other controller events it is the
		// joystick instance id that Find expects.
		case SDL_CONTROLLERDEVICEADDED:
			Added( event.cdevice.which );
			return;
		case SDL_CONTROLLERDEVICEREMOVED:
			Removed( event.cdevice.which );
			return;
		case SDL_CONTROLLERBUTTONDOWN:
		case SDL_CONTROLLERBUTTONUP:
		{
			const SDLController* c = Find( event.cbutton.which );
			if ( ! c ) { return; }
			ControllerPtr controller = c->controller; // handlers may disconnect it
			bool down = SDL_PRESSED == event.cbutton.state;
			// The release is dropped, as PressPause has no counterpart for it. Other buttons
			// without an entry in kButtons simply match nothing below.
			if ( SDL_CONTROLLER_BUTTON_START == event.cbutton.button || SDL_CONTROLLER_BUTTON_GUIDE == event.cbutton.button )
			{
				if ( down ) { controller->PressPause(); }
				return;
			}
			for ( const ButtonMapping& m : kButtons )
			{
				if ( m.sdl == event.cbutton.button ) { controller->SetPressed( m.button, down ); }
			}
			return;
		}
		case SDL_CONTROLLERAXISMOTION:
		{
			const SDLController* c = Find( event.caxis.which );
			// The axis number comes from the event and indexes kAxes below, so it is checked
			// first.
			if ( ! c || event.caxis.axis >= SDL_CONTROLLER_AXIS_MAX ) { return; }
			ControllerPtr controller = c->controller;
			HostGameController::Axis axis = kAxes[event.caxis.axis];
			float value = 0.0f;
			switch ( axis )
			{
				case HostGameController::kLeftY:
				case HostGameController::kRightY:
					value = 0.0f - StickValue( event.caxis.value ); // SDL's down is the controller's up; no -0
					break;
				case HostGameController::kLeftTriggerValue:
				case HostGameController::kRightTriggerValue:
					value = TriggerValue( event.caxis.value );
					break;
				default:
					value = StickValue( event.caxis.value );
					break;
			}
			controller->SetValue( axis, value );
			return;
		}
		case SDL_CONTROLLERSENSORUPDATE:
		{
			SDLController* c = Find( event.csensor.which );
			if ( ! c || SDL_SENSOR_ACCEL != event.csensor.sensor || ! c->controller->HasMotion() ) { return; }
			// Until the first reading hasMotion is false, which makes that reading the starting
			// gravity instead of filtering it up from 0.
			AddAccelerometerReading( event.csensor.data, ! c->hasMotion, c->motion );
			c->hasMotion = true;
			c->motionChanged = true;
			return;
		}
		default:
			return;
	}
}

void
HostGameControllers::Added( int deviceIndex )
{
	int instanceId = (int)Sdl().JoystickGetDeviceInstanceID( deviceIndex );
	// SDL reports a failed lookup as a negative id. An instance already listed is skipped, so a
	// repeated "added" event does not open it twice.
	if ( instanceId < 0 || Find( instanceId ) ) { return; }
	SDL_GameController* handle = Sdl().GameControllerOpen( deviceIndex );
	if ( ! handle ) { return; }

	bool extended = Sdl().GameControllerHasAxis( handle, SDL_CONTROLLER_AXIS_LEFTX )
		&& Sdl().GameControllerHasAxis( handle, SDL_CONTROLLER_AXIS_LEFTY );
	bool buttons = Sdl().GameControllerHasButton( handle, SDL_CONTROLLER_BUTTON_A );
	// An expectation serves one connection: it is erased here whether or not SDL also finds a
	// sensor.
	auto expected = std::find( fExpectMotion.begin(), fExpectMotion.end(), instanceId );
	bool motion = expected != fExpectMotion.end();
	if ( motion ) { fExpectMotion.erase( expected ); }
	// The sensor must be switched on to deliver readings, so finding one is not enough. A failure
	// here leaves an expected motion profile in place.
	if ( Sdl().GameControllerHasSensor( handle, SDL_SENSOR_ACCEL )
		&& 0 == Sdl().GameControllerSetSensorEnabled( handle, SDL_SENSOR_ACCEL, SDL_TRUE ) )
	{
		motion = true;
	}
	// The two gamepad profiles exclude each other. Two stick axes and motion give 1 | 4 = 5; an A
	// button without the stick axes gives 2.
	int profiles = ( extended ? HostGameController::kExtendedGamepadProfile : 0 )
		| ( ! extended && buttons ? HostGameController::kGamepadProfile : 0 )
		| ( motion ? HostGameController::kMotionProfile : 0 );

	ControllerPtr controller = std::make_shared< HostGameController >( Sdl().GameControllerName( handle ), profiles );
	controller->SetPlayerIndexObserver( [handle]( int index ) { Sdl().GameControllerSetPlayerIndex( handle, index ); } );
	// Listed, and its player index observer set, before Connect: an observer told of the
	// controller can already find it by instance and set its player index through SDL.
	fSDLControllers.push_back( SDLController{ instanceId, handle, controller, false, false, HostGameController::Motion() } );
	Connect( controller );
}

void
HostGameControllers::Removed( int instanceId )
{
	for ( size_t i = 0; i < fSDLControllers.size(); i++ )
	{
		if ( fSDLControllers[i].instanceId != instanceId ) { continue; }
		// Copied and erased before anyone is told, so observers no longer find the instance. The
		// handle is closed last, once the player index observer that uses it is gone.
		SDLController c = fSDLControllers[i];
		fSDLControllers.erase( fSDLControllers.begin() + (long)i );
		c.controller->SetPlayerIndexObserver( nullptr );
		Disconnect( c.controller );
		Sdl().GameControllerClose( c.handle );
		return;
	}
}

// ----------------------------------------------------------------------------

void
HostGameControllers::Connect( const ControllerPtr& controller )
{
	if ( ! controller || std::find( fControllers.begin(), fControllers.end(), controller ) != fControllers.end() ) { return; }
	fControllers.push_back( controller );
	// A copy: an observer may come or go while being told.
	std::vector< Observer* > observers = fObservers;
	for ( Observer* o : observers )
	{
		// An observer removed by an earlier one in this round may already be destroyed, so it is
		// looked up again before the call. One added during the round is not told of this
		// controller.
		if ( std::find( fObservers.begin(), fObservers.end(), o ) != fObservers.end() ) { o->ControllerConnected( controller ); }
	}
}

void
HostGameControllers::Disconnect( const ControllerPtr& controller )
{
	auto it = std::find( fControllers.begin(), fControllers.end(), controller );
	if ( it == fControllers.end() ) { return; }
	// The argument may refer to the very list element erased on the next line, so only the copy is
	// used from here on.
	ControllerPtr kept = controller; // alive while the observers are told
	fControllers.erase( it );
	std::vector< Observer* > observers = fObservers;
	for ( Observer* o : observers )
	{
		if ( std::find( fObservers.begin(), fObservers.end(), o ) != fObservers.end() ) { o->ControllerDisconnected( kept ); }
	}
}

void
HostGameControllers::AddObserver( Observer* observer )
{
	if ( observer && std::find( fObservers.begin(), fObservers.end(), observer ) == fObservers.end() )
	{
		fObservers.push_back( observer );
	}
}

void
HostGameControllers::RemoveObserver( Observer* observer )
{
	// The list holds plain pointers it does not own, so an observer must be removed before it is
	// destroyed. Removing an unknown one changes nothing.
	fObservers.erase( std::remove( fObservers.begin(), fObservers.end(), observer ), fObservers.end() );
}

} // namespace Rtt
