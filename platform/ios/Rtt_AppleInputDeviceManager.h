// The input devices of the Apple platform: makes AppleInputDevices, of the driver kind set
// just before a device is added, hands out player indices to the first four controllers,
// and finds the device a controller belongs to.
#ifndef _Rtt_AppleInputDeviceManager_H__
#define _Rtt_AppleInputDeviceManager_H__

#include "Input/Rtt_InputDeviceManager.h"

namespace Rtt
{

class AppleInputDevice;
class HostGameController;

class AppleInputDeviceManager : public InputDeviceManager
{
	public:
		explicit AppleInputDeviceManager( Rtt_Allocator* allocator );
		~AppleInputDeviceManager() override;

	public:
		// The driver kind (AppleInputDevice::DriverKind) of the next device made; Add makes
		// no device while it is none, and every device made resets it to none.
		int GetPendingDriverKind() const { return fPendingDriverKind; }
		void SetPendingDriverKind( int kind ) { fPendingDriverKind = kind; }

		// A new player index: 0, 1, 2, 3 for the first four asked, then -1. Indices are
		// never given back.
		int NextPlayerIndex();

		// The device of controller, first match: the device holding this controller; a
		// disconnected MFi device with the controller's (non-zero) capability mask and its
		// vendor name when it names one; an HID device whose name and the vendor name
		// (neither empty nor "Unknown") contain one another. Null when none matches.
		AppleInputDevice* FindDevice( const HostGameController& controller ) const;

	protected:
		GameInputDevice* CreateDevice( const DeviceIdentity& identity ) override;
		void DestroyDevice( GameInputDevice* device ) override;

	private:
		int fPendingDriverKind;
		int fPlayerIndexCounter;
};

} // namespace Rtt

#endif // _Rtt_AppleInputDeviceManager_H__
