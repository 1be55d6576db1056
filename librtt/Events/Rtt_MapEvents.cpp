/*
 * Turns the results of a map view into Lua event tables. Each Push lets its base class create the
 * table, adds its own fields and leaves that one table on the stack. For addresses and locations
 * the constructor chosen settles success or failure, and Push reads that back through IsError to
 * decide which fields to write.
 */
#include "Events/Rtt_MapEvents.h"

#include "Events/Rtt_EventFields.h"
#include "Events/Rtt_EventNames.h"

namespace Rtt
{

namespace
{

// Matched by index with fFields, which the constructor fills in this same order: index 6 is the
// postal code in both. A new field needs its key, its initialiser and kNumFields changed together,
// or the loop in Push pairs the wrong values or reads past an array.
const char* const kAddressKeys[] =
{
	"street", "streetDetail", "city", "cityDetail", "region", "regionDetail", "postalCode", "country", "countryCode"
};

} // namespace

MapAddressEvent::MapAddressEvent( const char* street, const char* streetDetail, const char* city,
	const char* cityDetail, const char* region, const char* regionDetail, const char* postalCode,
	const char* country, const char* countryCode )
:	fFields{ street, streetDetail, city, cityDetail, region, regionDetail, postalCode, country, countryCode }
{
}

MapAddressEvent::MapAddressEvent( const char* errorMessage, int errorCode )
:	fFields{}
{
	SetError( errorMessage, errorCode );
}

const char*
MapAddressEvent::Name() const
{
	return "mapAddress";
}

int
MapAddressEvent::Push( lua_State* L ) const
{
	ErrorEvent::Push( L );
	if ( ! IsError() )
	{
		for ( int i = 0; i < kNumFields; i++ ) { EventFields::SetString( L, kAddressKeys[i], fFields[i] ); }
	}
	EventFields::SetBoolean( L, "isError", IsError() );
	return 1;
}

// ----------------------------------------------------------------------------

MapLocationEvent::MapLocationEvent( double latitude, double longitude, int type, const char* request )
:	fLatitude( latitude ),
	fLongitude( longitude ),
	fType( type ),
	fRequest( request )
{
}

MapLocationEvent::MapLocationEvent( const char* errorMessage, int errorCode, const char* request )
:	fLatitude( 0.0 ),
	fLongitude( 0.0 ),
	fType( kRequest ),
	fRequest( request )
{
	SetError( errorMessage, errorCode );
}

const char*
MapLocationEvent::Name() const
{
	return "mapLocation";
}

int
MapLocationEvent::Push( lua_State* L ) const
{
	ErrorEvent::Push( L );
	if ( ! IsError() )
	{
		EventFields::SetNumber( L, "latitude", fLatitude );
		EventFields::SetNumber( L, "longitude", fLongitude );
	}
	EventFields::SetString( L, "type", EventNames::MapLocationType( fType ) );
	if ( kRequest == fType )
	{
		EventFields::SetString( L, "request", fRequest );
	}
	// Written on success too, so a listener reads false rather than nil.
	EventFields::SetBoolean( L, "isError", IsError() );
	return 1;
}

// ----------------------------------------------------------------------------

MapMarkerEvent::MapMarkerEvent( int markerId, double latitude, double longitude )
:	fMarkerId( markerId ),
	fLatitude( latitude ),
	fLongitude( longitude )
{
}

const char*
MapMarkerEvent::Name() const
{
	return "mapMarker";
}

int
MapMarkerEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetString( L, "type", "mapMarker" );
	EventFields::SetNumber( L, "markerId", fMarkerId );
	EventFields::SetNumber( L, "latitude", fLatitude );
	EventFields::SetNumber( L, "longitude", fLongitude );
	return 1;
}

} // namespace Rtt
