// The game controllers connected to the machine: the list of connected controllers, the
// connect and disconnect notifications, and their feed from SDL's game-controller
// interface (real controllers, and the virtual ones that input scripts attach through SDL,
// take the same road). SDL's sticks report -32768..32767 with down positive: they become
// -1..1 with up positive; its triggers become 0..1; its start and guide buttons are the
// pause button; a controller's name is its vendor name. A controller with two sticks
// offers the extended gamepad profile, one with buttons only the plain gamepad profile, one
// with an accelerometer the motion profile. The accelerometer's readings (m/s², pointing
// away from the earth) become accelerations in g towards it, split into gravity (a low-pass
// filter of the readings) and what the user adds; a controller reports its motion once per
// pump, after all readings of the pump went through the filter. A controller that is
// unplugged first releases its buttons and centres its sticks, as SDL reports.
//
// SDL events are handled when the host pumps (once per frame): a window's event loop hands
// the controller events it meets to TakeEvent, which keeps them for the next Pump.
#ifndef _Rtt_HostGameControllers_H__
#define _Rtt_HostGameControllers_H__

#include "Rtt_HostGameController.h"

#include <memory>
#include <vector>

union SDL_Event;
struct _SDL_GameController;

namespace Rtt
{

class HostGameControllers
{
	public:
		using ControllerPtr = std::shared_ptr< HostGameController >;

		// Told of controllers connecting and disconnecting, after the list changed.
		class Observer
		{
			public:
				virtual ~Observer() {}
				virtual void ControllerConnected( const ControllerPtr& controller ) = 0;
				virtual void ControllerDisconnected( const ControllerPtr& controller ) = 0;
		};

		// Opens the machine's game controllers for its lifetime (openNow), or leaves them to
		// the first virtual controller; closes them at its end.
		class Session
		{
			public:
				explicit Session( bool openNow );
				~Session();
				Session( const Session& ) = delete;
				Session& operator=( const Session& ) = delete;
		};

	public:
		// The machine's controllers.
		static HostGameControllers& Shared();
		// Whether any game controller is connected to the machine.
		static bool HasConnected();

		HostGameControllers();
		~HostGameControllers();

		HostGameControllers( const HostGameControllers& ) = delete;
		HostGameControllers& operator=( const HostGameControllers& ) = delete;

	public:
		// Starts SDL's game-controller subsystem and connects the controllers already
		// attached. False (with a message on standard error) when SDL refuses.
		bool Open();
		// Forgets every controller without notifying, and stops the subsystem.
		void Close();
		bool IsOpen() const { return fOpen; }

		// Handles the controller events kept by TakeEvent, then those SDL has pending.
		void Pump();
		// Keeps a controller event of a window's event loop for the next Pump; false for
		// any other event.
		bool TakeEvent( const SDL_Event& event );

		// The SDL controller of this joystick instance reports motion although SDL knows
		// no sensor on it (virtual controllers); asked before it connects.
		void ExpectMotion( int instanceId );
		// The controller SDL knows by this joystick instance, or null.
		HostGameController* FindByInstance( int instanceId ) const;

	public:
		// The connected controllers, in the order they connected.
		const std::vector< ControllerPtr >& GetControllers() const { return fControllers; }
		// Adds a controller and notifies; a controller already connected is ignored.
		void Connect( const ControllerPtr& controller );
		// Removes a controller and notifies; an unknown controller is ignored.
		void Disconnect( const ControllerPtr& controller );

		void AddObserver( Observer* observer );
		void RemoveObserver( Observer* observer );

	public:
		// SDL's stick value as -1..1 (not inverted), and a trigger's as 0..1.
		static float StickValue( int sdlValue );
		static float TriggerValue( int sdlValue );

		// The share of a new accelerometer reading that moves the gravity estimate.
		static constexpr double kGravityFilter = 0.1;
		// Takes an accelerometer reading (m/s², SDL's axes) into motion: the reading in g
		// towards the earth, filtered into motion's gravity (the first reading is gravity
		// alone), the rest its user acceleration.
		static void AddAccelerometerReading( const float reading[3], bool first, HostGameController::Motion& motion );

	private:
		struct SDLController
		{
			int instanceId;
			_SDL_GameController* handle;
			ControllerPtr controller;
			bool hasMotion; // readings so far
			bool motionChanged; // readings not yet reported
			HostGameController::Motion motion;
		};

		void Handle( const SDL_Event& event );
		void Added( int deviceIndex );
		void Removed( int instanceId );
		const SDLController* Find( int instanceId ) const;
		SDLController* Find( int instanceId );

	private:
		bool fOpen;
		std::vector< ControllerPtr > fControllers;
		std::vector< Observer* > fObservers;
		std::vector< SDLController > fSDLControllers;
		std::vector< int > fExpectMotion;
		std::vector< SDL_Event > fTaken;
		std::vector< SDL_Event > fPending;
};

} // namespace Rtt

#endif // _Rtt_HostGameControllers_H__
