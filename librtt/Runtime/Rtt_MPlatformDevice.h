// The device side of the platform: the device's names and identifiers, vibration, which
// event sources are switched on, sensor rates, location accuracy, the current orientation
// and the input devices.
#ifndef _Rtt_MPlatformDevice_H__
#define _Rtt_MPlatformDevice_H__

#include "Core/Rtt_Types.h"
#include "Events/Rtt_DeviceOrientation.h"

namespace Rtt
{

class InputDeviceManager;

class MPlatformDevice
{
	public:
		// Event sources; the values are fixed (the system library's event-source names map
		// onto them, and they are the bits of the switched-on mask).
		enum EventType
		{
			kUnknownEvent = -1, // none
			kOrientationEvent = 0,
			kAccelerometerEvent = 1,
			kGyroscopeEvent = 2,
			kLocationEvent = 3,
			kHeadingEvent = 4,
			kMultitouchEvent = 5,
			kCollisionEvent = 6,
			kPreCollisionEvent = 7,
			kPostCollisionEvent = 8,
			kParticleCollisionEvent = 9,
			kKeyEvent = 12,
			kInputDeviceStatusEvent = 13,
			kMouseEvent = 14,

			kNumTypes = 15
		};

		// The identifiers GetUniqueIdentifier answers (the system.getInfo keys that ask them).
		enum IdentifierType
		{
			kDeviceIdentifier = 0, // "deviceID"
			kHardwareIdentifier = 1, // "hardwareId"
			kOSIdentifier = 2, // "osId"
			kMacIdentifier = 3, // "macId"
			kUdidIdentifier = 4, // "udid"
			kIOSAdvertisingIdentifier = 5, // "iosAdvertisingIdentifier"
			kIOSIdentifierForVendor = 7 // "iosIdentifierForVendor"
		};

		enum EnvironmentType
		{
			kSimulatorEnvironment = 0,
			kDeviceEnvironment = 1,
			kBrowserEnvironment = 2
		};

		// Features of Activate and Deactivate.
		enum FeatureType
		{
			kUnknownFeature = -1,
			kControllerUserInteraction = 0
		};

	public:
		virtual ~MPlatformDevice() {}

	public:
		// Texts stay valid until the device answers the same question again.
		virtual const char* GetName() const = 0;
		virtual const char* GetManufacturer() const = 0;
		virtual const char* GetModel() const = 0;
		// Null when the device has no such identifier.
		virtual const char* GetUniqueIdentifier( IdentifierType type ) const = 0;
		virtual EnvironmentType GetEnvironment() const = 0;
		virtual const char* GetPlatformName() const = 0;
		virtual const char* GetPlatform() const = 0;
		virtual const char* GetPlatformVersion() const = 0;
		virtual const char* GetArchitectureInfo() const = 0;

		virtual InputDeviceManager& GetInputDeviceManager() = 0;

		// Haptic feedback of a type ("impact", "selection", "notification") and style, or
		// the plain vibration when type is null.
		virtual void Vibrate( const char* hapticType, const char* hapticStyle ) = 0;
		void VibrateDefault() { Vibrate( nullptr, nullptr ); }

		// Switches an event source on or off.
		virtual void BeginNotification( EventType type ) const = 0;
		virtual void EndNotification( EventType type ) const = 0;
		// Whether the event source is switched on.
		virtual bool DoesNotify( EventType type ) const = 0;
		// Whether the device has the event source at all.
		virtual bool HasEventSource( EventType type ) const = 0;

		// Sensor rates in samples a second.
		virtual void SetAccelerometerInterval( U32 frequency ) const = 0;
		virtual void SetGyroscopeInterval( U32 frequency ) const = 0;

		// Answer false for a feature the device does not handle itself.
		virtual bool Activate( FeatureType feature ) const = 0;
		virtual bool Deactivate( FeatureType feature ) const = 0;

		// Location updates: the accuracy wanted and the distance between updates, in metres.
		virtual void SetLocationAccuracy( float metres ) const = 0;
		virtual void SetLocationThreshold( float metres ) const = 0;

		virtual DeviceOrientation::Type GetOrientation() const = 0;
};

} // namespace Rtt

#endif // _Rtt_MPlatformDevice_H__
