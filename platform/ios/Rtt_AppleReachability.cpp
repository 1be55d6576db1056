/*
 * Turns a polled change count into listener reports: each main-queue turn compares the host's
 * count with the last one seen. The status queries keep no result of their own and ask the host
 * afresh each time. An address that is not numeric starts no watch and answers false to every
 * query.
 */
#include "Rtt_AppleReachability.h"

#include "Lua/Rtt_LuaContext.h"
#include "platform/host/Rtt_HostReachability.h"
#include "plugins/network/NetworkTransport.h"

namespace Rtt
{

const double AppleReachability::kFirstReportSeconds = 5.0;

AppleReachability::AppleReachability( const LuaStateHandle& handle, int type, const char* address )
:	PlatformReachability( handle.Dereference(), type, address ),
	fValid( HostReachability::IsNumeric( GetAddress() ) ),
	fChanges( 0 ),
	fReported( false ),
	fCreated( std::chrono::steady_clock::now() ),
	fTurns()
{
	if ( ! fValid ) { return; }
	// Taking the count here makes it the baseline, so changes counted before creation are not
	// reported.
	fChanges = HostReachability::Shared().Poll();
	// The turn queues its successor itself before reporting, since the listener may delete
	// this object; it then answers false so that nothing touches the object afterwards.
	fTurns.reset( new Lumora::Network::MainQueueTurns( [this]() { Turn(); return false; } ) );
	fTurns->Schedule();
}

AppleReachability::~AppleReachability() = default;

void
AppleReachability::Turn()
{
	unsigned long changes = HostReachability::Shared().Poll();
	bool changed = changes != fChanges;
	fChanges = changes;
	// A change report also sets fReported: after one at 2 s, nothing is due at 5 s.
	bool due = ! fReported
		&& std::chrono::duration< double >( std::chrono::steady_clock::now() - fCreated ).count() >= kFirstReportSeconds;
	fTurns->Schedule();
	if ( changed || due )
	{
		fReported = true;
		InvokeCallback();
	}
}

bool
AppleReachability::IsValid() const
{
	return fValid;
}

bool
AppleReachability::IsReachable() const
{
	if ( ! fValid ) { return false; }
	HostReachabilityFlags flags = HostReachability::Shared().Query( GetAddress() );
	return flags.valid && flags.reachable;
}

bool
AppleReachability::IsReachableViaCellular() const
{
	if ( ! fValid ) { return false; }
	HostReachabilityFlags flags = HostReachability::Shared().Query( GetAddress() );
	// The wwan flag splits reachable routes: set means cellular, clear means WiFi, so one set of
	// flags never satisfies both.
	return flags.valid && flags.reachable && flags.wwan;
}

bool
AppleReachability::IsReachableViaWiFi() const
{
	if ( ! fValid ) { return false; }
	HostReachabilityFlags flags = HostReachability::Shared().Query( GetAddress() );
	return flags.valid && flags.reachable && ! flags.wwan;
}

} // namespace Rtt
