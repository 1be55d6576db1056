// The system library over the platform's device in a running game: input devices, event
// sources switched by listeners and features, sensor rates, haptics, location accuracy, the
// tap delay, orientation, identifiers and notifications; and the device's own conversions.
#include "GameTestSupport.h"

#include "Input/Rtt_GameInputDevice.h"
#include "Input/Rtt_InputDeviceManager.h"
#include "platform/host/Rtt_HostPlatform.h"
#include "platform/ios/Rtt_AppleInputDevice.h"
#include "platform/ios/Rtt_IPhoneDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>
#include <nettle/md5.h>

using namespace Rtt;
using namespace RuntimeTest;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace
{

// Starts a game with nothing in its main file, so what happens in a test comes from the Lua it
// runs. Tests then look at the result from two sides: Device() for what the library's device
// believes is switched on, and Services() for the simulated hardware behind it, whose state can
// also be set.
class SystemDevice : public GameFixture
{
	protected:
		// An empty game, loaded and started.
		void Start()
		{
			BundleFiles files;
			files.sources["main.lu"] = "";
			MakeGame( files );
			LoadAndStart();
		}

		IPhoneDevice& Device() { return fPlatform->GetIPhoneDevice(); }
		HostPlatformDevice& Services() { return fPlatform->GetHostDevice(); }
};

// Devices keep their place in the list as others join, and the number in a descriptor counts
// within its kind: the third device is "Gamepad 2" because a keyboard came between the two
// gamepads.
TEST_F( SystemDevice, InputDevicesAreListedInTheOrderTheyCame )
{
	Start();
	EXPECT_EQ( "0", Eval( "#system.getInputDevices()" ) );

	// The platform's manager makes a device of the driver set just before.
	AppleInputDeviceManager& manager = Device().GetAppleInputDeviceManager();
	manager.SetPendingDriverKind( AppleInputDevice::kMFiDriver );
	manager.Add( DeviceKindInfo::kGamepad );
	manager.SetPendingDriverKind( AppleInputDevice::kHIDDriver );
	manager.Add( DeviceKindInfo::kKeyboard );
	// The list is kept in a global before the third device joins. It must still hold 2 entries
	// afterwards, as each call answers a new table.
	Run( "first = system.getInputDevices()" );
	manager.SetPendingDriverKind( AppleInputDevice::kMFiDriver );
	// Add answers the new device, so the axis belongs to the second gamepad and is described as
	// "Gamepad 2: Axis 1".
	manager.Add( DeviceKindInfo::kGamepad )->AddAxis();

	struct Case { const char* expression; const char* expected; };
	// The device objects, unlike the tables that hold them, are the same from call to call: the
	// first entry of the old list is raw-equal to the first entry of a new one.
	const Case cases[] = {
		{ "#first", "2" },
		{ "#system.getInputDevices()", "3" },
		{ "system.getInputDevices()[1].descriptor", "Gamepad 1" },
		{ "system.getInputDevices()[2].descriptor", "Keyboard 1" },
		{ "system.getInputDevices()[3].descriptor", "Gamepad 2" },
		{ "system.getInputDevices()[3].type", "gamepad" },
		{ "system.getInputDevices()[3]:getAxes()[1].descriptor", "Gamepad 2: Axis 1" },
		{ "system.getInputDevices()[1].isConnected", "true" },
		{ "system.getInputDevices()[2].driver", "HID" },
		{ "rawequal( first[1], system.getInputDevices()[1] )", "true" },
		{ "system.getInputDevices() == system.getInputDevices()", "false" }, // a new table each time
	};
	for ( const Case& c : cases ) { EXPECT_EQ( c.expected, Eval( c.expression ) ) << c.expression; }
}

// Each row switches a source on and off from Lua and checks two things at each step: the device's
// own record of the event type, and the state of the service behind it.
TEST_F( SystemDevice, ListenersAndFeaturesSwitchTheDevicesSources )
{
	Start();
	struct Case { const char* on; const char* off; MPlatformDevice::EventType type; std::function< bool() > switched; };
	HostPlatformDevice& s = Services();
	// Key events have no service to look at, so their probe is constantly true and the check after
	// switching off leaves them out.
	const Case cases[] = {
		{ "Runtime:addEventListener( 'accelerometer', f )", "Runtime:removeEventListener( 'accelerometer', f )",
			MPlatformDevice::kAccelerometerEvent, [&s]() { return s.IsAccelerometerDelegateActive(); } },
		{ "Runtime:addEventListener( 'orientation', f )", "Runtime:removeEventListener( 'orientation', f )",
			MPlatformDevice::kOrientationEvent, [&s]() { return s.HasObserver( "Orientation" ); } },
		{ "Runtime:addEventListener( 'gyroscope', f )", "Runtime:removeEventListener( 'gyroscope', f )",
			MPlatformDevice::kGyroscopeEvent, [&s]() { return s.HasObserver( "Gyroscope" ); } },
		{ "Runtime:addEventListener( 'location', f )", "Runtime:removeEventListener( 'location', f )",
			MPlatformDevice::kLocationEvent, [&s]() { return s.HasObserver( "Location" ); } },
		{ "Runtime:addEventListener( 'heading', f )", "Runtime:removeEventListener( 'heading', f )",
			MPlatformDevice::kHeadingEvent, [&s]() { return s.HasObserver( "Heading" ); } },
		{ "system.activate( 'multitouch' )", "system.deactivate( 'multitouch' )",
			MPlatformDevice::kMultitouchEvent, [&s]() { return s.IsMultipleTouchEnabled(); } },
		{ "system.beginListener( 'x', 'key' )", "system.endListener( 'x', 'key' )", // the last argument names it
			MPlatformDevice::kKeyEvent, [&s]() { return true; } },
	};
	// The listener is a global because removal has to name the same function value that was added;
	// a second function literal would be a different value.
	Run( "f = function() end" );
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.on );
		// Each source must start off. As the rows share one device, this also catches a row that
		// switched on a source belonging to a later one.
		EXPECT_FALSE( Device().DoesNotify( c.type ) );
		Run( c.on );
		EXPECT_TRUE( Device().DoesNotify( c.type ) );
		EXPECT_TRUE( c.switched() );
		Run( c.off );
		EXPECT_FALSE( Device().DoesNotify( c.type ) );
		EXPECT_TRUE( c.type == MPlatformDevice::kKeyEvent || ! c.switched() );
	}

	// Unknown names and collision events leave the device alone.
	Run( "system.beginListener( 'bogus' ); system.beginListener( 'collision' ); system.activate( 5 )" );
	// The range runs from the unknown event, -1, to 15, just past the known types, so a stray name
	// that set some other source would be noticed.
	for ( int type = -1; type <= 15; type++ ) { EXPECT_FALSE( Device().DoesNotify( (MPlatformDevice::EventType)type ) ) << type; }
}

// Lua gives sensor rates as a frequency, while the services keep an interval in seconds. The test
// covers that conversion and the limits put on each value.
TEST_F( SystemDevice, SensorRatesLocationAndTapDelayReachTheServices )
{
	Start();
	struct Case { const char* call; std::function< double() > value; double expected; };
	HostPlatformDevice& s = Services();
	auto accelerometer = [&s]() { return s.GetAccelerometerUpdateInterval(); };
	auto gyroscope = [&s]() { return s.GetGyroscopeUpdateInterval(); };
	auto accuracy = [&s]() { return s.GetDesiredAccuracy(); };
	auto threshold = [&s]() { return s.GetDistanceFilter(); };
	HostPlatform* platform = fPlatform.get();
	auto tapDelay = [platform]() { return platform->GetTapDelay(); };
	// Rates are held between 10 and 100 per second: 5 becomes 10 and gives 0.1 s, 200 becomes 100
	// and gives 0.01 s, and 50 gives 0.02 s. Accuracy drops to the nearest step not above it, so
	// 99 gives 10 and 2999 gives 1000, and anything under 10 means best, -1. Negative thresholds
	// and tap delays become 0.
	const Case cases[] = {
		{ "system.setAccelerometerInterval( 5 )", accelerometer, 0.1 },
		{ "system.setAccelerometerInterval( 200 )", accelerometer, 0.01 },
		{ "system.setAccelerometerInterval( 50 )", accelerometer, 0.02 },
		{ "system.setAccelerometerInterval( 0/0 )", accelerometer, 0.1 }, // NaN is 0, below the minimum
		{ "system.setGyroscopeInterval( 1 )", gyroscope, 0.1 },
		{ "system.setGyroscopeInterval( 1e12 )", gyroscope, 0.01 },
		{ "system.setLocationAccuracy( 9.9 )", accuracy, -1 }, // best
		{ "system.setLocationAccuracy( 10 )", accuracy, 10 },
		{ "system.setLocationAccuracy( 99 )", accuracy, 10 },
		{ "system.setLocationAccuracy( 100 )", accuracy, 100 },
		{ "system.setLocationAccuracy( 2999 )", accuracy, 1000 },
		{ "system.setLocationAccuracy( 3000 )", accuracy, 3000 },
		{ "system.setLocationAccuracy( -50 )", accuracy, -1 },
		{ "system.setLocationThreshold( 25 )", threshold, 25 },
		{ "system.setLocationThreshold( -2 )", threshold, 0 },
		{ "system.setTapDelay( 0.3 )", tapDelay, 0.3 },
		{ "system.setTapDelay( -1 )", tapDelay, 0 },
	};
	for ( const Case& c : cases )
	{
		Run( c.call );
		EXPECT_NEAR( c.expected, c.value(), 1e-6 ) << c.call;
	}
	// This line comes from the first row, where a rate of 5 was raised to 10.
	EXPECT_THAT( Lines(), Contains( HasSubstr( "frequency of 5 below minimum. Using minimum allowed frequency of 10 instead" ) ) );

	// Without a gyroscope its rate stays as it was.
	Services().SetHasGyroscope( false );
	Run( "system.setGyroscopeInterval( 50 )" );
	// The 0.01 is left from the row that asked for 1e12. Had the call for 50 been taken, the
	// interval would be 0.02.
	EXPECT_NEAR( 0.01, Services().GetGyroscopeUpdateInterval(), 1e-9 );
	EXPECT_EQ( "false", Eval( "system.hasEventSource( 'gyroscope' )" ) );
}

// The simulated hardware records each haptic with the generator used and a value, so a row can
// tell a fallback style from a fallback to the plain sound.
TEST_F( SystemDevice, VibrationFiresTheHapticOfItsTypeAndStyle )
{
	Start();
	struct Case { const char* call; const char* generator; int value; bool extendedStyles; };
	// An unknown or unsupported impact style falls back to medium, 1, and stays an impact. An
	// unknown type falls back to the plain sound instead. The selection type ignores its style, so
	// 'heavy' still gives 0.
	const Case cases[] = {
		{ "system.vibrate()", "sound", 4095, true },
		{ "system.vibrate( 'impact' )", "impact", 1, true },
		{ "system.vibrate( 'impact', 'light' )", "impact", 0, true },
		{ "system.vibrate( 'impact', 'heavy' )", "impact", 2, true },
		{ "system.vibrate( 'impact', 'soft' )", "impact", 3, true },
		{ "system.vibrate( 'impact', 'rigid' )", "impact", 4, true },
		{ "system.vibrate( 'impact', 'rigid' )", "impact", 1, false }, // medium without the newer styles
		{ "system.vibrate( 'impact', 'bogus' )", "impact", 1, true },
		{ "system.vibrate( 'selection', 'heavy' )", "selection", 0, true },
		{ "system.vibrate( 'notification' )", "notification", 0, true },
		{ "system.vibrate( 'notification', 'warning' )", "notification", 1, true },
		{ "system.vibrate( 'notification', 'error' )", "notification", 2, true },
		{ "system.vibrate( 'Impact' )", "sound", 4095, true }, // names compare exactly
		{ "system.vibrate( 7, 'heavy' )", "sound", 4095, true },
	};
	for ( const Case& c : cases )
	{
		// Set for every row, because the row without the newer styles would otherwise affect the
		// ones after it.
		Services().SetHasExtendedImpactStyles( c.extendedStyles );
		size_t before = Services().GetHaptics().size();
		Run( c.call );
		// Exactly one haptic per call; the assertion also makes sure that there is a last entry
		// before it is read.
		ASSERT_EQ( before + 1, Services().GetHaptics().size() ) << c.call;
		EXPECT_EQ( c.generator, Services().GetHaptics().back().generator ) << c.call;
		EXPECT_EQ( c.value, Services().GetHaptics().back().value ) << c.call;
	}
	int warnings = 0;
	// The comparison is true or false and adds 1 or 0, so the sum is the number of matching lines.
	for ( const std::string& line : Lines() ) { warnings += line.find( "invalid hapticType" ) != std::string::npos; }
	EXPECT_EQ( 1, warnings ) << "only the type that is none of the three warns";
}

// A device orientation of 0 means that the device has none to give, and the window's orientation
// answers instead. Other numbers are used directly, and one outside the known set reads as
// "unknown".
TEST_F( SystemDevice, OrientationComesFromTheDeviceElseTheWindow )
{
	Start();
	struct Case { int device; const char* expected; };
	// The first row expects "portrait" although the device reports 0: that answer comes from the
	// window.
	const Case cases[] = {
		{ 0, "portrait" }, { 1, "portrait" }, { 2, "portraitUpsideDown" }, { 3, "landscapeRight" },
		{ 4, "landscapeLeft" }, { 5, "faceUp" }, { 6, "faceDown" }, { 9, "unknown" },
	};
	for ( const Case& c : cases )
	{
		Services().SetDeviceOrientation( c.device );
		EXPECT_EQ( c.expected, Eval( "system.orientation" ) ) << c.device;
	}
	Services().SetDeviceOrientation( 0 );
	// With the device still at 0, the window's 3 now decides the answer, which shows that the
	// window is asked at the time of the call.
	Services().SetInterfaceOrientationSource( []() { return 3; } );
	EXPECT_EQ( "landscapeRight", Eval( "system.orientation" ) );

	// The kept orientation follows the device while orientation events are on.
	Run( "Runtime:addEventListener( 'orientation', function() end )" );
	// The call answers the orientation kept before it, so each line checks the effect of the one
	// above. After 4 the kept value is sideways left; 7 leaves it alone, so the call with 2 still
	// answers sideways left, and the last call answers upside down.
	EXPECT_EQ( DeviceOrientation::kUnknown, Device().ReplaceOrientation( 4 ) );
	EXPECT_EQ( DeviceOrientation::kSidewaysLeft, Device().ReplaceOrientation( 7 ) ) << "7 is no orientation";
	EXPECT_EQ( DeviceOrientation::kSidewaysLeft, Device().ReplaceOrientation( 2 ) );
	EXPECT_EQ( DeviceOrientation::kUpsideDown, Device().ReplaceOrientation( 1 ) );
}

// The device identifier has two sources: the MD5 digest of the vendor identifier when there is
// one, else a generated identifier that has to stay the same between calls.
TEST_F( SystemDevice, TheDeviceIdentifierDigestsTheVendorIdentifierWhenThereIsOne )
{
	Start();
	const std::string vendor = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
	EXPECT_EQ( "nil", Eval( "system.getInfo( 'iosIdentifierForVendor' )" ) );
	std::string generated = Eval( "system.getInfo( 'deviceID' )" );
	// Asking twice shows that the identifier is not generated anew on each call.
	EXPECT_EQ( generated, Eval( "system.getInfo( 'deviceID' )" ) );
	std::string stored = Eval( "system.getPreference( 'app', 'LumoraID' )" );
	// 36 characters is the length of a UUID written as text: 32 hexadecimal digits and 4 hyphens.
	EXPECT_EQ( 36u, stored.size() );

	Services().SetIdentifierForVendor( vendor );
	EXPECT_EQ( vendor, Eval( "system.getInfo( 'iosIdentifierForVendor' )" ) );
	md5_ctx context;
	md5_init( &context );
	// The digest is taken over the text as written, with its hyphens and capital letters, not over
	// the 16 bytes that the text stands for.
	md5_update( &context, vendor.size(), reinterpret_cast< const uint8_t* >( vendor.data() ) );
	uint8_t digest[MD5_DIGEST_SIZE];
	md5_digest( &context, sizeof( digest ), digest );
	char hex[33] = {};
	// Each byte writes two digits and a terminator, and the next byte overwrites that terminator.
	// The last one starts at offset 30 and ends at 32, which fills the 33 characters exactly.
	for ( int i = 0; i < 16; i++ ) { snprintf( hex + 2 * i, 3, "%02x", digest[i] ); }
	EXPECT_EQ( hex, Eval( "system.getInfo( 'deviceID' )" ) );
	EXPECT_EQ( hex, Eval( "system.getInfo( 'hardwareId' )" ) );

	// Without the vendor identifier again, the stored default still answers.
	Services().SetIdentifierForVendor( "" );
	EXPECT_EQ( generated, Eval( "system.getInfo( 'deviceID' )" ) );
}

// A platform that schedules notifications: it records what it was asked.
class NotifyingPlatform : public HostPlatform
{
	public:
		using HostPlatform::HostPlatform;

		void* ScheduleNotification( lua_State* L, int index ) override
		{
			// A null answer means that nothing was scheduled, and it reaches Lua as nil. The
			// counter does not move in that case.
			if ( ! lua_isnumber( L, index ) ) { return nullptr; }
			// The address of a slot serves as the handle, so a test can compare pointers. There
			// are four slots: a fifth notification would get the address of the first.
			return &fHandles[fScheduled++ % 4];
		}
		// Release and cancel are counted apart, since cancelling a notification does not release
		// its handle.
		void ReleaseNotification( void* notification ) override { ++fReleased; }
		void CancelNotification( void* notification ) override { fCancelled.push_back( notification ); }

		int fHandles[4] = {};
		int fScheduled = 0;
		int fReleased = 0;
		std::vector< void* > fCancelled;
};

TEST_F( SystemDevice, NotificationsAreScheduledCancelledAndReleased )
{
	// The platform is replaced before the game starts, so that the game runs on this one. The
	// fixture owns it, and the raw pointer is kept only to read the records.
	NotifyingPlatform* platform = new NotifyingPlatform( Bundle().c_str(), ( fDir->Path() + "/sandbox" ).c_str(),
		HostClock::kManualClock );
	fPlatform.reset( platform );
	Start();

	// The inner function stores the handle in the global n, which keeps it from being collected
	// and lets the later calls cancel it.
	EXPECT_EQ( "notification", Eval( "( function() n = system.scheduleNotification( 60 ); return getmetatable( n ) and 'notification' end )()" ) );
	EXPECT_EQ( "nil", Eval( "system.scheduleNotification( 'bad' )" ) ) << "nothing scheduled: nil";
	Run( "system.cancelNotification( n )" );
	// A call without an argument reaches the platform as a null handle.
	Run( "system.cancelNotification()" );
	Run( "system.cancelNotification( 12 )" ); // another type does nothing
	// Three calls leave two entries, as the one with the number 12 never reached the platform.
	ASSERT_EQ( 2u, platform->fCancelled.size() );
	EXPECT_EQ( &platform->fHandles[0], platform->fCancelled[0] );
	EXPECT_EQ( nullptr, platform->fCancelled[1] ) << "no argument cancels every notification";
	// A userdata of another kind raises an error, where a plain number is ignored. pcall answers
	// false and the message, and select picks the message.
	EXPECT_THAT( Eval( "select( 2, pcall( system.cancelNotification, io.stdout ) )" ), HasSubstr( "notification expected" ) );

	// The global was the last reference to the handle, so a full collection finalizes it. One
	// release is expected, because the failed scheduling made no handle.
	Run( "n = nil; collectgarbage( 'collect' )" );
	EXPECT_EQ( 1, platform->fReleased ) << "a collected handle is released";
	EXPECT_THAT( Lines(), Contains( HasSubstr( "system.scheduleNotification: This function has been deprecated" ) ) );
}

// Device and interface numbers disagree on landscape and upside down, so the columns are not
// simply copies of the input: 2 converts to 3, and 3 to 2.
TEST( IPhoneDeviceConversions, OrientationNumbersAndNamesConvert )
{
	struct Case { int input; int device; int interfaceDevice; int interfaceOrUnknown; const char* name; };
	// Inputs outside 1 to 4 are no interface orientation. One conversion then falls back to
	// portrait, 1, the other to unknown, 0, and there is no name. As device numbers, 5 and 6 are
	// still valid and convert to themselves.
	const Case cases[] = {
		{ 0, 0, 1, 0, nullptr },
		{ 1, 1, 1, 1, "UIInterfaceOrientationPortrait" },
		{ 2, 3, 3, 3, "UIInterfaceOrientationPortraitUpsideDown" },
		{ 3, 2, 2, 2, "UIInterfaceOrientationLandscapeRight" },
		{ 4, 4, 4, 4, "UIInterfaceOrientationLandscapeLeft" },
		{ 5, 5, 1, 0, nullptr },
		{ 6, 6, 1, 0, nullptr },
		{ 7, 0, 1, 0, nullptr },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.input );
		EXPECT_EQ( c.device, ToDeviceOrientation( c.input ) );
		EXPECT_EQ( c.interfaceDevice, InterfaceToDeviceOrientation( c.input ) );
		EXPECT_EQ( c.interfaceOrUnknown, InterfaceToDeviceOrientationOrUnknown( c.input ) );
		const char* name = InterfaceOrientationName( c.input );
		// The string comparison accepts two null pointers as equal, which the rows without a name
		// need.
		EXPECT_STREQ( c.name, name );
	}

	struct Named { const char* name; int orientation; int mask; int device; };
	// The mask is 1 shifted left by the orientation, so 3 gives 8 and 4 gives 16. An unknown or
	// null name counts as portrait for the orientation and mask, but as unknown, 0, for the
	// device.
	const Named names[] = {
		{ "UIInterfaceOrientationPortrait", 1, 2, 1 },
		{ "UIInterfaceOrientationPortraitUpsideDown", 2, 4, 3 },
		{ "UIInterfaceOrientationLandscapeLeft", 4, 16, 4 },
		{ "UIInterfaceOrientationLandscapeRight", 3, 8, 2 },
		{ "landscape", 1, 2, 0 },
		{ nullptr, 1, 2, 0 },
	};
	for ( const Named& n : names )
	{
		SCOPED_TRACE( n.name ? n.name : "null" );
		EXPECT_EQ( n.orientation, InterfaceOrientationFromName( n.name ) );
		EXPECT_EQ( n.mask, InterfaceOrientationMaskFromName( n.name ) );
		EXPECT_EQ( n.device, DeviceOrientationFromName( n.name ) );
	}
}

// Numbers beyond the known event types can still arrive through a cast, so the device has to
// answer for them without mistaking them for a real source.
TEST_F( SystemDevice, EventSourcesOutsideTheKnownRangeAreNeverOn )
{
	Start();
	Device().BeginNotification( MPlatformDevice::kUnknownEvent );
	EXPECT_TRUE( Device().DoesNotify( MPlatformDevice::kUnknownEvent ) ) << "-1 keeps bit 31";
	Device().BeginNotification( (MPlatformDevice::EventType)15 );
	// 40 is more than the 32 bits of a mask; reduced modulo 32 it would be 8, so it must be turned
	// away and not shifted.
	Device().BeginNotification( (MPlatformDevice::EventType)40 );
	EXPECT_FALSE( Device().DoesNotify( (MPlatformDevice::EventType)15 ) );
	EXPECT_FALSE( Device().DoesNotify( (MPlatformDevice::EventType)40 ) );
	EXPECT_FALSE( Device().HasEventSource( (MPlatformDevice::EventType)14 ) );
	EXPECT_FALSE( Device().HasEventSource( MPlatformDevice::kUnknownEvent ) );
	EXPECT_FALSE( Device().Activate( MPlatformDevice::kControllerUserInteraction ) );
}

} // namespace
