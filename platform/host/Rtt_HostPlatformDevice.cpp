#include "Rtt_HostPlatformDevice.h"

namespace Rtt
{

bool
HostPlatformDevice::DoesNotify( EventType type ) const
{
	return type >= 0 && type < kNumTypes && ( fNotifyMask & ( 1u << type ) ) != 0;
}

void
HostPlatformDevice::SetNotifies( EventType type, bool on )
{
	if ( type < 0 || type >= kNumTypes ) { return; }
	fNotifyMask = on ? ( fNotifyMask | ( 1u << type ) ) : ( fNotifyMask & ~( 1u << type ) );
}

} // namespace Rtt
