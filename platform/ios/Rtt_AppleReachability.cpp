#include "Rtt_AppleReachability.h"

#include "Lua/Rtt_LuaContext.h"
#include "platform/host/Rtt_HostReachability.h"
#include "platform/host/input/Rtt_HostMainQueue.h"

#include <chrono>

namespace Rtt
{

const double AppleReachability::kFirstReportSeconds = 5.0;

struct AppleReachability::Watch
{
	AppleReachability* owner;
	unsigned long changes;
	bool reported;
	std::chrono::steady_clock::time_point created;
};

AppleReachability::AppleReachability( const LuaStateHandle& handle, int type, const char* address )
:	PlatformReachability( handle.Dereference(), type, address ),
	fValid( HostReachability::IsNumeric( GetAddress() ) ),
	fWatch()
{
	if ( ! fValid ) { return; }
	fWatch = std::make_shared< Watch >( Watch{ this, HostReachability::Shared().Poll(), false, std::chrono::steady_clock::now() } );
	Schedule();
}

AppleReachability::~AppleReachability()
{
	fWatch.reset(); // the next turn finds it gone and stops
}

void
AppleReachability::Schedule()
{
	std::weak_ptr< Watch > weak = fWatch;
	HostMainQueue::Main().Add( [weak]()
	{
		std::shared_ptr< Watch > watch = weak.lock();
		if ( ! watch ) { return; }
		unsigned long changes = HostReachability::Shared().Poll();
		bool changed = changes != watch->changes;
		watch->changes = changes;
		bool due = ! watch->reported
			&& std::chrono::duration< double >( std::chrono::steady_clock::now() - watch->created ).count() >= kFirstReportSeconds;
		AppleReachability* owner = watch->owner;
		owner->Schedule();
		if ( changed || due )
		{
			watch->reported = true;
			owner->InvokeCallback();
		}
	} );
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
