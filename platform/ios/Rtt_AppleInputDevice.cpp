/*
 * Holds what the engine sees of one controller, while the listener and the device manager change
 * that state as controllers come and go. The controller is held weakly, so the device can stay in
 * the manager's list after it is gone and be matched again by capability mask and name.
 */
#include "Rtt_AppleInputDevice.h"

#include "Rtt_AppleInputAxis.h"
#include "platform/host/input/Rtt_HostGameController.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

AppleInputDevice::AppleInputDevice( const DeviceIdentity& identity, int driverKind )
:	GameInputDevice( identity ),
	fDriverKind( driverKind ),
	fConnectionState( InputDeviceConnectionState::kConnected ),
	fPlayerIndex( -1 ),
	fHasPermanentId( false ),
	fPermanentId(),
	fHasName( false ),
	fName(),
	fProfileName( nullptr ),
	fCanVibrate( false ),
	fController(),
	fCapabilityMask( 0 )
{
}

AppleInputDevice::~AppleInputDevice()
{
}

const char*
AppleInputDevice::GetProductName() const
{
	return GetName();
}

const char*
AppleInputDevice::GetDisplayName() const
{
	return GetName();
}

const char*
AppleInputDevice::GetPermanentId() const
{
	return fHasPermanentId ? fPermanentId.c_str() : nullptr;
}

const char*
AppleInputDevice::GetDriverName() const
{
	// An unknown or unset kind has no driver name and gives null.
	switch ( fDriverKind )
	{
		case kMFiDriver: return "MFi";
		case kHIDDriver: return "HID";
		default: return nullptr;
	}
}

int
AppleInputDevice::GetPlayerNumber() const
{
	// Player indices count from 0 and player numbers from 1, so index 0 is player 1. A device
	// without an index (-1) or of another driver uses the base's number.
	if ( kMFiDriver == fDriverKind && fPlayerIndex >= 0 ) { return fPlayerIndex + 1; }
	return GameInputDevice::GetPlayerNumber();
}

InputDeviceConnectionState
AppleInputDevice::GetConnectionState() const
{
	return fConnectionState;
}

bool
AppleInputDevice::CanVibrate() const
{
	return fCanVibrate;
}

void
AppleInputDevice::Vibrate()
{
}

GameInputAxis*
AppleInputDevice::CreateAxis( const AxisIdentity& identity )
{
	return new AppleInputAxis( identity );
}

int
AppleInputDevice::ValueForKey( lua_State* L, const char* key )
{
	if ( L && key && 0 == strcmp( key, "MFiProfile" ) )
	{
		// Pushes exactly one value in either case, nil included, to match the returned count of 1.
		if ( fProfileName ) { lua_pushstring( L, fProfileName ); }
		else { lua_pushnil( L ); }
		return 1;
	}
	return GameInputDevice::ValueForKey( L, key );
}

void
AppleInputDevice::SetName( const char* name )
{
	// Kept apart from the text so that an empty name still counts as a name and only null means
	// unnamed.
	fHasName = nullptr != name;
	fName = name ? name : "";
}

// A controller with the plain gamepad but neither the extended one nor motion gives 1 | 4 = 5; one
// that has all three gives 0.
U32
AppleInputDevice::CapabilityMaskOf( const HostGameController& controller )
{
	return ( controller.HasExtendedGamepad() ? 0u : (U32)kNoExtendedGamepad )
		| ( controller.HasGamepad() ? 0u : (U32)kNoGamepad )
		| ( controller.HasMotion() ? 0u : (U32)kNoMotion );
}

} // namespace Rtt
