/*
 * Carries readings of the motion and location sensors into Lua event tables. The constructors copy
 * the numbers, but a device is kept as a pointer and must outlive the push. Each Push starts with
 * its base class, which leaves the event table on the stack, then adds the readings as number
 * fields. Location differs from the others: it builds on the error event and leaves its position
 * out when the accuracy is negative.
 */
#include "Events/Rtt_SensorEvents.h"

#include "Events/Rtt_EventFields.h"
#include "Events/Rtt_MEventInputDevice.h"

#include <lua.hpp>

namespace Rtt
{

AccelerometerEvent::AccelerometerEvent( const double gravity[3], const double instant[3], const double raw[3],
	bool isShake, const MEventInputDevice* device, double deltaTime )
:	fIsShake( isShake ),
	fDevice( device ),
	fDeltaTime( deltaTime )
{
	for ( int i = 0; i < 3; i++ )
	{
		// A missing vector reads as three zeros, so Push can add all nine components without
		// checking. Copying also means that the caller's arrays are needed only during
		// construction.
		fGravity[i] = gravity ? gravity[i] : 0.0;
		fInstant[i] = instant ? instant[i] : 0.0;
		fRaw[i] = raw ? raw[i] : 0.0;
	}
}

const char*
AccelerometerEvent::Name() const
{
	return "accelerometer";
}

int
AccelerometerEvent::Push( lua_State* L ) const
{
	static const char* kKeys[3][3] =
	{
		{ "xGravity", "yGravity", "zGravity" },
		{ "xInstant", "yInstant", "zInstant" },
		{ "xRaw", "yRaw", "zRaw" },
	};
	// The order must match the rows of kKeys, since one index selects both: v = 1, i = 2 stores
	// fInstant[2] as "zInstant".
	const double* vectors[3] = { fGravity, fInstant, fRaw };

	MEvent::Push( L );
	for ( int v = 0; v < 3; v++ )
	{
		for ( int i = 0; i < 3; i++ ) { EventFields::SetNumber( L, kKeys[v][i], vectors[v][i] ); }
	}
	EventFields::SetBoolean( L, "isShake", fIsShake );
	EventFields::SetNumber( L, "deltaTime", fDeltaTime );
	EventFields::SetDevice( L, fDevice );
	return 1;
}

// ----------------------------------------------------------------------------

GyroscopeEvent::GyroscopeEvent( double xRotation, double yRotation, double zRotation, double deltaTime,
	const MEventInputDevice* device )
:	fXRotation( xRotation ),
	fYRotation( yRotation ),
	fZRotation( zRotation ),
	fDeltaTime( deltaTime ),
	fDevice( device )
{
}

const char*
GyroscopeEvent::Name() const
{
	return "gyroscope";
}

int
GyroscopeEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetNumber( L, "xRotation", fXRotation );
	EventFields::SetNumber( L, "yRotation", fYRotation );
	EventFields::SetNumber( L, "zRotation", fZRotation );
	EventFields::SetNumber( L, "deltaTime", fDeltaTime );
	EventFields::SetDevice( L, fDevice );
	return 1;
}

// ----------------------------------------------------------------------------

LocationEvent::LocationEvent( double latitude, double longitude, double altitude, double accuracy, double speed,
	double direction, double time )
:	fLatitude( latitude ),
	fLongitude( longitude ),
	fAltitude( altitude ),
	fAccuracy( accuracy ),
	fSpeed( speed ),
	fDirection( direction ),
	fTime( time )
{
}

LocationEvent::LocationEvent( const char* errorMessage, int errorCode )
:	fLatitude( 0.0 ),
	fLongitude( 0.0 ),
	fAltitude( 0.0 ),
	fAccuracy( -1.0 ),
	fSpeed( 0.0 ),
	fDirection( -1.0 ),
	fTime( 0.0 )
{
	// Sets the error that ErrorEvent::Push reports; the accuracy of -1 set above separately holds
	// back the position.
	SetError( errorMessage, errorCode );
}

const char*
LocationEvent::Name() const
{
	return "location";
}

int
LocationEvent::Push( lua_State* L ) const
{
	ErrorEvent::Push( L );
	// Accuracy alone decides whether there is a position, and 0.0 still counts as one. The other
	// values are not tested: a direction of -1 with an accuracy of 5 is pushed as it is. Zero
	// coordinates therefore never stand in for a failed reading.
	if ( fAccuracy >= 0.0 )
	{
		EventFields::SetNumber( L, "latitude", fLatitude );
		EventFields::SetNumber( L, "longitude", fLongitude );
		EventFields::SetNumber( L, "altitude", fAltitude );
		EventFields::SetNumber( L, "accuracy", fAccuracy );
		EventFields::SetNumber( L, "speed", fSpeed );
		EventFields::SetNumber( L, "direction", fDirection );
		EventFields::SetNumber( L, "time", fTime );
	}
	return 1;
}

// ----------------------------------------------------------------------------

HeadingEvent::HeadingEvent( double geographic, double magnetic )
:	fGeographic( geographic ),
	fMagnetic( magnetic )
{
}

const char*
HeadingEvent::Name() const
{
	return "heading";
}

int
HeadingEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetNumber( L, "geographic", fGeographic );
	EventFields::SetNumber( L, "magnetic", fMagnetic );
	return 1;
}

} // namespace Rtt
