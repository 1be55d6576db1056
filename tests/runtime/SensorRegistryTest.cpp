// The sensor services' registry over stand-in sensors: services start with the first
// observer of their key and stop after the last, callbacks reach the observers of their
// key, what the location services deliver follows the user's answer and whether there is a
// heading; and the shake rule shared by the accelerometer and controller motion.
#include "platform/host/Rtt_HostSensors.h"
#include "platform/ios/Rtt_LumoraSystemResourceManager.h"
#include "platform/ios/Rtt_ShakeDetector.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Rtt;

namespace
{

// Records the callbacks it gets; may run an action inside a location callback.
class RecordingObserver : public LumoraSystemResourceObserver, public LumoraGyroscopeObserver
{
	public:
		void StartPolling() override { log.push_back( "start" ); }
		void StopPolling() override { log.push_back( "stop" ); }
		void DidUpdateToLocation( const HostLocation& location, const HostLocation* previous ) override
		{
			// The latitude is cut to a whole number, and the suffix tells whether a previous
			// location came with the call: 10 without one gives "location 10 first".
			log.push_back( "location " + std::to_string( (int)location.latitude ) + ( previous ? " after" : " first" ) );
			// The entry is logged before the action runs, so an observer that removes itself here
			// still shows the callback that made it leave. The test guards against an empty
			// function, which would throw when called.
			if ( onLocation ) { onLocation(); }
		}
		void DidFailWithError( int code, const std::string& message ) override { log.push_back( "error " + std::to_string( code ) + " " + message ); }
		void DidChangeAuthorizationStatus( int status ) override { log.push_back( "authorization " + std::to_string( status ) ); }
		void DidUpdateHeading( const HostHeading& heading ) override { log.push_back( "heading " + std::to_string( (int)heading.trueHeading ) ); }

		std::vector< std::string > log;
		std::function< void() > onLocation;
};

// Answers none of the callbacks.
class PlainObserver : public LumoraSystemResourceObserver
{
};

// Members are constructed in the order they are declared, so the sensors must stay above the
// registry that is constructed from them.
class SensorRegistry : public ::testing::Test
{
	protected:
		SensorRegistry() : registry( sensors ) {}

		HostSensors sensors;
		LumoraSystemResourceManager registry;
};

// Walks each key through the same life: no observer, one, two, one, none. The probe beside each
// key asks the sensor itself, so the registry's own bookkeeping is not taken as proof that a
// service runs.
TEST_F( SensorRegistry, EachServiceRunsExactlyWhileItsKeyHasObservers )
{
	struct Case { const char* key; std::function< bool() > running; };
	// A local reference lets the probes capture the sensors by name without capturing the whole
	// fixture.
	HostSensors& s = sensors;
	const Case cases[] = {
		{ "Orientation", [&s]() { return s.IsGeneratingOrientationNotifications(); } },
		{ "Gyroscope", [&s]() { return s.MotionManager().IsGyroActive(); } },
		{ "Location", [&s]() { return s.LocationManager().IsUpdatingLocation(); } },
		{ "Heading", [&s]() { return s.LocationManager().IsUpdatingHeading(); } },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.key );
		auto first = std::make_shared< RecordingObserver >();
		auto second = std::make_shared< PlainObserver >();
		EXPECT_FALSE( c.running() );
		registry.AddObserver( first, c.key );
		EXPECT_TRUE( c.running() );
		EXPECT_TRUE( registry.HasObserversForKey( c.key ) );
		registry.AddObserver( second, c.key );
		// The size stays 2 after this repeated call, and a single removal of the second observer
		// is later enough to stop the service.
		registry.AddObserver( second, c.key ); // a set: once only
		ASSERT_NE( nullptr, registry.ObserversForKey( c.key ) );
		EXPECT_EQ( 2u, registry.ObserversForKey( c.key )->size() );
		// The first observer leaves before the second, so the service must depend on whether the
		// set is empty and not on who started it.
		registry.RemoveObserver( first, c.key );
		EXPECT_TRUE( c.running() ) << "one observer is left";
		registry.RemoveObserver( second, c.key );
		EXPECT_FALSE( c.running() );
		EXPECT_FALSE( registry.HasObserversForKey( c.key ) );
	}
	// Nesting of orientation notifications: one begin per first observer, one end per last.
	auto o = std::make_shared< PlainObserver >();
	// This goes through removal by key instead of by observer, and it must end the notifications
	// just as well.
	registry.AddObserver( o, "Orientation" );
	registry.RemoveObserversForKey( "Orientation" );
	EXPECT_FALSE( sensors.IsGeneratingOrientationNotifications() );
}

// Starting the location service sets its accuracy and background permission. The test changes a
// setting between two registrations to detect whether the second one starts the service again.
TEST_F( SensorRegistry, ASecondObserverDoesNotRestartTheLocationService )
{
	auto first = std::make_shared< RecordingObserver >();
	auto second = std::make_shared< RecordingObserver >();
	registry.AddObserver( first, "Location" );
	HostLocationManager& manager = sensors.LocationManager();
	EXPECT_EQ( HostLocationManager::kAccuracyBest, manager.GetDesiredAccuracy() );
	EXPECT_EQ( HostLocationManager::kAuthorizedWhenInUse, manager.GetAuthorizationStatus() );
	EXPECT_FALSE( manager.GetAllowsBackgroundLocationUpdates() );
	// 100 differs from the best accuracy set at the start, so a second start would show by putting
	// the old value back.
	manager.SetDesiredAccuracy( 100.0 );
	registry.AddObserver( second, "Location" );
	EXPECT_EQ( 100.0, manager.GetDesiredAccuracy() ) << "the second registration set nothing";

	// With the background mode, the service is allowed to go on in the background.
	registry.RemoveObservers();
	// The mode is set while no observer is registered, and the next start of the service picks it
	// up.
	registry.SetBackgroundLocationMode( true );
	registry.AddObserver( first, "Location" );
	EXPECT_TRUE( manager.GetAllowsBackgroundLocationUpdates() );
}

// Polling callbacks are tied to the gyroscope being there: an observer gets one start on joining
// and one stop on leaving, or neither when the device has no gyroscope.
TEST_F( SensorRegistry, GyroscopeObserversPollOnlyWhenThereIsAGyroscope )
{
	auto observer = std::make_shared< RecordingObserver >();
	registry.AddObserver( observer, "Gyroscope" );
	registry.RemoveObserver( observer, "Gyroscope" );
	EXPECT_EQ( ( std::vector< std::string >{ "start", "stop" } ), observer->log );

	// The log is emptied so that the next check sees only what happens without a gyroscope.
	observer->log.clear();
	sensors.MotionManager().SetGyroAvailable( false );
	EXPECT_FALSE( registry.ResourceAvailableForKey( "Gyroscope" ) );
	registry.AddObserver( observer, "Gyroscope" );
	EXPECT_FALSE( sensors.MotionManager().IsGyroActive() );
	// Removal must stay silent too: a stop without an earlier start would leave the observer with
	// an unmatched pair.
	registry.RemoveObserver( observer, "Gyroscope" );
	EXPECT_TRUE( observer->log.empty() ) << "no polling without a gyroscope";

	// Removing every observer of a key stops each one's polling.
	sensors.MotionManager().SetGyroAvailable( true );
	auto other = std::make_shared< RecordingObserver >();
	// The same observer joins again after the gyroscope returns, which shows that the earlier
	// registration without one left nothing behind.
	registry.AddObserver( observer, "Gyroscope" );
	registry.AddObserver( other, "Gyroscope" );
	registry.RemoveObserversForKey( "Gyroscope" );
	EXPECT_EQ( ( std::vector< std::string >{ "start", "stop" } ), observer->log );
	EXPECT_EQ( ( std::vector< std::string >{ "start", "stop" } ), other->log );
	EXPECT_FALSE( sensors.MotionManager().IsGyroActive() );
}

// A key that is not valid is ignored by every registry call made here, and a null key is treated
// the same way. Keys compare with case, so "gyroscope" is not "Gyroscope".
TEST_F( SensorRegistry, InvalidKeysMakeNoSetAndStartNothing )
{
	auto observer = std::make_shared< RecordingObserver >();
	const char* keys[] = { "Compass", "", "gyroscope", nullptr };
	for ( const char* key : keys )
	{
		EXPECT_FALSE( registry.ResourceAvailableForKey( key ) );
		// A null set, not an empty one, is the answer for an invalid key, so callers must check
		// the pointer before they use it.
		EXPECT_EQ( nullptr, registry.ObserversForKey( key ) );
		registry.AddObserver( observer, key );
		EXPECT_FALSE( registry.HasObserversForKey( key ) );
		registry.RemoveObserver( observer, key );
		registry.RemoveObserversForKey( key );
	}
	EXPECT_TRUE( observer->log.empty() );
	for ( const std::string& key : LumoraSystemResourceManager::ValidKeys() )
	{
		EXPECT_TRUE( registry.ResourceAvailableForKey( key.c_str() ) ) << key;
	}
	// The key is valid here, so only the null observer can be the reason that the service stays
	// off.
	registry.AddObserver( nullptr, "Location" );
	EXPECT_FALSE( sensors.LocationManager().IsUpdatingLocation() ) << "a null observer registers nothing";
}

// Four observers share two keys. Locations and errors go to the "Location" observers, headings to
// the "Heading" observer, and the observer that overrides nothing takes the callbacks without
// effect.
TEST_F( SensorRegistry, LocationCallbacksReachTheObserversOfTheirKey )
{
	auto location = std::make_shared< RecordingObserver >();
	auto heading = std::make_shared< RecordingObserver >();
	auto leaving = std::make_shared< RecordingObserver >();
	auto silent = std::make_shared< PlainObserver >();
	registry.AddObserver( leaving, "Location" );
	registry.AddObserver( location, "Location" );
	registry.AddObserver( silent, "Location" );
	registry.AddObserver( heading, "Heading" );
	// An observer that leaves inside a callback does not keep the others from it.
	leaving->onLocation = [this, &leaving]() { registry.RemoveObserver( leaving, "Location" ); };

	HostLocationManager& manager = sensors.LocationManager();
	HostLocation fix;
	fix.latitude = 10;
	// No location came before this one, so it is logged as "first"; the fix at 20 has the 10
	// before it and is logged as "after".
	manager.DeliverLocation( fix );
	fix.latitude = 20;
	manager.DeliverLocation( fix );
	manager.DeliverError( 2, "network" );
	HostHeading h;
	h.trueHeading = 90;
	manager.DeliverHeading( h );

	// The leaving observer has only the first fix, because it was gone before the second was
	// delivered.
	EXPECT_EQ( ( std::vector< std::string >{ "location 10 first" } ), leaving->log );
	EXPECT_EQ( ( std::vector< std::string >{ "location 10 first", "location 20 after", "error 2 network" } ), location->log );
	EXPECT_EQ( ( std::vector< std::string >{ "heading 90" } ), heading->log );
	EXPECT_TRUE( registry.ShouldDisplayHeadingCalibration() );

	// Once the keys have no observers the services deliver nothing.
	registry.RemoveObservers();
	location->log.clear();
	heading->log.clear();
	// The deliveries are made directly on the manager, so the empty logs show that a stopped
	// service drops them.
	manager.DeliverLocation( fix );
	manager.DeliverHeading( h );
	EXPECT_TRUE( location->log.empty() );
	EXPECT_TRUE( heading->log.empty() );
}

// Each row sets the user's answer and whether headings exist, then makes the same deliveries.
// Headings do not depend on the answer: the denied and unanswered rows still expect "heading 90".
TEST_F( SensorRegistry, TheUsersAnswerAndTheHeadingDecideWhatTheLocationServicesDeliver )
{
	struct Case
	{
		const char* name;
		// What the simulated user replies when the location service asks; kNotDetermined stands
		// for a user who gives no reply.
		int answer;
		bool heading;
		bool leaveBeforeCallbacks; // the location observer leaves in the frame it came
		int status;
		// The complete logs expected from the two observers. No row lists an "authorization"
		// entry, so such a callback would fail the comparison.
		std::vector< std::string > location, headings;
	};
	const Case cases[] = {
		{ "granted", HostLocationManager::kAuthorizedWhenInUse, true, false, HostLocationManager::kAuthorizedWhenInUse,
			{ "location 10 first" }, { "heading 90" } },
		{ "denied", HostLocationManager::kDenied, true, false, HostLocationManager::kDenied,
			{ "error 1 location access denied" }, { "heading 90" } },
		{ "denied, gone before the callbacks", HostLocationManager::kDenied, true, true, HostLocationManager::kDenied, {},
			{ "heading 90" } },
		{ "never answered", HostLocationManager::kNotDetermined, true, false, HostLocationManager::kNotDetermined, {},
			{ "heading 90" } },
		{ "no heading", HostLocationManager::kAuthorizedWhenInUse, false, false, HostLocationManager::kAuthorizedWhenInUse,
			{ "location 10 first" }, {} },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		// Each row gets its own sensors and registry, because the authorization status would
		// otherwise carry over to the next row.
		HostSensors machine;
		LumoraSystemResourceManager services( machine );
		HostLocationManager& manager = machine.LocationManager();
		// The answer and the heading availability have to be in place before the observers are
		// added, since adding them starts the services.
		manager.SetAuthorizationAnswer( c.answer );
		manager.SetHeadingAvailable( c.heading );
		auto location = std::make_shared< RecordingObserver >();
		auto heading = std::make_shared< RecordingObserver >();
		services.AddObserver( location, "Location" );
		services.AddObserver( heading, "Heading" );
		EXPECT_EQ( c.heading, manager.IsUpdatingHeading() );
		// The denial waits until pending callbacks are delivered, so an observer that leaves now
		// never hears of it.
		if ( c.leaveBeforeCallbacks ) { services.RemoveObserver( location, "Location" ); }
		machine.DeliverPendingCallbacks();
		machine.DeliverPendingCallbacks(); // a denial is reported once per start
		HostLocation fix;
		fix.latitude = 10;
		manager.DeliverLocation( fix );
		HostHeading h;
		h.trueHeading = 90;
		manager.DeliverHeading( h );
		EXPECT_EQ( c.status, manager.GetAuthorizationStatus() );
		EXPECT_EQ( c.location, location->log );
		EXPECT_EQ( c.headings, heading->log );
	}
}

// A jolt counts when the sum of the squared axes reaches 4, that is 2 g, and more than half a
// second has passed since the last accepted shake.
TEST( ShakeDetector, AJoltOfTwoGShakesOncePerHalfSecond )
{
	struct Sample { double x, y, z, t; bool shake; };
	// The limit is on the squared sum: 1.9 gives 3.61 and fails, while 1.5 on two axes gives 4.5
	// and passes. Rejected jolts do not restart the wait: the shake at 0.61 is only 0.01 s after
	// the rejected one at 0.6, but 0.51 s after the accepted one at 0.1.
	const Sample samples[] = {
		{ 0.0, 0.0, 1.9, 0.0, false }, // below 2 g
		{ 2.0, 0.0, 0.0, 0.1, true }, // exactly 2 g; the first shake needs no wait, even at time 0.1
		{ 0.0, 3.0, 0.0, 0.3, false }, // within half a second
		{ 0.0, 0.0, -2.5, 0.6, false }, // exactly half a second later: not more than 0.5 s
		{ 1.5, 1.5, 0.0, 0.61, true }, // 4.5 g squared, more than 0.5 s after
		{ 0.1, 0.1, 0.1, 5.0, false }, // quiet
		{ -3.0, 0.0, 0.0, 5.0, true },
	};
	// One detector serves all samples, as the time of the last shake carries from row to row; the
	// rows must stay in time order.
	ShakeDetector detector;
	for ( const Sample& s : samples )
	{
		EXPECT_EQ( s.shake, detector.IsShake( s.x, s.y, s.z, s.t ) ) << "at " << s.t;
	}
}

} // namespace
