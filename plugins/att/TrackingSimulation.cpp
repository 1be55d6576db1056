/*
 * Answers permission requests from three sources: the operating system version, the configured
 * answer and the status kept in the service's saved state. A request is queued to the main thread,
 * where an undecided status is replaced by the configured answer and saved before the completion
 * hears it. Script events set the same saved status directly. The identifier depends on both
 * availability and that status, and is made once and then kept.
 */
#include "TrackingSimulation.h"

#include "platform/host/Rtt_HostDigest.h"
#include "platform/host/Rtt_HostPlatformDevice.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace Lumora
{
namespace Tracking
{

const char kZeroIdentifier[] = "00000000-0000-0000-0000-000000000000";

namespace
{

const char kStatusKey[] = "status";
const char kIdentifierKey[] = "advertisingIdentifier";

// The status value named by text; -1 for a text that names none of the four.
int
StatusOfName( const std::string& text )
{
	for ( int status = kNotDetermined; status <= kAuthorized; ++status )
	{
		// Comparing with StatusName keeps the names in one place; "unavailable" lies outside the
		// loop's range 0 to 3, so it gives -1.
		if ( text == StatusName( status ) ) { return status; }
	}
	return -1;
}

// A version-4 form identifier made from the date: the same date gives the same identifier.
std::string
IdentifierForDate( double secondsSince1970 )
{
	char seed[64];
	// The date is written to the millisecond, so two dates that round to the same millisecond give
	// the same identifier.
	snprintf( seed, sizeof( seed ), "advertising identifier %.3f", secondsSince1970 );
	unsigned char digest[32] = {};
	Rtt::HostDigest::Digest( Rtt::HostDigest::kSHA256, seed, strlen( seed ), digest );
	return Rtt::HostPlatformDevice::UUIDStringForBytes( digest );
}

Rtt::HostServices::Definition< Simulation > sDefinition; // script lines find the service

} // namespace

const char*
StatusName( int status )
{
	switch ( status )
	{
		case kNotDetermined: return "notDetermined";
		case kRestricted: return "restricted";
		case kDenied: return "denied";
		case kAuthorized: return "authorized";
		default: return "unavailable";
	}
}

Simulation&
Simulation::Shared()
{
	return Rtt::HostServices::Shared().Get< Simulation >();
}

Simulation::Simulation( Rtt::HostServices& services )
:	HostServiceSimulation( services, kName )
{
}

bool
Simulation::IsAvailable() const
{
	return Services().OSVersionAtLeast( 14 );
}

int
Simulation::GetStatus()
{
	// value() returns a temporary here, which the const reference keeps alive to the end of the
	// function.
	const Json& status = State().value( kStatusKey, Json() );
	int value = status.is_string() ? StatusOfName( status.get< std::string >() ) : -1;
	return value < 0 ? kNotDetermined : value;
}

void
Simulation::SetStatus( int status )
{
	State()[kStatusKey] = StatusName( status );
	SaveState();
}

int
Simulation::Answer() const
{
	const Json& answer = Config().value( "answer", Json( "denied" ) );
	int status = answer.is_string() ? StatusOfName( answer.get< std::string >() ) : -1;
	// A missing, unknown or "notDetermined" answer counts as denied, so a prompt that was answered
	// cannot leave the status undecided.
	return status > kNotDetermined ? status : kDenied;
}

bool
Simulation::CheckSettings( const Json& section, std::string& problem )
{
	for ( auto it = section.begin(); it != section.end(); ++it )
	{
		if ( "answer" != it.key() )
		{
			problem = "unknown key \"" + it.key() + "\"";
			return false;
		}
		int status = it->is_string() ? StatusOfName( it->get< std::string >() ) : -1;
		if ( status <= kNotDetermined )
		{
			problem = "\"answer\" must be \"authorized\", \"denied\" or \"restricted\"";
			return false;
		}
	}
	return true;
}

void
Simulation::RequestAuthorization( std::function< void( int ) > completion )
{
	Services().Main( [this, completion = std::move( completion )]()
	{
		// The status is read when the queued turn runs, not when the request is made. Of two
		// requests queued together, the first settles the status and the second only reports it,
		// so the prompt is logged once.
		int status = GetStatus();
		if ( kNotDetermined == status )
		{
			status = Answer();
			SetStatus( status );
			Log( "the permission prompt was answered \"%s\"", StatusName( status ) );
		}
		if ( completion ) { completion( status ); }
	} );
}

std::string
Simulation::GetAdvertisingIdentifier()
{
	if ( ! IsAvailable() || kAuthorized != GetStatus() ) { return kZeroIdentifier; }
	const Json& kept = State().value( kIdentifierKey, Json() );
	// 36 is the length of a UUID in text form; a kept value of another length or type is replaced
	// by a new identifier.
	if ( kept.is_string() && 36 == kept.get< std::string >().size() ) { return kept.get< std::string >(); }
	std::string identifier = IdentifierForDate( Services().Now() );
	State()[kIdentifierKey] = identifier;
	SaveState();
	return identifier;
}

bool
Simulation::OnEvent( const Json& line, std::string& error )
{
	std::string event = line.value( "event", std::string() );
	if ( "setStatus" != event )
	{
		error = "the simulated tracking service takes the event \"setStatus\", not \"" + event + "\"";
		return false;
	}
	const Json& status = line.value( kStatusKey, Json() );
	int value = status.is_string() ? StatusOfName( status.get< std::string >() ) : -1;
	if ( value < 0 )
	{
		error = "\"status\" must be \"notDetermined\", \"restricted\", \"denied\" or \"authorized\"";
		return false;
	}
	SetStatus( value );
	Log( "the status was set to \"%s\"", StatusName( value ) );
	return true;
}

} // namespace Tracking
} // namespace Lumora
