/*
 * Creates the platform's devices and matches controllers to them. A caller sets the pending driver
 * kind and then adds a device; CreateDevice uses up that kind, so each creation needs it set anew.
 * FindDevice tries its matches from the surest to the loosest, which lets a returning controller
 * keep its device.
 */
#include "Rtt_AppleInputDeviceManager.h"

#include "Rtt_AppleInputDevice.h"
#include "platform/host/input/Rtt_HostGameController.h"

#include <cstring>

namespace Rtt
{

namespace
{

bool
IsUsableName( const char* name )
{
	return name && *name && 0 != strcmp( name, "Unknown" );
}

} // namespace

AppleInputDeviceManager::AppleInputDeviceManager( Rtt_Allocator* allocator )
:	InputDeviceManager( allocator ),
	fPendingDriverKind( AppleInputDevice::kNoDriver ),
	fPlayerIndexCounter( -1 )
{
}

AppleInputDeviceManager::~AppleInputDeviceManager()
{
	// Has to run here: once the base destructor runs, the DestroyDevice override can no longer be
	// reached.
	DestroyAllDevices();
}

GameInputDevice*
AppleInputDeviceManager::CreateDevice( const DeviceIdentity& identity )
{
	if ( AppleInputDevice::kNoDriver == fPendingDriverKind ) { return nullptr; }
	AppleInputDevice* device = new AppleInputDevice( identity, fPendingDriverKind );
	fPendingDriverKind = AppleInputDevice::kNoDriver;
	return device;
}

void
AppleInputDeviceManager::DestroyDevice( GameInputDevice* device )
{
	delete device;
}

int
AppleInputDeviceManager::NextPlayerIndex()
{
	// The counter starts at -1 and is raised before it is returned, giving 0 to 3; at 3 it stays,
	// and further calls give -1.
	if ( fPlayerIndexCounter > 2 ) { return -1; }
	return ++fPlayerIndexCounter;
}

AppleInputDevice*
AppleInputDeviceManager::FindDevice( const HostGameController& controller ) const
{
	const ReadOnlyDeviceList& devices = GetDevices();
	const char* vendor = controller.GetVendorName();

	for ( S32 i = 0; i < devices.GetCount(); i++ )
	{
		AppleInputDevice* device = static_cast< AppleInputDevice* >( devices.GetByIndex( i ) );
		// A device whose controller is gone yields null here and so cannot match.
		if ( device->GetController() == &controller ) { return device; }
	}

	U32 mask = AppleInputDevice::CapabilityMaskOf( controller );
	for ( S32 i = 0; i < devices.GetCount(); i++ )
	{
		AppleInputDevice* device = static_cast< AppleInputDevice* >( devices.GetByIndex( i ) );
		// Mask 0 is also what a device has before any controller was assigned, so it is not
		// accepted as a match.
		if ( AppleInputDevice::kMFiDriver != device->GetDriverKind()
			|| InputDeviceConnectionState::kDisconnected != device->GetConnectionState()
			|| 0 == device->GetCapabilityMask() || mask != device->GetCapabilityMask() )
		{
			continue;
		}
		const char* name = device->GetName();
		// A controller without a vendor name matches on the mask alone; with one, the device's
		// name has to be equal.
		if ( vendor && ( ! name || 0 != strcmp( name, vendor ) ) ) { continue; }
		return device;
	}

	if ( vendor && *vendor )
	{
		for ( S32 i = 0; i < devices.GetCount(); i++ )
		{
			AppleInputDevice* device = static_cast< AppleInputDevice* >( devices.GetByIndex( i ) );
			const char* name = device->GetName();
			// Either name may contain the other, so "Wireless Pad" and "Pad" match in both
			// directions.
			if ( AppleInputDevice::kHIDDriver == device->GetDriverKind() && IsUsableName( name ) && IsUsableName( vendor )
				&& ( strstr( name, vendor ) || strstr( vendor, name ) ) )
			{
				return device;
			}
		}
	}
	return nullptr;
}

} // namespace Rtt
