/*
 * Looks places up in a JSON section, by address or by distance, scanning the list from start to
 * end on each call. Both searches skip entries without a usable coordinate and return a pointer
 * into the caller's section, so the result lasts only as long as that JSON stays unchanged.
 */
#include "platform/host/native/Rtt_HostGazetteer.h"

#include "platform/host/Rtt_HostSensors.h"

#include <cmath>
#include <strings.h>

namespace Rtt
{

namespace HostGazetteer
{

const char* const kFields[9] = { "street", "streetDetail", "city", "cityDetail", "region", "regionDetail", "postalCode",
	"country", "countryCode" };

namespace
{

// Null when the section isn't an object or its "places" isn't an array, which both searches report
// as nothing found.
const nlohmann::json*
Places( const nlohmann::json& section )
{
	if ( ! section.is_object() ) { return nullptr; }
	auto it = section.find( "places" );
	return ( it != section.end() && it->is_array() ) ? &*it : nullptr;
}

bool
Coordinate( const nlohmann::json& place, double& latitude, double& longitude )
{
	if ( ! place.is_object() ) { return false; }
	auto lat = place.find( "latitude" ), lon = place.find( "longitude" );
	if ( lat == place.end() || lon == place.end() || ! lat->is_number() || ! lon->is_number() ) { return false; }
	latitude = lat->get< double >();
	longitude = lon->get< double >();
	return std::isfinite( latitude ) && std::isfinite( longitude );
}

} // namespace

const nlohmann::json*
Find( const nlohmann::json& section, const std::string& address )
{
	const nlohmann::json* places = Places( section );
	if ( ! places ) { return nullptr; }
	for ( const nlohmann::json& place : *places )
	{
		double lat, lon;
		if ( ! Coordinate( place, lat, lon ) ) { continue; }
		auto name = place.find( "address" );
		// The first match in list order wins when an address appears twice.
		if ( name != place.end() && name->is_string() && 0 == strcasecmp( name->get_ref< const std::string& >().c_str(), address.c_str() ) )
		{
			return &place;
		}
	}
	return nullptr;
}

const nlohmann::json*
Nearest( const nlohmann::json& section, double latitude, double longitude, double maxMetres )
{
	const nlohmann::json* places = Places( section );
	if ( ! places ) { return nullptr; }
	const nlohmann::json* best = nullptr;
	// Starting from the limit makes one comparison do both jobs: a place must be within maxMetres
	// and no farther than the best so far.
	double bestDistance = maxMetres;
	for ( const nlohmann::json& place : *places )
	{
		double lat, lon;
		if ( ! Coordinate( place, lat, lon ) ) { continue; }
		HostLocation a, b;
		a.latitude = latitude;
		a.longitude = longitude;
		b.latitude = lat;
		b.longitude = lon;
		double d = DistanceMetres( a, b );
		// Equality counts, so a place exactly at the limit is accepted and a tie goes to the later
		// entry: of 800, 300 and 300 metres, the third is returned.
		if ( d <= bestDistance )
		{
			bestDistance = d;
			best = &place;
		}
	}
	return best;
}

} // namespace HostGazetteer

} // namespace Rtt
