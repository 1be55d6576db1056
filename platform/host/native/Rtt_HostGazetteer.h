// Geocoding without a network: a list of places (services.json "geocoding": {"places":
// [{"address", "latitude", "longitude", "street", "streetDetail", "city", "cityDetail",
// "region", "regionDetail", "postalCode", "country", "countryCode"}, ...]}). Forward search
// compares the address ignoring case; reverse search answers the nearest place within 1 km.
#ifndef _Rtt_HostGazetteer_H__
#define _Rtt_HostGazetteer_H__

#include <nlohmann/json.hpp>

#include <string>

namespace Rtt
{

namespace HostGazetteer
{

// The address fields of a place, in the order of a reverse-geocoding answer.
extern const char* const kFields[9];

// The place whose "address" equals the text ignoring case, or null.
const nlohmann::json* Find( const nlohmann::json& section, const std::string& address );

// The nearest place within maxMetres of the coordinate, or null.
const nlohmann::json* Nearest( const nlohmann::json& section, double latitude, double longitude, double maxMetres = 1000.0 );

} // namespace HostGazetteer

} // namespace Rtt

#endif // _Rtt_HostGazetteer_H__
