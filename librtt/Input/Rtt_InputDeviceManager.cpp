/*
 * Creates, numbers and owns the devices. Add derives the next number for a kind, has the virtual
 * CreateDevice build the object and stores the pointer; destruction passes each device to
 * DestroyDevice.
 */
#include "Input/Rtt_InputDeviceManager.h"

#include "Input/Rtt_GameInputDevice.h"

namespace Rtt
{

InputDeviceManager::InputDeviceManager( Rtt_Allocator* allocator )
:	fDevices( allocator ),
	fDevicesView( &fDevices )
{
}

InputDeviceManager::~InputDeviceManager()
{
	// Virtual calls made here no longer reach a subclass's override. If the subclass's destructor
	// has already emptied the list, this does nothing.
	DestroyAllDevices();
}

void
InputDeviceManager::DestroyAllDevices()
{
	for ( S32 i = fDevices.GetCount() - 1; i >= 0; i-- ) { DestroyDevice( fDevices.GetByIndex( i ) ); }
	fDevices.Clear();
}

GameInputDevice*
InputDeviceManager::Add( const DeviceKindInfo& kind )
{
	// Counts the devices of this kind only: with two gamepads and a keyboard held, the next
	// gamepad is number 3.
	S32 count = 0;
	for ( S32 i = 0; i < fDevices.GetCount(); i++ )
	{
		if ( fDevices.GetByIndex( i )->GetIdentity().GetKind() == kind ) { ++count; }
	}
	DeviceIdentity identity( fDevices.GetAllocator(), kind, count + 1 );
	GameInputDevice* device = CreateDevice( identity );
	fDevices.Add( device );
	return device;
}

GameInputDevice*
InputDeviceManager::CreateDevice( const DeviceIdentity& identity )
{
	return new GameInputDevice( identity );
}

void
InputDeviceManager::DestroyDevice( GameInputDevice* device )
{
	delete device;
}

} // namespace Rtt
