// The process-wide registry of the sensor services' observers. Observers register under a
// key ("Accelerometer", "Location", "Orientation", "Gyroscope", "Heading"); the service of a
// key starts when its first observer registers and stops when its last one leaves. The
// registry is the location manager's delegate and passes location and heading callbacks on
// to the observers of "Location" and "Heading".
//
// Observers are shared: a set keeps every observer alive while it is registered, so an
// observer that outlives what it forwards to must stop forwarding itself (the engine view's
// proxy does).
#ifndef _Rtt_LumoraSystemResourceManager_H__
#define _Rtt_LumoraSystemResourceManager_H__

#include "platform/host/Rtt_HostSensors.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Rtt
{

// An observer answers the location-manager callbacks it wants (the others do nothing).
class LumoraSystemResourceObserver : public HostLocationManagerDelegate
{
};

// An observer of "Gyroscope" that reads the samples itself while polling is on.
class LumoraGyroscopeObserver
{
	public:
		virtual ~LumoraGyroscopeObserver() {}
		virtual void StartPolling() = 0;
		virtual void StopPolling() = 0;
};

class LumoraSystemResourceManager : public HostLocationManagerDelegate
{
	public:
		typedef std::shared_ptr< LumoraSystemResourceObserver > Observer;
		typedef std::vector< Observer > ObserverSet;

		// The keys.
		static const char* AccelerometerKey() { return "Accelerometer"; }
		static const char* LocationKey() { return "Location"; }
		static const char* OrientationKey() { return "Orientation"; }
		static const char* GyroscopeKey() { return "Gyroscope"; }
		static const char* HeadingKey() { return "Heading"; }

	public:
		// The single registry, over the machine's sensors.
		static LumoraSystemResourceManager& SharedInstance();
		static const std::vector< std::string >& ValidKeys();
		static bool IsValidKey( const char* key );

		// A registry over other sensors (tests).
		explicit LumoraSystemResourceManager( HostSensors& sensors );
		~LumoraSystemResourceManager() override;

		LumoraSystemResourceManager( const LumoraSystemResourceManager& ) = delete;
		LumoraSystemResourceManager& operator=( const LumoraSystemResourceManager& ) = delete;

	public:
		// False for a key outside the set; for "Gyroscope" whether there is a gyroscope.
		bool ResourceAvailableForKey( const char* key ) const;
		// The key's observers, made empty on first use; null for an invalid key.
		const ObserverSet* ObserversForKey( const char* key );
		bool HasObserversForKey( const char* key ) const;

		// The key's service is started for the first observer, then the observer is added.
		// Nothing happens for an invalid key or a null observer.
		void AddObserver( const Observer& observer, const char* key );
		// The observer is removed, then the key's service is stopped after the last one.
		void RemoveObserver( const Observer& observer, const char* key );
		void RemoveObserversForKey( const char* key );
		void RemoveObservers();

		// Whether the application asked to keep receiving locations in the background.
		void SetBackgroundLocationMode( bool on ) { fBackgroundLocation = on; }

		HostMotionManager& GetMotionManager() { return fSensors.MotionManager(); }
		HostLocationManager& GetLocationManager() { return fSensors.LocationManager(); }
		HostSensors& GetSensors() { return fSensors; }

	public:
		// HostLocationManagerDelegate: passed on to the observers.
		void DidUpdateToLocation( const HostLocation& location, const HostLocation* previous ) override;
		void DidFailWithError( int code, const std::string& message ) override;
		void DidChangeAuthorizationStatus( int status ) override;
		void DidUpdateHeading( const HostHeading& heading ) override;
		bool ShouldDisplayHeadingCalibration() override { return true; }

	private:
		typedef void ( LumoraSystemResourceManager::*KeyOperation )( const Observer& );
		struct KeyOperations
		{
			const char* key;
			KeyOperation add;
			KeyOperation remove;
		};
		static const KeyOperations* OperationsForKey( const char* key );

		// Each runs before the observer is added or after it was removed.
		void AddObserverOrientation( const Observer& observer );
		void RemoveObserverOrientation( const Observer& observer );
		void AddObserverAccelerometer( const Observer& observer ) {}
		void RemoveObserverAccelerometer( const Observer& observer ) {}
		void AddObserverGyroscope( const Observer& observer );
		void RemoveObserverGyroscope( const Observer& observer );
		void AddObserverLocation( const Observer& observer );
		void RemoveObserverLocation( const Observer& observer );
		void AddObserverHeading( const Observer& observer );
		void RemoveObserverHeading( const Observer& observer );

		void RequestAuthorizationLocation();
		// The observers of key at the time of the call: a callback may change the set.
		ObserverSet Snapshot( const char* key ) const;

	private:
		HostSensors& fSensors;
		std::map< std::string, ObserverSet > fObserversByKey;
		bool fBackgroundLocation;
};

} // namespace Rtt

#endif // _Rtt_LumoraSystemResourceManager_H__
