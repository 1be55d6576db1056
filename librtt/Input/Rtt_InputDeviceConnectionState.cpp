/*
 * Defines the fixed connection states and the default one, which equals kDisconnected.
 */
#include "Input/Rtt_InputDeviceConnectionState.h"

namespace Rtt
{

namespace
{

// The constant and the default constructor must share this array: equality compares pointers, and
// a second literal with the same text could have another address.
const char kDisconnectedName[] = "disconnected";

} // namespace

const InputDeviceConnectionState InputDeviceConnectionState::kDisconnected( 0, kDisconnectedName );
const InputDeviceConnectionState InputDeviceConnectionState::kConnected( 1, "connected" );
const InputDeviceConnectionState InputDeviceConnectionState::kConnecting( 2, "connecting" );
const InputDeviceConnectionState InputDeviceConnectionState::kDisconnecting( 3, "disconnecting" );

InputDeviceConnectionState::InputDeviceConnectionState()
:	fId( 0 ),
	fLuaName( kDisconnectedName )
{
}

} // namespace Rtt
