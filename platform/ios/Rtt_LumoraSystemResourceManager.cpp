/*
 * Pairs each sensor key with an add and a remove operation and keeps the observers of each key in
 * a map of sets. The operations decide whether to touch the hardware by asking HasObserversForKey,
 * so AddObserver runs its operation before it inserts and RemoveObserver runs its own after it
 * erases. Readings come back from the location manager through the delegate methods, which loop
 * over a copy of the set.
 */
#include "Rtt_LumoraSystemResourceManager.h"

#include <algorithm>
#include <cstring>

namespace Rtt
{

LumoraSystemResourceManager&
LumoraSystemResourceManager::SharedInstance()
{
	// Made on first use (thread-safely), over the sensors made before it, which therefore
	// outlive it.
	static LumoraSystemResourceManager sInstance( HostSensors::Shared() );
	return sInstance;
}

const std::vector< std::string >&
LumoraSystemResourceManager::ValidKeys()
{
	// RemoveObservers walks this list and RemoveObserversForKey skips a key that OperationsForKey
	// lacks, so a new key has to go both here and into that table.
	static const std::vector< std::string > sKeys = {
		AccelerometerKey(), LocationKey(), OrientationKey(), GyroscopeKey(), HeadingKey() };
	return sKeys;
}

bool
LumoraSystemResourceManager::IsValidKey( const char* key )
{
	return nullptr != OperationsForKey( key );
}

// Compares text, not pointers, and case counts: "location" finds nothing. The table is static, so
// the returned pointer stays good. The operations of "Accelerometer" are empty, so registering for
// it only fills its set.
const LumoraSystemResourceManager::KeyOperations*
LumoraSystemResourceManager::OperationsForKey( const char* key )
{
	static const KeyOperations kOperations[] = {
		{ "Orientation", &LumoraSystemResourceManager::AddObserverOrientation, &LumoraSystemResourceManager::RemoveObserverOrientation },
		{ "Accelerometer", &LumoraSystemResourceManager::AddObserverAccelerometer, &LumoraSystemResourceManager::RemoveObserverAccelerometer },
		{ "Gyroscope", &LumoraSystemResourceManager::AddObserverGyroscope, &LumoraSystemResourceManager::RemoveObserverGyroscope },
		{ "Location", &LumoraSystemResourceManager::AddObserverLocation, &LumoraSystemResourceManager::RemoveObserverLocation },
		{ "Heading", &LumoraSystemResourceManager::AddObserverHeading, &LumoraSystemResourceManager::RemoveObserverHeading },
	};
	if ( ! key ) { return nullptr; }
	for ( const KeyOperations& o : kOperations )
	{
		if ( 0 == strcmp( key, o.key ) ) { return &o; }
	}
	return nullptr;
}

LumoraSystemResourceManager::LumoraSystemResourceManager( HostSensors& sensors )
:	fSensors( sensors ),
	fObserversByKey(),
	fBackgroundLocation( false )
{
}

LumoraSystemResourceManager::~LumoraSystemResourceManager()
{
	// The services stop first, while the sensors are still reachable. The delegate is then cleared
	// only if it is still this registry; otherwise the location manager would keep a pointer to a
	// destroyed object, or another delegate would lose its place.
	RemoveObservers();
	if ( this == GetLocationManager().GetDelegate() ) { GetLocationManager().SetDelegate( nullptr ); }
}

bool
LumoraSystemResourceManager::ResourceAvailableForKey( const char* key ) const
{
	if ( ! IsValidKey( key ) ) { return false; }
	if ( 0 == strcmp( key, GyroscopeKey() ) ) { return fSensors.MotionManager().IsGyroAvailable(); }
	return true;
}

const LumoraSystemResourceManager::ObserverSet*
LumoraSystemResourceManager::ObserversForKey( const char* key )
{
	if ( ! IsValidKey( key ) ) { return nullptr; }
	return &fObserversByKey[key];
}

bool
LumoraSystemResourceManager::HasObserversForKey( const char* key ) const
{
	if ( ! key ) { return false; }
	auto it = fObserversByKey.find( key );
	return it != fObserversByKey.end() && ! it->second.empty();
}

void
LumoraSystemResourceManager::AddObserver( const Observer& observer, const char* key )
{
	const KeyOperations* operations = OperationsForKey( key );
	if ( ! operations || ! observer ) { return; }
	( this->*operations->add )( observer );
	// Inserted only now, because the add operation starts the service on finding the set empty.
	// With "Location", observer A finds no one and starts the updates; B then finds A and starts
	// nothing. Adding A twice leaves one entry, so one removal is enough.
	ObserverSet& set = fObserversByKey[key];
	if ( std::find( set.begin(), set.end(), observer ) == set.end() ) { set.push_back( observer ); }
}

void
LumoraSystemResourceManager::RemoveObserver( const Observer& observer, const char* key )
{
	const KeyOperations* operations = OperationsForKey( key );
	if ( ! operations || ! observer ) { return; }
	// Erased before the operation runs: with A and B registered, removing A leaves B and the
	// service goes on, and removing B leaves an empty set, which stops it.
	ObserverSet& set = fObserversByKey[key];
	set.erase( std::remove( set.begin(), set.end(), observer ), set.end() );
	( this->*operations->remove )( observer );
}

void
LumoraSystemResourceManager::RemoveObserversForKey( const char* key )
{
	const KeyOperations* operations = OperationsForKey( key );
	if ( ! operations ) { return; }
	// The swap empties the set before the first remove operation looks at it, and the local copy
	// keeps the observers alive while they are handed over one by one.
	ObserverSet former;
	former.swap( fObserversByKey[key] );
	for ( const Observer& observer : former ) { ( this->*operations->remove )( observer ); }
}

void
LumoraSystemResourceManager::RemoveObservers()
{
	for ( const std::string& key : ValidKeys() ) { RemoveObserversForKey( key.c_str() ); }
}

// ----------------------------------------------------------------------------
// Per-key services
// ----------------------------------------------------------------------------

void
LumoraSystemResourceManager::AddObserverOrientation( const Observer& )
{
	if ( ! HasObserversForKey( OrientationKey() ) ) { fSensors.BeginGeneratingOrientationNotifications(); }
}

void
LumoraSystemResourceManager::RemoveObserverOrientation( const Observer& )
{
	if ( ! HasObserversForKey( OrientationKey() ) ) { fSensors.EndGeneratingOrientationNotifications(); }
}

void
LumoraSystemResourceManager::AddObserverGyroscope( const Observer& observer )
{
	if ( ! ResourceAvailableForKey( GyroscopeKey() ) ) { return; }
	if ( ! HasObserversForKey( GyroscopeKey() ) ) { GetMotionManager().StartGyroUpdates(); }
	// Only an observer that also implements LumoraGyroscopeObserver is polled; the cast gives null
	// for the others. Each such observer is started, not just the first.
	if ( LumoraGyroscopeObserver* gyroscope = dynamic_cast< LumoraGyroscopeObserver* >( observer.get() ) )
	{
		gyroscope->StartPolling();
	}
}

void
LumoraSystemResourceManager::RemoveObserverGyroscope( const Observer& observer )
{
	if ( ! ResourceAvailableForKey( GyroscopeKey() ) ) { return; }
	if ( ! HasObserversForKey( GyroscopeKey() ) ) { GetMotionManager().StopGyroUpdates(); }
	if ( LumoraGyroscopeObserver* gyroscope = dynamic_cast< LumoraGyroscopeObserver* >( observer.get() ) )
	{
		gyroscope->StopPolling();
	}
}

// Runs only for the first location observer, so the background mode must be set before that one
// registers. Permission is asked for only while the status is undetermined.
void
LumoraSystemResourceManager::RequestAuthorizationLocation()
{
	HostLocationManager& manager = GetLocationManager();
	if ( fBackgroundLocation ) { manager.SetAllowsBackgroundLocationUpdates( true ); }
	if ( HostLocationManager::kNotDetermined == manager.GetAuthorizationStatus() ) { manager.RequestWhenInUseAuthorization(); }
}

void
LumoraSystemResourceManager::AddObserverLocation( const Observer& )
{
	if ( HasObserversForKey( LocationKey() ) ) { return; }
	HostLocationManager& manager = GetLocationManager();
	RequestAuthorizationLocation();
	// The delegate is in place before the updates start, so that the first callback has somewhere
	// to go.
	manager.SetDelegate( this );
	manager.SetDesiredAccuracy( HostLocationManager::kAccuracyBest );
	manager.StartUpdatingLocation();
}

void
LumoraSystemResourceManager::RemoveObserverLocation( const Observer& )
{
	if ( ! HasObserversForKey( LocationKey() ) ) { GetLocationManager().StopUpdatingLocation(); }
}

void
LumoraSystemResourceManager::AddObserverHeading( const Observer& )
{
	if ( HasObserversForKey( HeadingKey() ) ) { return; }
	HostLocationManager& manager = GetLocationManager();
	manager.SetDelegate( this );
	if ( manager.HeadingAvailable() ) { manager.StartUpdatingHeading(); }
}

void
LumoraSystemResourceManager::RemoveObserverHeading( const Observer& )
{
	if ( ! HasObserversForKey( HeadingKey() ) && GetLocationManager().HeadingAvailable() )
	{
		GetLocationManager().StopUpdatingHeading();
	}
}

// ----------------------------------------------------------------------------
// Location-manager callbacks
// ----------------------------------------------------------------------------

LumoraSystemResourceManager::ObserverSet
LumoraSystemResourceManager::Snapshot( const char* key ) const
{
	// The copied pointers share ownership, so an observer that is unregistered in mid-loop stays
	// alive and still gets the current callback. Looking up with find leaves the map unchanged for
	// a key without a set.
	auto it = fObserversByKey.find( key );
	return it != fObserversByKey.end() ? it->second : ObserverSet();
}

void
LumoraSystemResourceManager::DidUpdateToLocation( const HostLocation& location, const HostLocation* previous )
{
	for ( const Observer& observer : Snapshot( LocationKey() ) ) { observer->DidUpdateToLocation( location, previous ); }
}

void
LumoraSystemResourceManager::DidFailWithError( int code, const std::string& message )
{
	for ( const Observer& observer : Snapshot( LocationKey() ) ) { observer->DidFailWithError( code, message ); }
}

void
LumoraSystemResourceManager::DidChangeAuthorizationStatus( int status )
{
	for ( const Observer& observer : Snapshot( LocationKey() ) ) { observer->DidChangeAuthorizationStatus( status ); }
}

void
LumoraSystemResourceManager::DidUpdateHeading( const HostHeading& heading )
{
	for ( const Observer& observer : Snapshot( HeadingKey() ) ) { observer->DidUpdateHeading( heading ); }
}

} // namespace Rtt
