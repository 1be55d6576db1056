/*
 * Defines the fixed device kinds and finds them by id or name. While the constants are built
 * during static initialisation, the private constructor puts the address of each one into the
 * registry. The lookups then walk that registry from its end and hand out a heap copy of the
 * match, which keeps the same text pointers and so still equals its constant.
 */
#include "Input/Rtt_DeviceKindInfo.h"

#include "Input/Rtt_InputKindRegistry.h"

namespace Rtt
{

namespace
{

typedef InputKindRegistry< DeviceKindInfo > Registry;

// The unknown kind's name: the default constructor and the static share the pointer.
const char kUnknownLuaName[] = "unknown";
const char kUnknownDisplayName[] = "Unknown Device";

} // namespace

// Defined in id order: each registers itself as it is made.
const DeviceKindInfo DeviceKindInfo::kUnknown( 0, kUnknownLuaName, kUnknownDisplayName );
const DeviceKindInfo DeviceKindInfo::kKeyboard( 1, "keyboard", "Keyboard" );
const DeviceKindInfo DeviceKindInfo::kMouse( 2, "mouse", "Mouse" );
const DeviceKindInfo DeviceKindInfo::kStylus( 3, "stylus", "Stylus" );
const DeviceKindInfo DeviceKindInfo::kTrackball( 4, "trackball", "Trackball" );
const DeviceKindInfo DeviceKindInfo::kTouchpad( 5, "touchpad", "Touchpad" );
const DeviceKindInfo DeviceKindInfo::kTouchscreen( 6, "touchscreen", "Touchscreen" );
const DeviceKindInfo DeviceKindInfo::kJoystick( 7, "joystick", "Joystick" );
const DeviceKindInfo DeviceKindInfo::kGamepad( 8, "gamepad", "Gamepad" );
const DeviceKindInfo DeviceKindInfo::kDirectionalPad( 9, "directionalPad", "Directional Pad" );
const DeviceKindInfo DeviceKindInfo::kSteeringWheel( 10, "steeringWheel", "Steering Wheel" );
const DeviceKindInfo DeviceKindInfo::kFlightStick( 11, "flightStick", "Flight Stick" );
const DeviceKindInfo DeviceKindInfo::kGuitar( 12, "guitar", "Guitar" );
const DeviceKindInfo DeviceKindInfo::kDrumSet( 13, "drumSet", "Drum Set" );
const DeviceKindInfo DeviceKindInfo::kDancePad( 14, "dancePad", "Dance Pad" );

// Does not register, and neither does the implicit copy constructor, so default objects and the
// copies made by lookups never enter the registry.
DeviceKindInfo::DeviceKindInfo()
:	fId( 0 ),
	fLuaName( kUnknownLuaName ),
	fDisplayName( kUnknownDisplayName )
{
}

DeviceKindInfo::DeviceKindInfo( S32 id, const char* luaName, const char* displayName )
:	fId( id ),
	fLuaName( luaName ),
	fDisplayName( displayName )
{
	// The registry keeps this address and not a copy, so the object must outlive every lookup, as
	// the static constants do.
	Registry::Register( this );
}

SharedPtr< DeviceKindInfo >
DeviceKindInfo::FromId( S32 id )
{
	// An id outside the table, such as 15, gives an empty handle, while 8 gives a copy of
	// kGamepad.
	return Registry::FindLast( [id]( const DeviceKindInfo& k ) { return k.fId == id; } );
}

SharedPtr< DeviceKindInfo >
DeviceKindInfo::FromLuaName( const char* name )
{
	return Registry::FindLast( [name]( const DeviceKindInfo& k ) { return Registry::NameMatches( name, k.fLuaName ); } );
}

SharedPtr< DeviceKindInfo >
DeviceKindInfo::FromDisplayName( const char* name )
{
	return Registry::FindLast( [name]( const DeviceKindInfo& k ) { return Registry::NameMatches( name, k.fDisplayName ); } );
}

} // namespace Rtt
