// The device of the Apple platform: names and identifiers, haptic feedback, the event
// sources the engine view observes, sensor rates, location accuracy, the orientation and
// the input devices. The system services are reached through the host's device stand-in.
#ifndef _Rtt_IPhoneDevice_H__
#define _Rtt_IPhoneDevice_H__

#include "Rtt_AppleInputDeviceManager.h"
#include "Runtime/Rtt_MPlatformDevice.h"

#include <string>

struct Rtt_Allocator;

namespace Rtt
{

class HostPlatformDevice;
class LumoraView;
class MPlatform;

class IPhoneDevice : public MPlatformDevice
{
	public:
		// The user default that keeps the generated identifier when the system offers no
		// identifier for the vendor.
		static const char kIdentifierDefaultsKey[];

	public:
		// system: the device services; platform: the user defaults (the "app" preferences).
		IPhoneDevice( Rtt_Allocator* allocator, HostPlatformDevice& system, const MPlatform& platform );
		~IPhoneDevice() override;

		IPhoneDevice( const IPhoneDevice& ) = delete;
		IPhoneDevice& operator=( const IPhoneDevice& ) = delete;

	public:
		// MPlatformDevice
		const char* GetName() const override;
		const char* GetManufacturer() const override;
		const char* GetModel() const override;
		const char* GetUniqueIdentifier( IdentifierType type ) const override;
		EnvironmentType GetEnvironment() const override;
		const char* GetPlatformName() const override;
		const char* GetPlatform() const override;
		const char* GetPlatformVersion() const override;
		const char* GetArchitectureInfo() const override;
		InputDeviceManager& GetInputDeviceManager() override { return fInputDeviceManager; }
		AppleInputDeviceManager& GetAppleInputDeviceManager() { return fInputDeviceManager; }
		void Vibrate( const char* hapticType, const char* hapticStyle ) override;
		void BeginNotification( EventType type ) const override;
		void EndNotification( EventType type ) const override;
		bool DoesNotify( EventType type ) const override;
		bool HasEventSource( EventType type ) const override;
		void SetAccelerometerInterval( U32 frequency ) const override;
		void SetGyroscopeInterval( U32 frequency ) const override;
		bool Activate( FeatureType feature ) const override;
		bool Deactivate( FeatureType feature ) const override;
		void SetLocationAccuracy( float metres ) const override;
		void SetLocationThreshold( float metres ) const override;
		DeviceOrientation::Type GetOrientation() const override;

	public:
		// Keeps the engine value of a system device orientation 1..6 (others leave it) and
		// answers the one kept before.
		DeviceOrientation::Type ReplaceOrientation( int systemOrientation );

		HostPlatformDevice& GetSystem() const { return fSystem; }

		// The engine view whose sensor observers the device registers (not owned; null:
		// sensor events are recorded as switched on but reach no view).
		void SetView( LumoraView* view ) { fView = view; }
		LumoraView* GetView() const { return fView; }

	private:
		// The text the device identifier digests: the vendor identifier, else the stored
		// (or a newly generated and stored) identifier default.
		std::string IdentifierBaseText() const;

	private:
		Rtt_Allocator* fAllocator;
		HostPlatformDevice& fSystem;
		const MPlatform& fPlatform;
		mutable U32 fNotificationMask;
		mutable DeviceOrientation::Type fOrientation;
		AppleInputDeviceManager fInputDeviceManager;
		// The texts answered last, one per question.
		mutable std::string fName;
		mutable std::string fManufacturer;
		mutable std::string fModel;
		mutable std::string fPlatformVersion;
		mutable std::string fArchitecture;
		mutable std::string fIdentifier;
		mutable std::string fGeneratedIdentifier; // kept when the defaults cannot store it
		LumoraView* fView = nullptr;
};

// Conversions between the system's orientation numbers and names and the engine's.
DeviceOrientation::Type ToDeviceOrientation( int systemDeviceOrientation );
DeviceOrientation::Type InterfaceToDeviceOrientation( int interfaceOrientation );
DeviceOrientation::Type InterfaceToDeviceOrientationOrUnknown( int interfaceOrientation );
// Null for a number that names no interface orientation.
const char* InterfaceOrientationName( int interfaceOrientation );
int InterfaceOrientationFromName( const char* name );
int InterfaceOrientationMaskFromName( const char* name );
DeviceOrientation::Type DeviceOrientationFromName( const char* name );

} // namespace Rtt

#endif // _Rtt_IPhoneDevice_H__
