// The input devices the platform has seen: every device ever added stays (connected or not),
// so a device that comes back keeps its number and a new device of a kind is numbered after
// all earlier ones. The platform derives its own manager to make its own device class and
// calls Add when hardware appears.
#ifndef _Rtt_InputDeviceManager_H__
#define _Rtt_InputDeviceManager_H__

#include "Input/Rtt_DeviceList.h"
#include "Input/Rtt_DeviceKindInfo.h"

struct Rtt_Allocator;

namespace Rtt
{

class GameInputDevice;

class InputDeviceManager
{
	public:
		explicit InputDeviceManager( Rtt_Allocator* allocator );
		// Destroys every device with DestroyDevice, last first.
		virtual ~InputDeviceManager();

		InputDeviceManager( const InputDeviceManager& ) = delete;
		InputDeviceManager& operator=( const InputDeviceManager& ) = delete;

	public:
		// A new device of the kind, numbered after every device of that kind so far.
		GameInputDevice* Add( const DeviceKindInfo& kind );
		// Every device added so far, in the order added.
		const ReadOnlyDeviceList& GetDevices() const { return fDevicesView; }
		Rtt_Allocator* GetAllocator() const { return fDevices.GetAllocator(); }

	protected:
		// The platform's own device class; the base makes a GameInputDevice.
		virtual GameInputDevice* CreateDevice( const DeviceIdentity& identity );
		virtual void DestroyDevice( GameInputDevice* device );
		// Destroys every device with DestroyDevice, last first, and empties the list. A
		// subclass that overrides DestroyDevice calls it from its own destructor.
		void DestroyAllDevices();

	private:
		DeviceList fDevices;
		ReadOnlyDeviceList fDevicesView;
};

} // namespace Rtt

#endif // _Rtt_InputDeviceManager_H__
