/*
 * Keeps one permission status in process memory and settles it from the main queue, so a
 * completion hears its result at a later turn even when the status is already decided. The
 * identifier is read from the same state, and an empty one is answered as zeros.
 */
#include "TrackingService.h"

#include "Rtt_HostPlatformDevice.h"
#include "input/Rtt_HostMainQueue.h"

#include <utility>

namespace Lumora
{
namespace Tracking
{

const char kZeroIdentifier[] = "00000000-0000-0000-0000-000000000000";

namespace
{

struct State
{
	int status = kNotDetermined;
	std::string identifier;
};

State&
Current()
{
	static State sState;
	return sState;
}

} // namespace

Service&
Service::Shared()
{
	static Service sService;
	return sService;
}

bool
Service::IsAvailable() const
{
	return true;
}

int
Service::GetStatus() const
{
	return Current().status;
}

void
Service::RequestAuthorization( std::function< void( int ) > completion )
{
	Rtt::HostMainQueue::Main().Add( [completion = std::move( completion )]()
	{
		State& state = Current();
		// Only an undecided status changes: 0 becomes 2, and a second request then finds 2 and
		// reports it unchanged.
		if ( kNotDetermined == state.status ) { state.status = kDenied; }
		if ( completion ) { completion( state.status ); }
	} );
}

std::string
Service::GetAdvertisingIdentifier() const
{
	const State& state = Current();
	if ( kAuthorized != state.status ) { return kZeroIdentifier; }
	return state.identifier.empty() ? std::string( kZeroIdentifier ) : state.identifier;
}

} // namespace Tracking
} // namespace Lumora
