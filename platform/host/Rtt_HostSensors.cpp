/*
 * Keeps the settings of each sensor and passes samples on to a delegate or into a stored reading,
 * dropping those nobody is set up to receive. In the location manager an answered request settles
 * the authorization, which then gates every fix. Starting under a denial only marks an error,
 * which DeliverPendingCallbacks sends later, so the delegate is not called from inside the start
 * call. Nothing here is locked, so calls from several threads need ordering by the caller.
 */
#include "Rtt_HostSensors.h"

#include <cmath>

namespace Rtt
{

double
DistanceMetres( const HostLocation& a, const HostLocation& b )
{
	const double kRadius = 6371000.0;
	const double kRadians = M_PI / 180.0;
	double lat1 = a.latitude * kRadians, lat2 = b.latitude * kRadians;
	double dLat = lat2 - lat1;
	double dLon = ( b.longitude - a.longitude ) * kRadians;
	// The haversine formula: one degree of latitude on the same meridian gives about 111195
	// metres. Rounding can lift h just above 1 for opposite points, where asin would give NaN,
	// hence the fmin below.
	double h = std::sin( dLat / 2 ) * std::sin( dLat / 2 )
		+ std::cos( lat1 ) * std::cos( lat2 ) * std::sin( dLon / 2 ) * std::sin( dLon / 2 );
	return 2.0 * kRadius * std::asin( std::sqrt( std::fmin( 1.0, h ) ) );
}

// ----------------------------------------------------------------------------

HostAccelerometer::HostAccelerometer()
:	fUpdateInterval( 0.1 ),
	fDelegate( nullptr )
{
}

void
HostAccelerometer::Deliver( double x, double y, double z, double timestamp )
{
	if ( fDelegate ) { fDelegate->DidAccelerate( x, y, z, timestamp ); }
}

// ----------------------------------------------------------------------------

HostMotionManager::HostMotionManager()
:	fGyroAvailable( true ),
	fGyroUpdateInterval( 0.1 ),
	fGyroActive( false ),
	fGyroData()
{
}

void
HostMotionManager::Deliver( const HostGyroData& sample )
{
	// Stopping updates does not clear the reading, so the last sample taken while active stays
	// readable.
	if ( fGyroActive ) { fGyroData = sample; }
}

// ----------------------------------------------------------------------------

const double HostLocationManager::kAccuracyBest = -1.0;

HostLocationManager::HostLocationManager()
:	fDelegate( nullptr ),
	fAuthorizationStatus( kNotDetermined ),
	fAuthorizationAnswer( kAuthorizedWhenInUse ),
	fHeadingAvailable( true ),
	fDenialPending( false ),
	fAllowsBackground( false ),
	fDesiredAccuracy( kAccuracyBest ),
	fDistanceFilter( 0.0 ),
	fUpdatingLocation( false ),
	fUpdatingHeading( false ),
	fHasLast( false ),
	fLast()
{
}

void
HostLocationManager::RequestWhenInUseAuthorization()
{
	// An unanswered request leaves the status as it is.
	if ( kNotDetermined != fAuthorizationStatus || kNotDetermined == fAuthorizationAnswer ) { return; }
	// The status is stored before the callback, so a delegate that asks for it, or requests again,
	// already meets the new one.
	fAuthorizationStatus = fAuthorizationAnswer;
	if ( fDelegate ) { fDelegate->DidChangeAuthorizationStatus( fAuthorizationStatus ); }
}

bool
HostLocationManager::IsAuthorized() const
{
	return kAuthorizedAlways == fAuthorizationStatus || kAuthorizedWhenInUse == fAuthorizationStatus;
}

void
HostLocationManager::StartUpdatingLocation()
{
	fUpdatingLocation = true;
	if ( kDenied == fAuthorizationStatus || kRestricted == fAuthorizationStatus ) { fDenialPending = true; }
}

void
HostLocationManager::StopUpdatingLocation()
{
	fUpdatingLocation = false;
	// Forgetting the last fix lets the first one after a restart pass whatever its distance, with
	// a null previous.
	fHasLast = false;
	fDenialPending = false;
}

void
HostLocationManager::DeliverPendingCallbacks()
{
	if ( ! fDenialPending ) { return; }
	// Cleared before the callback, so that a delegate which starts updates again from it gets a
	// new error on the next call.
	fDenialPending = false;
	static const std::string kDeniedMessage( "location access denied" );
	DeliverError( kErrorDenied, kDeniedMessage );
}

void
HostLocationManager::DeliverLocation( const HostLocation& location )
{
	if ( ! fUpdatingLocation || ! fDelegate || ! IsAuthorized() ) { return; }
	// Distance is measured from the last delivered fix, not the last one seen. With a filter of
	// 10, fixes 4, 8 and 12 metres away from it are dropped, dropped and delivered.
	if ( fHasLast && fDistanceFilter > 0.0 && DistanceMetres( fLast, location ) < fDistanceFilter ) { return; }
	// The state is updated before the callback, so a delegate that stops updates inside it is not
	// undone afterwards. The previous pointer refers to this local copy and is valid only during
	// the call.
	HostLocation previous = fLast;
	bool hadPrevious = fHasLast;
	fLast = location;
	fHasLast = true;
	fDelegate->DidUpdateToLocation( location, hadPrevious ? &previous : nullptr );
}

void
HostLocationManager::DeliverError( int code, const std::string& message )
{
	if ( ( fUpdatingLocation || fUpdatingHeading ) && fDelegate ) { fDelegate->DidFailWithError( code, message ); }
}

void
HostLocationManager::DeliverHeading( const HostHeading& heading )
{
	if ( fUpdatingHeading && fDelegate ) { fDelegate->DidUpdateHeading( heading ); }
}

// ----------------------------------------------------------------------------

HostSensors&
HostSensors::Shared()
{
	static HostSensors sSensors;
	return sSensors;
}

void
HostSensors::EndGeneratingOrientationNotifications()
{
	// A surplus end is ignored, so the next begin still switches notifications on.
	if ( fOrientationNotifications > 0 ) { --fOrientationNotifications; }
}

void
HostSensors::Reset()
{
	// Assigning fresh objects also drops the delegates and any applied HostSensorSettings values,
	// which must be set again.
	fAccelerometer = HostAccelerometer();
	fMotionManager = HostMotionManager();
	fLocationManager = HostLocationManager();
	fOrientationNotifications = 0;
}

} // namespace Rtt
