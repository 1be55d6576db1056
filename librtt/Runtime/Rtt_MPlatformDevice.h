// The device side of the platform: which event sources it currently delivers.
#ifndef _Rtt_MPlatformDevice_H__
#define _Rtt_MPlatformDevice_H__

namespace Rtt
{

class MPlatformDevice
{
	public:
		// Event kinds a device may deliver; the values are fixed.
		enum EventType
		{
			kUnknownEvent = 0,
			kOrientationEvent,
			kAccelerometerEvent,
			kGyroscopeEvent,
			kLocationEvent,
			kMultitouchEvent,
			kHeadingEvent,
			kInputDeviceStatusEvent,
			kNumTypes
		};

	public:
		virtual ~MPlatformDevice() {}

		// Whether the device currently delivers events of that kind.
		virtual bool DoesNotify( EventType type ) const = 0;
};

} // namespace Rtt

#endif // _Rtt_MPlatformDevice_H__
