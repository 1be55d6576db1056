// Turns game controllers into the engine's input devices and events: it listens for
// controllers connecting and disconnecting, finds or makes the device of each, and installs
// handlers on the controller that report its buttons as "key" events, its sticks and
// triggers as "axis" events, its motion as "accelerometer" events, and its arrival and
// departure as "inputDeviceStatus" events, all dispatched on the runtime at once.
//
// Buttons and their key names and codes: pause "menu" 1 (down at once, up one main-queue
// turn later), A "buttonA" 2, B "buttonB" 3, X "buttonX" 4, Y "buttonY" 5, left shoulder
// "leftShoulderButton1" 6, left trigger "leftShoulderButton2" 7, right shoulder
// "rightShoulderButton1" 8, right trigger "rightShoulderButton2" 9, direction pad "left" 10,
// "up" 11, "right" 12, "down" 13. An extended-gamepad controller has six axes: leftX,
// leftY, rightX, rightY, leftTrigger, rightTrigger; a plain gamepad has none and no
// trigger buttons.
#ifndef _Rtt_AppleInputMFiDeviceListener_H__
#define _Rtt_AppleInputMFiDeviceListener_H__

#include "platform/host/input/Rtt_HostGameControllers.h"

#include <memory>
#include <vector>

namespace Rtt
{

class AppleInputDevice;
class AppleInputDeviceManager;
class MEvent;
class Runtime;

class AppleInputMFiDeviceListener : public HostGameControllers::Observer
{
	public:
		AppleInputMFiDeviceListener( Runtime* runtime, AppleInputDeviceManager* dm,
			HostGameControllers& controllers = HostGameControllers::Shared() );
		// Stops first.
		~AppleInputMFiDeviceListener() override;

		AppleInputMFiDeviceListener( const AppleInputMFiDeviceListener& ) = delete;
		AppleInputMFiDeviceListener& operator=( const AppleInputMFiDeviceListener& ) = delete;

	public:
		Runtime* GetRuntime() const { return fRuntime; }
		void SetRuntime( Runtime* runtime ) { fRuntime = runtime; }
		AppleInputDeviceManager* GetDeviceManager() const { return fDeviceManager; }
		void SetDeviceManager( AppleInputDeviceManager* dm ) { fDeviceManager = dm; }

		// Listens for controllers, and registers those already connected without status
		// events.
		void Start();
		// Stops listening and takes its handlers off the connected controllers; a "menu"
		// release still queued is dropped.
		void Stop();
		bool IsStarted() const { return fStarted; }

		// HostGameControllers::Observer
		void ControllerConnected( const HostGameControllers::ControllerPtr& controller ) override;
		void ControllerDisconnected( const HostGameControllers::ControllerPtr& controller ) override;

		// Finds or makes the controller's device, connects it and installs the handlers;
		// with send, the game gets an "inputDeviceStatus" event.
		void ConnectedController( const HostGameControllers::ControllerPtr& controller, bool send );

	private:
		void Dispatch( const MEvent& event ) const;
		void InstallHandlers( HostGameController& controller, AppleInputDevice& device );
		void InstallMotionHandler( HostGameController& controller, AppleInputDevice& device );
		// Whether the device object delivers accelerometer events now.
		bool DeliversAccelerometer() const;

	private:
		Runtime* fRuntime;
		AppleInputDeviceManager* fDeviceManager;
		HostGameControllers& fControllers;
		bool fStarted;
		// Operations queued for later hold this weakly: they do nothing once it is gone or
		// stopped.
		std::shared_ptr< int > fAlive;
		// The controllers it installed handlers on.
		std::vector< std::weak_ptr< HostGameController > > fHandled;
};

} // namespace Rtt

#endif // _Rtt_AppleInputMFiDeviceListener_H__
