// The host's device: which event sources it currently delivers (none until the host's
// input layer switches them on).
#ifndef _Rtt_HostPlatformDevice_H__
#define _Rtt_HostPlatformDevice_H__

#include "Runtime/Rtt_MPlatformDevice.h"

namespace Rtt
{

class HostPlatformDevice : public MPlatformDevice
{
	public:
		HostPlatformDevice() : fNotifyMask( 0 ) {}

	public:
		bool DoesNotify( EventType type ) const override;
		void SetNotifies( EventType type, bool on );

	private:
		unsigned fNotifyMask;
};

} // namespace Rtt

#endif // _Rtt_HostPlatformDevice_H__
