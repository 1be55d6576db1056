// The input devices of a manager: a set of device pointers, found by identity, descriptor
// or packed id; and the read-only view that the manager hands out.
#ifndef _Rtt_DeviceList_H__
#define _Rtt_DeviceList_H__

#include "Input/Rtt_DeviceIdentity.h"
#include "Input/Rtt_InputObjectList.h"

namespace Rtt
{

class GameInputDevice;

class DeviceList : public InputObjectList< GameInputDevice, DeviceIdentity >
{
	public:
		typedef InputObjectList< GameInputDevice, DeviceIdentity > Super;

		explicit DeviceList( Rtt_Allocator* allocator ) : Super( allocator ) {}

	public:
		GameInputDevice* GetByPackedId( S64 packedId ) const;
		bool RemoveByPackedId( S64 packedId );

		// Adds to target every connected device it does not hold yet; answers whether any
		// was added.
		bool CollectConnected( DeviceList& target ) const;
};

class ReadOnlyDeviceList : public ReadOnlyInputObjectList< DeviceList, GameInputDevice, DeviceIdentity >
{
	public:
		explicit ReadOnlyDeviceList( const DeviceList* list ) : ReadOnlyInputObjectList( list ) {}

	public:
		GameInputDevice* GetByPackedId( S64 packedId ) const { return fList ? fList->GetByPackedId( packedId ) : nullptr; }
		bool CollectConnected( DeviceList& target ) const { return fList && fList->CollectConnected( target ); }
};

} // namespace Rtt

#endif // _Rtt_DeviceList_H__
