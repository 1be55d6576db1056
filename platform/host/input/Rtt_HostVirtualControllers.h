// Virtual game controllers for input scripts: each is an SDL virtual joystick of the game
// controller type, so that what a script does to it reaches the engine through SDL and the
// machine's controllers (HostGameControllers) as a real controller's input does. Every
// operation pumps the controllers, so its events are delivered before it returns. Motion
// is the exception: SDL's virtual joysticks have no sensors, so it is handed to the
// controller directly.
#ifndef _Rtt_HostVirtualControllers_H__
#define _Rtt_HostVirtualControllers_H__

#include "Rtt_HostGameController.h"

#include <map>
#include <string>

struct _SDL_Joystick;

namespace Rtt
{

class HostGameControllers;

class HostVirtualControllers
{
	public:
		struct Description
		{
			std::string name; // "" for a controller that names no vendor
			bool extended = true; // two sticks and two triggers; else buttons only
			bool motion = false;
		};

	public:
		explicit HostVirtualControllers( HostGameControllers& controllers );
		// Detaches the controllers still attached.
		~HostVirtualControllers();

		HostVirtualControllers( const HostVirtualControllers& ) = delete;
		HostVirtualControllers& operator=( const HostVirtualControllers& ) = delete;

	public:
		// Controllers are known by the caller's ids. Each operation answers false with a
		// reason in error when it cannot be done (an id already in use or unknown, SDL
		// refusing, an element the controller lacks).
		bool Connect( int id, const Description& description, std::string& error );
		bool Disconnect( int id, std::string& error );
		// Buttons by name: see IsButtonName.
		bool SetButton( int id, const std::string& name, bool pressed, std::string& error );
		// Axes by name (see IsAxisName) at their SDL position: sticks -1..1 with right and
		// down positive, triggers 0..1.
		bool SetAxis( int id, const std::string& name, float value, std::string& error );
		// Presses and releases the pause (start) button.
		bool Pause( int id, std::string& error );
		bool Motion( int id, const HostGameController::Motion& motion, std::string& error );

		// "a", "b", "x", "y", "back", "guide", "start", "leftStick", "rightStick",
		// "leftShoulder", "rightShoulder", "dpadUp", "dpadDown", "dpadLeft", "dpadRight".
		static bool IsButtonName( const std::string& name );
		// "leftX", "leftY", "rightX", "rightY", "leftTrigger", "rightTrigger".
		static bool IsAxisName( const std::string& name );

	private:
		struct Attached
		{
			_SDL_Joystick* joystick;
			int instanceId;
			bool extended;
		};

		// The attached controller of id, or null with error set.
		Attached* Find( int id, std::string& error );
		static void Detach( const Attached& attached );

	private:
		HostGameControllers& fControllers;
		std::map< int, Attached > fAttached;
};

} // namespace Rtt

#endif // _Rtt_HostVirtualControllers_H__
