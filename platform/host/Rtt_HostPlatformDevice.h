// The device services of this machine as the platform layer's device reaches them: the
// machine's names and system version, identifiers, haptic feedback, the motion and
// location services and the engine view's observers, multiple touch and orientation.
//
// A desktop has no motion sensors, haptics or location hardware: those services are local
// simulations that record what they were asked (the haptics fired, the observers
// registered) so that runs and tests can see it. The sensor settings (update intervals,
// location accuracy and distance filter) are those of the machine's sensor stand-ins,
// which the input script feeds with samples.
#ifndef _Rtt_HostPlatformDevice_H__
#define _Rtt_HostPlatformDevice_H__

#include "Rtt_HostSensors.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Rtt
{

class HostPlatformDevice
{
	public:
		// One haptic output: the generator ("impact", "selection", "notification", or
		// "sound" for a system sound) and its style, kind or sound number.
		struct Haptic
		{
			std::string generator;
			int value;
		};

		// System sound number of the plain vibration.
		enum { kVibrateSystemSound = 4095 };

		// The location accuracy levels, in metres; "best" is -1.
		static const double kLocationAccuracyBest;

	public:
		HostPlatformDevice();

	public:
		// --- The machine ---
		// The host name.
		std::string GetName() const;
		// The machine's vendor and product as its firmware reports them; "Unknown" and the
		// kernel's name when it reports none.
		std::string GetManufacturer() const;
		std::string GetModel() const;
		// The kernel's release and machine name.
		std::string GetSystemVersion() const;
		std::string GetMachine() const;

		// The identifier-for-vendor text; empty: this machine has none (the default).
		const std::string& GetIdentifierForVendor() const { return fIdentifierForVendor; }
		void SetIdentifierForVendor( const std::string& text ) { fIdentifierForVendor = text; }
		// A new random UUID in its upper-case text form.
		static std::string NewUUIDString();
		// The UUID a device identifier is generated from when none is kept: random, or, once
		// a seed is set (runs that must be reproducible: headless ones), the UUID of the
		// seed's digest, so that a fresh run of the same game in the same sandbox answers
		// the same identifier.
		static void SetIdentifierSeed( const std::string& seed );
		static std::string NewIdentifierUUID();
		// The version-4 UUID text of 16 bytes (their version and variant bits set).
		static std::string UUIDStringForBytes( const unsigned char bytes[16] );

		// --- Haptics (recorded) ---
		// Whether the impact styles of the newer systems (soft, rigid) are available.
		bool HasExtendedImpactStyles() const { return fExtendedImpactStyles; }
		void SetHasExtendedImpactStyles( bool has ) { fExtendedImpactStyles = has; }
		void FireImpact( int style ) { fHaptics.push_back( Haptic{ "impact", style } ); }
		void FireSelection() { fHaptics.push_back( Haptic{ "selection", 0 } ); }
		void FireNotification( int kind ) { fHaptics.push_back( Haptic{ "notification", kind } ); }
		void PlaySystemSound( int sound ) { fHaptics.push_back( Haptic{ "sound", sound } ); }
		const std::vector< Haptic >& GetHaptics() const { return fHaptics; }

		// --- Motion (the machine's sensors, Rtt_HostSensors.h) ---
		void SetAccelerometerUpdateInterval( double seconds ) { HostSensors::Shared().Accelerometer().SetUpdateInterval( seconds ); }
		double GetAccelerometerUpdateInterval() const { return HostSensors::Shared().Accelerometer().GetUpdateInterval(); }
		// Whether the device made the application the accelerometer's delegate.
		void SetAccelerometerDelegateActive( bool active ) { fAccelerometerActive = active; }
		bool IsAccelerometerDelegateActive() const { return fAccelerometerActive; }
		bool HasGyroscope() const { return HostSensors::Shared().MotionManager().IsGyroAvailable(); }
		void SetHasGyroscope( bool has ) { HostSensors::Shared().MotionManager().SetGyroAvailable( has ); }
		void SetGyroscopeUpdateInterval( double seconds ) { HostSensors::Shared().MotionManager().SetGyroUpdateInterval( seconds ); }
		double GetGyroscopeUpdateInterval() const { return HostSensors::Shared().MotionManager().GetGyroUpdateInterval(); }

		// --- Location (the machine's location manager) ---
		void SetDesiredAccuracy( double metres ) { HostSensors::Shared().LocationManager().SetDesiredAccuracy( metres ); }
		double GetDesiredAccuracy() const { return HostSensors::Shared().LocationManager().GetDesiredAccuracy(); }
		void SetDistanceFilter( double metres ) { HostSensors::Shared().LocationManager().SetDistanceFilter( metres ); }
		double GetDistanceFilter() const { return HostSensors::Shared().LocationManager().GetDistanceFilter(); }

		// --- The engine view ---
		// The keys under which the device registered the view's observers with the system
		// resource registry ("Orientation", "Gyroscope", ...).
		void AddObserver( const char* key ) { fObservers.insert( key ); }
		void RemoveObserver( const char* key ) { fObservers.erase( key ); }
		bool HasObserver( const char* key ) const { return fObservers.count( key ) > 0; }
		void SetMultipleTouchEnabled( bool enabled ) { fMultipleTouch = enabled; }
		bool IsMultipleTouchEnabled() const { return fMultipleTouch; }
		// Whether hardware key events reach the view (a desktop has a keyboard).
		bool HasHardwareKeyEvents() const { return true; }

		// The system's device orientation (1..6; 0 unknown: a desktop has no sensor to tell,
		// unless the input layer reports one).
		int GetDeviceOrientation() const { return fDeviceOrientation; }
		void SetDeviceOrientation( int orientation ) { fDeviceOrientation = orientation; }
		// The view's interface orientation (1 portrait, 3 landscape right, ...): the
		// window's, through the source the platform sets; portrait without one.
		int GetInterfaceOrientation() const { return fInterfaceOrientation ? fInterfaceOrientation() : 1; }
		void SetInterfaceOrientationSource( const std::function< int() >& source ) { fInterfaceOrientation = source; }

	private:
		std::string fIdentifierForVendor;
		bool fExtendedImpactStyles;
		std::vector< Haptic > fHaptics;
		bool fAccelerometerActive;
		std::set< std::string > fObservers;
		bool fMultipleTouch;
		int fDeviceOrientation;
		std::function< int() > fInterfaceOrientation;
};

} // namespace Rtt

#endif // _Rtt_HostPlatformDevice_H__
