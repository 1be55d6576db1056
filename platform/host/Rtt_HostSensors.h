// The motion and location sensors of this machine as the platform layer reaches them: the
// shared accelerometer with its delegate, the motion manager's gyroscope, the location
// manager (authorisation, accuracy, distance filter, location and heading updates) and the
// device's orientation notifications. They are process-wide, as a device's sensors are.
//
// A desktop has none of these sensors: each is a local stand-in that keeps the settings it
// was given and delivers the samples fed to it (by the input script) exactly as the system
// service would: accelerometer samples only to its delegate, the latest gyroscope sample to
// whoever reads it, locations, errors and headings to the location manager's delegate only
// while the matching updates are on. Which sensors exist and how the user answers the
// location authorisation request are configured once at start-up (HostSensorSettings).
#ifndef _Rtt_HostSensors_H__
#define _Rtt_HostSensors_H__

#include <string>

namespace Rtt
{

// Receives the shared accelerometer's samples: x, y, z in g and the sensor's time stamp in
// seconds.
class HostAccelerometerDelegate
{
	public:
		virtual ~HostAccelerometerDelegate() {}
		virtual void DidAccelerate( double x, double y, double z, double timestamp ) = 0;
};

class HostAccelerometer
{
	public:
		HostAccelerometer();

	public:
		void SetUpdateInterval( double seconds ) { fUpdateInterval = seconds; }
		double GetUpdateInterval() const { return fUpdateInterval; }
		// Not owned; null: samples are dropped.
		void SetDelegate( HostAccelerometerDelegate* delegate ) { fDelegate = delegate; }
		HostAccelerometerDelegate* GetDelegate() const { return fDelegate; }

		// One sample from the sensor.
		void Deliver( double x, double y, double z, double timestamp );

	private:
		double fUpdateInterval;
		HostAccelerometerDelegate* fDelegate;
};

// One gyroscope sample: rotation rate in radians per second, time stamp in seconds.
struct HostGyroData
{
	double x = 0.0, y = 0.0, z = 0.0;
	double timestamp = 0.0;
};

class HostMotionManager
{
	public:
		HostMotionManager();

	public:
		bool IsGyroAvailable() const { return fGyroAvailable; }
		void SetGyroAvailable( bool available ) { fGyroAvailable = available; }
		void SetGyroUpdateInterval( double seconds ) { fGyroUpdateInterval = seconds; }
		double GetGyroUpdateInterval() const { return fGyroUpdateInterval; }

		// Updates sampled on demand: the latest sample is read with GetGyroData.
		void StartGyroUpdates() { fGyroActive = true; }
		void StopGyroUpdates() { fGyroActive = false; }
		bool IsGyroActive() const { return fGyroActive; }

		// The latest sample; a sensor reading taken while updates are off is not kept.
		const HostGyroData& GetGyroData() const { return fGyroData; }
		void Deliver( const HostGyroData& sample );

	private:
		bool fGyroAvailable;
		double fGyroUpdateInterval;
		bool fGyroActive;
		HostGyroData fGyroData;
};

// A position fix; speed and course are negative when unknown.
struct HostLocation
{
	double latitude = 0.0, longitude = 0.0, altitude = 0.0;
	double horizontalAccuracy = 0.0;
	double speed = -1.0, course = -1.0;
	double timestamp = 0.0; // seconds since 1970
};

// Great-circle distance in metres between two fixes (mean earth radius).
double DistanceMetres( const HostLocation& a, const HostLocation& b );

struct HostHeading
{
	double trueHeading = 0.0; // degrees from geographic north
	double magneticHeading = 0.0; // degrees from magnetic north
};

// The location manager's callbacks; every one is optional.
class HostLocationManagerDelegate
{
	public:
		virtual ~HostLocationManagerDelegate() {}
		// previous: the fix delivered before, or null for the first one.
		virtual void DidUpdateToLocation( const HostLocation& location, const HostLocation* previous ) {}
		virtual void DidFailWithError( int code, const std::string& message ) {}
		virtual void DidChangeAuthorizationStatus( int status ) {}
		virtual void DidUpdateHeading( const HostHeading& heading ) {}
		virtual bool ShouldDisplayHeadingCalibration() { return false; }
};

class HostLocationManager
{
	public:
		// Authorisation statuses.
		enum
		{
			kNotDetermined = 0,
			kRestricted = 1,
			kDenied = 2,
			kAuthorizedAlways = 3,
			kAuthorizedWhenInUse = 4
		};

		// The desired accuracy "best", in metres.
		static const double kAccuracyBest;

	public:
		HostLocationManager();

	public:
		// Not owned; null: callbacks are dropped.
		void SetDelegate( HostLocationManagerDelegate* delegate ) { fDelegate = delegate; }
		HostLocationManagerDelegate* GetDelegate() const { return fDelegate; }

		// The error code of a location service the user denied.
		static const int kErrorDenied = 1;

	public:
		int GetAuthorizationStatus() const { return fAuthorizationStatus; }
		// Whether the machine's location services are switched on (the default).
		void SetServicesEnabled( bool enabled ) { fServicesEnabled = enabled; }
		bool ServicesEnabled() const { return fServicesEnabled; }
		// How the user answers the first authorisation request: kAuthorizedWhenInUse (the
		// default), kDenied, or kNotDetermined for a request left unanswered.
		void SetAuthorizationAnswer( int status ) { fAuthorizationAnswer = status; }
		int GetAuthorizationAnswer() const { return fAuthorizationAnswer; }
		// The first request while the status is not determined takes the user's answer and
		// tells the delegate of a change; later requests change nothing.
		void RequestWhenInUseAuthorization();
		// Fixes reach the delegate only with when-in-use or always authorisation.
		bool IsAuthorized() const;
		void SetAllowsBackgroundLocationUpdates( bool allows ) { fAllowsBackground = allows; }
		bool GetAllowsBackgroundLocationUpdates() const { return fAllowsBackground; }

		void SetDesiredAccuracy( double metres ) { fDesiredAccuracy = metres; }
		double GetDesiredAccuracy() const { return fDesiredAccuracy; }
		// Metres a new fix must lie from the last delivered one; 0 or less: every fix.
		void SetDistanceFilter( double metres ) { fDistanceFilter = metres; }
		double GetDistanceFilter() const { return fDistanceFilter; }

		// Starting while the user denied location (or it is restricted) makes the service
		// report the error kErrorDenied with the next pending callbacks.
		void StartUpdatingLocation();
		void StopUpdatingLocation();
		bool IsUpdatingLocation() const { return fUpdatingLocation; }
		// Whether the machine can tell its heading; without, heading updates never start.
		bool HeadingAvailable() const { return fHeadingAvailable; }
		void SetHeadingAvailable( bool available ) { fHeadingAvailable = available; }
		void StartUpdatingHeading() { fUpdatingHeading = fHeadingAvailable; }
		void StopUpdatingHeading() { fUpdatingHeading = false; }
		bool IsUpdatingHeading() const { return fUpdatingHeading; }

		// What the service reports. A fix reaches the delegate while location updates are on
		// and it passes the distance filter; an error while location or heading updates are
		// on; a heading while heading updates are on.
		void DeliverLocation( const HostLocation& location );
		void DeliverError( int code, const std::string& message );
		void DeliverHeading( const HostHeading& heading );

		// The callbacks a service sends on its own after a call returned (a denial), as the
		// system's run loop would: the host calls this once per frame.
		void DeliverPendingCallbacks();

	private:
		HostLocationManagerDelegate* fDelegate;
		int fAuthorizationStatus;
		int fAuthorizationAnswer;
		bool fServicesEnabled = true;
		bool fHeadingAvailable;
		bool fDenialPending;
		bool fAllowsBackground;
		double fDesiredAccuracy;
		double fDistanceFilter;
		bool fUpdatingLocation;
		bool fUpdatingHeading;
		bool fHasLast;
		HostLocation fLast; // the last fix delivered since updates began
};

class HostSensors
{
	public:
		// The machine's sensors.
		static HostSensors& Shared();

	public:
		HostAccelerometer& Accelerometer() { return fAccelerometer; }
		HostMotionManager& MotionManager() { return fMotionManager; }
		HostLocationManager& LocationManager() { return fLocationManager; }

		// Orientation notifications are generated while begun more often than ended.
		void BeginGeneratingOrientationNotifications() { ++fOrientationNotifications; }
		void EndGeneratingOrientationNotifications();
		bool IsGeneratingOrientationNotifications() const { return fOrientationNotifications > 0; }

		// Once per frame: the services' pending callbacks.
		void DeliverPendingCallbacks() { fLocationManager.DeliverPendingCallbacks(); }

		// Every sensor back to its state at start-up (tests).
		void Reset();

	private:
		HostAccelerometer fAccelerometer;
		HostMotionManager fMotionManager;
		HostLocationManager fLocationManager;
		int fOrientationNotifications = 0;
};

} // namespace Rtt

#endif // _Rtt_HostSensors_H__
