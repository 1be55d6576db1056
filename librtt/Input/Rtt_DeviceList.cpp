/*
 * Selects devices by packed id or by connection state. Removal and collection handle pointers
 * only: no device is deleted or copied, so two lists can hold the same device.
 */
#include "Input/Rtt_DeviceList.h"

#include "Input/Rtt_GameInputDevice.h"

namespace Rtt
{

GameInputDevice*
DeviceList::GetByPackedId( S64 packedId ) const
{
	return FindFirst( [packedId]( const GameInputDevice& d ) { return d.GetIdentity().GetPackedId() == packedId; } );
}

bool
DeviceList::RemoveByPackedId( S64 packedId )
{
	return RemoveEvery( [packedId]( const GameInputDevice& d ) { return d.GetIdentity().GetPackedId() == packedId; } );
}

bool
DeviceList::CollectConnected( DeviceList& target ) const
{
	bool added = false;
	for ( S32 i = 0; i < GetCount(); i++ )
	{
		GameInputDevice* device = GetByIndex( i );
		// The state is asked afresh on each call. Passing this same list as target adds nothing,
		// since it already holds each device.
		if ( device->GetConnectionState().IsConnected() && ! target.Contains( device ) )
		{
			target.Add( device );
			added = true;
		}
	}
	return added;
}

} // namespace Rtt
