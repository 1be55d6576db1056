/*
 * Defines the fixed set of axis kinds and looks them up by id or by Lua name. During static
 * initialisation each definition runs the private constructor, which enters the object in the
 * registry; FromId and FromLuaName later search that registry with a predicate. Equality compares
 * name pointers, so a kind must keep the very pointer its static was given. A lookup made from a
 * static initialiser in another source file may run before these kinds are registered.
 */
#include "Input/Rtt_AxisKindInfo.h"

#include "Input/Rtt_InputKindRegistry.h"

namespace Rtt
{

namespace
{

typedef InputKindRegistry< AxisKindInfo > Registry;

// The unknown kind's name: the default constructor and the static share the pointer.
const char kUnknownLuaName[] = "unknown";

} // namespace

// Defined in id order: each registers itself as it is made.
const AxisKindInfo AxisKindInfo::kUnknown( 0, kUnknownLuaName );
const AxisKindInfo AxisKindInfo::kX( 1, "x" );
const AxisKindInfo AxisKindInfo::kY( 2, "y" );
const AxisKindInfo AxisKindInfo::kZ( 3, "z" );
const AxisKindInfo AxisKindInfo::kRotationX( 4, "rotationX" );
const AxisKindInfo AxisKindInfo::kRotationY( 5, "rotationY" );
const AxisKindInfo AxisKindInfo::kRotationZ( 6, "rotationZ" );
const AxisKindInfo AxisKindInfo::kLeftX( 7, "leftX" );
const AxisKindInfo AxisKindInfo::kLeftY( 8, "leftY" );
const AxisKindInfo AxisKindInfo::kRightX( 9, "rightX" );
const AxisKindInfo AxisKindInfo::kRightY( 10, "rightY" );
const AxisKindInfo AxisKindInfo::kHatX( 11, "hatX" );
const AxisKindInfo AxisKindInfo::kHatY( 12, "hatY" );
const AxisKindInfo AxisKindInfo::kLeftTrigger( 13, "leftTrigger" );
const AxisKindInfo AxisKindInfo::kRightTrigger( 14, "rightTrigger" );
const AxisKindInfo AxisKindInfo::kGas( 15, "gas" );
const AxisKindInfo AxisKindInfo::kBrake( 16, "brake" );
const AxisKindInfo AxisKindInfo::kWheel( 17, "wheel" );
const AxisKindInfo AxisKindInfo::kRudder( 18, "rudder" );
const AxisKindInfo AxisKindInfo::kThrottle( 19, "throttle" );
const AxisKindInfo AxisKindInfo::kVerticalScroll( 20, "verticalScroll" );
const AxisKindInfo AxisKindInfo::kHorizontalScroll( 21, "horizontalScroll" );
const AxisKindInfo AxisKindInfo::kOrientation( 22, "orientation" );
const AxisKindInfo AxisKindInfo::kHoverDistance( 23, "hoverDistance" );
const AxisKindInfo AxisKindInfo::kHoverMajor( 24, "hoverMajor" );
const AxisKindInfo AxisKindInfo::kHoverMinor( 25, "hoverMinor" );
const AxisKindInfo AxisKindInfo::kTouchSize( 26, "touchSize" );
const AxisKindInfo AxisKindInfo::kTouchMajor( 27, "touchMajor" );
const AxisKindInfo AxisKindInfo::kTouchMinor( 28, "touchMinor" );
const AxisKindInfo AxisKindInfo::kPressure( 29, "pressure" );
const AxisKindInfo AxisKindInfo::kTilt( 30, "tilt" );
// The generic kinds have consecutive ids, 30 plus their number: generic1 is 31 and generic16 is
// 46.
const AxisKindInfo AxisKindInfo::kGeneric1( 31, "generic1" );
const AxisKindInfo AxisKindInfo::kGeneric2( 32, "generic2" );
const AxisKindInfo AxisKindInfo::kGeneric3( 33, "generic3" );
const AxisKindInfo AxisKindInfo::kGeneric4( 34, "generic4" );
const AxisKindInfo AxisKindInfo::kGeneric5( 35, "generic5" );
const AxisKindInfo AxisKindInfo::kGeneric6( 36, "generic6" );
const AxisKindInfo AxisKindInfo::kGeneric7( 37, "generic7" );
const AxisKindInfo AxisKindInfo::kGeneric8( 38, "generic8" );
const AxisKindInfo AxisKindInfo::kGeneric9( 39, "generic9" );
const AxisKindInfo AxisKindInfo::kGeneric10( 40, "generic10" );
const AxisKindInfo AxisKindInfo::kGeneric11( 41, "generic11" );
const AxisKindInfo AxisKindInfo::kGeneric12( 42, "generic12" );
const AxisKindInfo AxisKindInfo::kGeneric13( 43, "generic13" );
const AxisKindInfo AxisKindInfo::kGeneric14( 44, "generic14" );
const AxisKindInfo AxisKindInfo::kGeneric15( 45, "generic15" );
const AxisKindInfo AxisKindInfo::kGeneric16( 46, "generic16" );
// These two follow the generic range, so 49 is the first id not taken.
const AxisKindInfo AxisKindInfo::kHatSwitch( 47, "hatSwitch" );
const AxisKindInfo AxisKindInfo::kWhammyBar( 48, "whammyBar" );

// Makes an unregistered object that still equals kUnknown, because both hold the address of
// kUnknownLuaName; a separate "unknown" literal could have another address and compare unequal.
AxisKindInfo::AxisKindInfo()
:	fId( 0 ),
	fLuaName( kUnknownLuaName )
{
}

AxisKindInfo::AxisKindInfo( S32 id, const char* luaName )
:	fId( id ),
	fLuaName( luaName )
{
	// Only this constructor registers. The default and the implicit copy constructors do not, so
	// making copies of a kind adds no entries to the registry.
	Registry::Register( this );
}

SharedPtr< AxisKindInfo >
AxisKindInfo::FromId( S32 id )
{
	// Ids 0 to 48 are each used once, so the search direction does not affect the result: 13 gives
	// leftTrigger, 0 gives the unknown kind and 49 gives an empty handle.
	return Registry::FindLast( [id]( const AxisKindInfo& k ) { return k.fId == id; } );
}

SharedPtr< AxisKindInfo >
AxisKindInfo::FromLuaName( const char* name )
{
	// The caller's string serves only for matching. The copy that is answered carries the static's
	// own name pointer, which is why it compares equal to that static.
	return Registry::FindLast( [name]( const AxisKindInfo& k ) { return Registry::NameMatches( name, k.fLuaName ); } );
}

} // namespace Rtt
