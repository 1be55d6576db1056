/*
 * Presents the phone to the engine: names and identifiers, haptics, event sources, sensor settings
 * and orientation. Most calls are translated and passed to the host device object, while sensor
 * observers are also registered for the view with the system resource manager. A bit mask records
 * which event types are switched on; BeginNotification and EndNotification keep it in step with
 * the sources, and the destructor uses it to switch off what is still running. Strings are copied
 * into members before their pointers are returned, so each pointer holds until its member is next
 * written. The free functions at the end convert between system orientation numbers, interface
 * orientation names and engine values.
 */
#include "Rtt_IPhoneDevice.h"

#include "Rtt_AppDelegate.h"
#include "Rtt_LumoraSystemResourceManager.h"
#include "Rtt_LumoraView.h"

#include "Core/Rtt_NumberConversion.h"
#include "Log/Rtt_Log.h"
#include "Preferences/Rtt_PreferenceLookupResult.h"
#include "Preferences/Rtt_PreferenceSet.h"
#include "Preferences/Rtt_StatusResult.h"
#include "platform/host/Rtt_HostNettle.h"
#include "Runtime/Rtt_MPlatform.h"
#include "platform/host/Rtt_HostPlatformDevice.h"


#include <cstdio>
#include <cstring>

namespace Rtt
{

// IdentifierBaseText reads and writes the generated identifier under this key. With another key a
// stored identifier would no longer be found, and a device without a vendor identifier would get a
// new identity.
const char IPhoneDevice::kIdentifierDefaultsKey[] = "LumoraID";

namespace
{

// Reading and storing the identifier must use the same category, or the stored value is not found
// again.
const char kAppCategory[] = "app";

// The observer keys of the system resource manager.
const char kOrientationObserver[] = "Orientation";
const char kGyroscopeObserver[] = "Gyroscope";
const char kLocationObserver[] = "Location";
const char kHeadingObserver[] = "Heading";

// Impact styles and notification kinds of the feedback generators.
enum { kImpactLight = 0, kImpactMedium = 1, kImpactHeavy = 2, kImpactSoft = 3, kImpactRigid = 4 };
enum { kNotificationSuccess = 0, kNotificationWarning = 1, kNotificationError = 2 };

// The mask bit of an event type -1..14 (-1 is bit 31); 0 for any other.
U32
MaskBit( int type )
{
	// Shifting by -1 is undefined in C++, so the unknown event is given the top bit by hand. The
	// others shift by their own value: type 3 gives 8.
	if ( type == MPlatformDevice::kUnknownEvent ) { return 1u << 31; }
	return ( type >= 0 && type < MPlatformDevice::kNumTypes ) ? ( 1u << type ) : 0;
}

bool
Equal( const char* a, const char* b )
{
	// A null first argument matches nothing, so callers can pass optional names unchecked. The
	// second must not be null.
	return a && 0 == strcmp( a, b );
}

// 32 lower-case hexadecimal digits of the MD5 digest of text.
std::string
MD5Hex( const std::string& text )
{
	uint8_t digest[16];
	// A failed digest gives an empty string, which GetUniqueIdentifier passes on as "" and not as
	// null.
	if ( ! HostNettle::Digest( HostNettle::kMD5, text.data(), text.size(), digest ) ) { return std::string(); }
	std::string hex;
	// Two digits and the terminating zero; "%02x" keeps the leading zero, so byte 10 gives "0a"
	// and the length stays 32.
	char pair[3];
	for ( uint8_t byte : digest )
	{
		snprintf( pair, sizeof( pair ), "%02x", byte );
		hex += pair;
	}
	return hex;
}

// Registers (or removes) the view's sensor observer under key with the system resource
// registry; the device services record the key either way.
void
SwitchObserver( HostPlatformDevice& system, LumoraView* view, const char* key, bool on )
{
	if ( on ) { system.AddObserver( key ); }
	else { system.RemoveObserver( key ); }
	// The observer belongs to the view, so without a view only the device services are told.
	if ( ! view ) { return; }
	LumoraSystemResourceManager& registry = LumoraSystemResourceManager::SharedInstance();
	if ( on ) { registry.AddObserver( view->GetSensorObserver(), key ); }
	else { registry.RemoveObserver( view->GetSensorObserver(), key ); }
}

// The application delegate that runs the view, which takes the accelerometer's samples.
AppDelegate*
ApplicationDelegateOf( LumoraView* view )
{
	// Null when there is no view or its delegate is of another type; the accelerometer then gets a
	// null delegate.
	return view ? dynamic_cast< AppDelegate* >( view->GetLaunchDelegate() ) : nullptr;
}

HostAccelerometer&
SharedAccelerometer()
{
	return LumoraSystemResourceManager::SharedInstance().GetSensors().Accelerometer();
}

} // namespace

IPhoneDevice::IPhoneDevice( Rtt_Allocator* allocator, HostPlatformDevice& system, const MPlatform& platform )
:	fAllocator( allocator ),
	fSystem( system ),
	fPlatform( platform ),
	fNotificationMask( 0 ),
	fOrientation( DeviceOrientation::kUnknown ),
	fInputDeviceManager( allocator )
{
}

IPhoneDevice::~IPhoneDevice()
{
	// Orientation is undone in place, bit included, before the loop. The loop depends on the order
	// of the event types: it ends those from accelerometer to multitouch whose bit is still set.
	if ( DoesNotify( kOrientationEvent ) )
	{
		SwitchObserver( fSystem, fView, kOrientationObserver, false );
		fNotificationMask &= ~MaskBit( kOrientationEvent );
		fOrientation = DeviceOrientation::kUnknown;
	}
	for ( int type = kAccelerometerEvent; type <= kMultitouchEvent; type++ )
	{
		if ( DoesNotify( (EventType)type ) ) { EndNotification( (EventType)type ); }
	}
}

// ----------------------------------------------------------------------------
// Names and identifiers
// ----------------------------------------------------------------------------

const char*
IPhoneDevice::GetName() const
{
	// Kept in a member because the caller gets a bare pointer; the next call of GetName may
	// invalidate it.
	fName = fSystem.GetName();
	return fName.c_str();
}

const char*
IPhoneDevice::GetManufacturer() const
{
	fManufacturer = fSystem.GetManufacturer();
	return fManufacturer.c_str();
}

const char*
IPhoneDevice::GetModel() const
{
	fModel = fSystem.GetModel();
	return fModel.c_str();
}

std::string
IPhoneDevice::IdentifierBaseText() const
{
	// The sources are tried in a fixed order: the vendor identifier, then the stored one, then a
	// generated one. Changing the order could change the identity a device reports.
	const std::string& vendor = fSystem.GetIdentifierForVendor();
	if ( ! vendor.empty() ) { return vendor; }

	PreferenceLookupResult stored = fPlatform.GetPreference( kAppCategory, kIdentifierDefaultsKey, PreferenceValue::kTypeString );
	// The lookup can succeed with a value of another type, so the type is checked before the value
	// is read as a string.
	if ( stored.IsSuccess() && PreferenceValue::kTypeString == stored.GetValue().GetType() )
	{
		const std::string* text = SharedStringGet( stored.GetValue().ToString().GetValue() );
		// An empty stored string counts as none, and a generated identifier replaces it.
		if ( text && ! text->empty() ) { return *text; }
	}

	// Generated once: when the defaults cannot keep it, this process still answers the same.
	if ( fGeneratedIdentifier.empty() ) { fGeneratedIdentifier = HostPlatformDevice::NewIdentifierUUID(); }
	// Runs on each call that gets this far, so a failed store is tried again next time, with the
	// same identifier. A failure is only logged.
	PreferenceSet preferences;
	preferences.Update( kIdentifierDefaultsKey, PreferenceValue( fGeneratedIdentifier.c_str() ) );
	StatusResult result = fPlatform.SetPreferences( kAppCategory, preferences );
	if ( result.IsFailure() ) { Rtt_Log( "WARNING: the device identifier could not be stored: %s", result.GetMessageText() ); }
	return fGeneratedIdentifier;
}

const char*
IPhoneDevice::GetUniqueIdentifier( IdentifierType type ) const
{
	switch ( type )
	{
		case kDeviceIdentifier:
		case kHardwareIdentifier:
			// Both types give the same answer: a hash of the base text, not the text itself. They
			// share fIdentifier with the vendor case, so a later call for any of the three may
			// invalidate a pointer returned earlier.
			fIdentifier = MD5Hex( IdentifierBaseText() );
			return fIdentifier.c_str();
		case kIOSIdentifierForVendor:
			fIdentifier = fSystem.GetIdentifierForVendor();
			// A missing vendor identifier is reported as null; nothing is generated in its place
			// here.
			return fIdentifier.empty() ? nullptr : fIdentifier.c_str();
		default:
			return nullptr;
	}
}

MPlatformDevice::EnvironmentType
IPhoneDevice::GetEnvironment() const
{
	return kDeviceEnvironment;
}

const char*
IPhoneDevice::GetPlatformName() const
{
	return "iPhone OS";
}

const char*
IPhoneDevice::GetPlatform() const
{
	return "ios";
}

const char*
IPhoneDevice::GetPlatformVersion() const
{
	fPlatformVersion = fSystem.GetSystemVersion();
	return fPlatformVersion.c_str();
}

const char*
IPhoneDevice::GetArchitectureInfo() const
{
	fArchitecture = fSystem.GetMachine();
	return fArchitecture.c_str();
}

// ----------------------------------------------------------------------------
// Vibration
// ----------------------------------------------------------------------------

void
IPhoneDevice::Vibrate( const char* hapticType, const char* hapticStyle )
{
	if ( Equal( hapticType, "impact" ) )
	{
		// Medium stands for a null or unknown style, and also for "soft" and "rigid" where the
		// system lacks the extended styles.
		int style = kImpactMedium;
		if ( Equal( hapticStyle, "light" ) ) { style = kImpactLight; }
		else if ( Equal( hapticStyle, "heavy" ) ) { style = kImpactHeavy; }
		else if ( fSystem.HasExtendedImpactStyles() && Equal( hapticStyle, "soft" ) ) { style = kImpactSoft; }
		else if ( fSystem.HasExtendedImpactStyles() && Equal( hapticStyle, "rigid" ) ) { style = kImpactRigid; }
		fSystem.FireImpact( style );
	}
	else if ( Equal( hapticType, "selection" ) )
	{
		fSystem.FireSelection();
	}
	else if ( Equal( hapticType, "notification" ) )
	{
		// Success stands for "success" as well as for a null or unknown style.
		int kind = kNotificationSuccess;
		if ( Equal( hapticStyle, "warning" ) ) { kind = kNotificationWarning; }
		else if ( Equal( hapticStyle, "error" ) ) { kind = kNotificationError; }
		fSystem.FireNotification( kind );
	}
	else
	{
		// A null type is the plain request to vibrate and is not logged. An unknown type is
		// logged, but the device still vibrates.
		if ( hapticType ) { LogPrintfDiagnostic( "WARNING: invalid hapticType" ); }
		fSystem.PlaySystemSound( HostPlatformDevice::kVibrateSystemSound );
	}
}

// ----------------------------------------------------------------------------
// Event sources
// ----------------------------------------------------------------------------

void
IPhoneDevice::BeginNotification( EventType type ) const
{
	// Set for each type that has a bit, so DoesNotify answers true even for a type that falls to
	// the default case and switches nothing.
	fNotificationMask |= MaskBit( type );
	switch ( type )
	{
		case kOrientationEvent:
			SwitchObserver( fSystem, fView, kOrientationObserver, true );
			// Starts from the current orientation, so the first ReplaceOrientation returns a real
			// previous value where the system knows one.
			fOrientation = ToDeviceOrientation( fSystem.GetDeviceOrientation() );
			break;
		case kAccelerometerEvent:
			fSystem.SetAccelerometerDelegateActive( true );
			// Samples go straight to the application delegate; this source uses no observer key.
			SharedAccelerometer().SetDelegate( ApplicationDelegateOf( fView ) );
			break;
		case kGyroscopeEvent:
			SwitchObserver( fSystem, fView, kGyroscopeObserver, true );
			break;
		case kLocationEvent:
			SwitchObserver( fSystem, fView, kLocationObserver, true );
			break;
		case kHeadingEvent:
			SwitchObserver( fSystem, fView, kHeadingObserver, true );
			break;
		case kMultitouchEvent:
			fSystem.SetMultipleTouchEnabled( true );
			break;
		default:
			break;
	}
}

void
IPhoneDevice::EndNotification( EventType type ) const
{
	// Cleared whether or not the source was on; there is no count of Begin calls, so one End
	// undoes several.
	fNotificationMask &= ~MaskBit( type );
	switch ( type )
	{
		case kOrientationEvent:
			SwitchObserver( fSystem, fView, kOrientationObserver, false );
			// Forgets the last orientation, so a stale one is not taken for the previous value
			// after a restart.
			fOrientation = DeviceOrientation::kUnknown;
			break;
		case kAccelerometerEvent:
			fSystem.SetAccelerometerDelegateActive( false );
			SharedAccelerometer().SetDelegate( nullptr );
			// The first sample after switching on again starts a new series.
			if ( AppDelegate* app = ApplicationDelegateOf( fView ) ) { app->ResetAccelerometerTimeStamp(); }
			break;
		case kGyroscopeEvent:
			SwitchObserver( fSystem, fView, kGyroscopeObserver, false );
			break;
		case kLocationEvent:
			SwitchObserver( fSystem, fView, kLocationObserver, false );
			break;
		case kHeadingEvent:
			SwitchObserver( fSystem, fView, kHeadingObserver, false );
			break;
		case kMultitouchEvent:
			fSystem.SetMultipleTouchEnabled( false );
			break;
		default:
			break;
	}
}

bool
IPhoneDevice::DoesNotify( EventType type ) const
{
	// A type outside the mask's range has no bit and is reported as off.
	U32 bit = MaskBit( type );
	return 0 != bit && 0 != ( fNotificationMask & bit );
}

bool
IPhoneDevice::HasEventSource( EventType type ) const
{
	// Says what the device can deliver, not what is switched on. Gyroscope and key events depend
	// on the hardware; types not listed count as absent.
	switch ( type )
	{
		case kOrientationEvent:
		case kAccelerometerEvent:
		case kLocationEvent:
		case kHeadingEvent:
		case kMultitouchEvent:
		case kInputDeviceStatusEvent:
			return true;
		case kGyroscopeEvent:
			return fSystem.HasGyroscope();
		case kKeyEvent:
			return fSystem.HasHardwareKeyEvents();
		default:
			return false;
	}
}

// ----------------------------------------------------------------------------
// Sensors and location
// ----------------------------------------------------------------------------

void
IPhoneDevice::SetAccelerometerInterval( U32 frequency ) const
{
	if ( 0 == frequency ) { return; } // no interval for no samples
	// A rate becomes an interval: 50 samples a second give 0.02. Dividing 1.0 keeps this in
	// floating point, where whole numbers would give 0 for rates above 1.
	fSystem.SetAccelerometerUpdateInterval( 1.0 / frequency );
}

void
IPhoneDevice::SetGyroscopeInterval( U32 frequency ) const
{
	// Zero would divide by zero, and without a gyroscope there is nothing to set.
	if ( 0 == frequency || ! HasEventSource( kGyroscopeEvent ) ) { return; }
	fSystem.SetGyroscopeUpdateInterval( 1.0 / frequency );
}

bool
IPhoneDevice::Activate( FeatureType feature ) const
{
	// No feature can be switched here, so Activate and Deactivate both answer false and change
	// nothing.
	return false;
}

bool
IPhoneDevice::Deactivate( FeatureType feature ) const
{
	return false;
}

void
IPhoneDevice::SetLocationAccuracy( float metres ) const
{
	// The request is cut to whole metres and then lowered to the nearest step, so the accuracy is
	// never coarser than asked: 150 gives 100, and 2999.9 gives 1000. Anything below 10, negative
	// values included, asks for the best.
	S32 m = Rtt_ToInt32( metres );
	double accuracy = HostPlatformDevice::kLocationAccuracyBest;
	if ( m >= 3000 ) { accuracy = 3000.0; }
	else if ( m >= 1000 ) { accuracy = 1000.0; }
	else if ( m >= 100 ) { accuracy = 100.0; }
	else if ( m >= 10 ) { accuracy = 10.0; }
	fSystem.SetDesiredAccuracy( accuracy );
}

void
IPhoneDevice::SetLocationThreshold( float metres ) const
{
	fSystem.SetDistanceFilter( metres );
}

// ----------------------------------------------------------------------------
// Orientation
// ----------------------------------------------------------------------------

DeviceOrientation::Type
IPhoneDevice::GetOrientation() const
{
	int current = fSystem.GetDeviceOrientation();
	// While the device reports 0, the interface orientation decides, and that falls back to
	// upright. The stored fOrientation is not consulted, so this works without orientation events.
	if ( 0 == current ) { return InterfaceToDeviceOrientation( fSystem.GetInterfaceOrientation() ); }
	return ToDeviceOrientation( current );
}

DeviceOrientation::Type
IPhoneDevice::ReplaceOrientation( int systemOrientation )
{
	DeviceOrientation::Type previous = fOrientation;
	// Values outside 1 to 6 leave the last known orientation in place. The caller still gets the
	// previous value, which then equals the current one.
	if ( systemOrientation >= 1 && systemOrientation <= 6 ) { fOrientation = ToDeviceOrientation( systemOrientation ); }
	return previous;
}

DeviceOrientation::Type
ToDeviceOrientation( int systemDeviceOrientation )
{
	// Numbers 1 to 4 map as in the interface table below; 5 and 6, lying flat, exist only for the
	// device.
	switch ( systemDeviceOrientation )
	{
		case 1: return DeviceOrientation::kUpright;
		case 2: return DeviceOrientation::kUpsideDown;
		case 3: return DeviceOrientation::kSidewaysRight;
		case 4: return DeviceOrientation::kSidewaysLeft;
		case 5: return DeviceOrientation::kFaceUp;
		case 6: return DeviceOrientation::kFaceDown;
		default: return DeviceOrientation::kUnknown;
	}
}

DeviceOrientation::Type
InterfaceToDeviceOrientation( int interfaceOrientation )
{
	DeviceOrientation::Type type = InterfaceToDeviceOrientationOrUnknown( interfaceOrientation );
	// For callers that must have a usable orientation; those that need to notice an unknown number
	// use the OrUnknown variant.
	return DeviceOrientation::kUnknown == type ? DeviceOrientation::kUpright : type;
}

DeviceOrientation::Type
InterfaceToDeviceOrientationOrUnknown( int interfaceOrientation )
{
	// Flat positions have no interface orientation, so 5 and 6 are unknown here although
	// ToDeviceOrientation accepts them.
	switch ( interfaceOrientation )
	{
		case 1: return DeviceOrientation::kUpright;
		case 2: return DeviceOrientation::kUpsideDown;
		case 3: return DeviceOrientation::kSidewaysRight;
		case 4: return DeviceOrientation::kSidewaysLeft;
		default: return DeviceOrientation::kUnknown;
	}
}

namespace
{

// The interface orientations by name, with their mask bits and engine values.
struct InterfaceOrientationEntry
{
	const char* name;
	int orientation;
	// One bit per orientation, 1 shifted left by its number: orientation 3 has mask 8. Masks can
	// thus be combined.
	int mask;
	DeviceOrientation::Type device;
};

// Serves lookups by name and by number, so a row must agree in its four columns. The device values
// must also match InterfaceToDeviceOrientationOrUnknown.
const InterfaceOrientationEntry kInterfaceOrientations[] =
{
	{ "UIInterfaceOrientationPortrait", 1, 2, DeviceOrientation::kUpright },
	{ "UIInterfaceOrientationPortraitUpsideDown", 2, 4, DeviceOrientation::kUpsideDown },
	{ "UIInterfaceOrientationLandscapeRight", 3, 8, DeviceOrientation::kSidewaysRight },
	{ "UIInterfaceOrientationLandscapeLeft", 4, 16, DeviceOrientation::kSidewaysLeft },
};

const InterfaceOrientationEntry*
EntryForName( const char* name )
{
	// The match is exact and case-sensitive. The result points into the static table, so it stays
	// valid and must not be freed; null means no such name.
	for ( const InterfaceOrientationEntry& e : kInterfaceOrientations )
	{
		if ( Equal( name, e.name ) ) { return &e; }
	}
	return nullptr;
}

} // namespace

const char*
InterfaceOrientationName( int interfaceOrientation )
{
	for ( const InterfaceOrientationEntry& e : kInterfaceOrientations )
	{
		if ( e.orientation == interfaceOrientation ) { return e.name; }
	}
	// Numbers outside 1 to 4 have no name, so callers must expect null.
	return nullptr;
}

int
InterfaceOrientationFromName( const char* name )
{
	const InterfaceOrientationEntry* e = EntryForName( name );
	// A null or unknown name counts as portrait.
	return e ? e->orientation : 1;
}

int
InterfaceOrientationMaskFromName( const char* name )
{
	const InterfaceOrientationEntry* e = EntryForName( name );
	// Falls back to the portrait bit, in line with InterfaceOrientationFromName, so the mask is
	// never empty.
	return e ? e->mask : 2;
}

DeviceOrientation::Type
DeviceOrientationFromName( const char* name )
{
	const InterfaceOrientationEntry* e = EntryForName( name );
	// Does not fall back to portrait, so a caller can tell a bad name from a real upright
	// orientation.
	return e ? e->device : DeviceOrientation::kUnknown;
}

} // namespace Rtt
