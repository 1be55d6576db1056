/*
 * Fills the global system table of a Lua state with functions, directory constants and read-only
 * orientation properties. The functions check their arguments, find the platform, its device or
 * the runtime through LuaContext when called, and hand the work over; when one of these is absent
 * they fall back to a default, nil or no action. Directories travel through Lua as light userdata
 * pointing into one static array and are turned back into indexes before a path is built. Event
 * names are translated to types that switch either a device source or the physics world's
 * collision reporting.
 */
#include "Lua/Rtt_LuaLibSystem.h"

#include "Core/Rtt_NumberConversion.h"
#include "Core/Rtt_String.h"
#include "Core/Rtt_URLText.h"
#include "Events/Rtt_DeviceOrientation.h"
#include "Input/Rtt_GameInputDevice.h"
#include "Input/Rtt_InputDeviceManager.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaLibStore.h"
#include "Platform/Rtt_PlatformStore.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_LuaProxyConstant.h"
#include "Lua/Rtt_LuaProxyVTable.h"
#include "Preferences/Rtt_PreferenceLookupResult.h"
#include "Preferences/Rtt_PreferenceSet.h"
#include "Preferences/Rtt_StatusResult.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_MPlatformDevice.h"
#include "Runtime/Rtt_MRuntimeDisplay.h"
#include "Runtime/Rtt_MRuntimePhysics.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <clocale>
#include <strings.h>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

namespace Rtt
{

namespace
{

// The directory constants' key base: 12 distinct addresses.
const char kDirectoryKeys[LuaLibSystem::kNumDirectories] = {};

// The longest file name pathForFile accepts.
const size_t kMaxFileNameLength = 127;

// setPreferences and deletePreferences refuse these two categories, while getPreference answers
// their known keys from the platform's locale data.
const char kReadOnlyLocale[] = "locale";
const char kReadOnlyUI[] = "ui";

MPlatform*
Platform( lua_State* L )
{
	// The result can be null, so callers test it before use.
	return LuaContext::GetPlatform( L );
}

// A Lua string of at least one byte, or null.
const char*
NonEmptyString( lua_State* L, int index )
{
	// The exact type test keeps numbers out. lua_isstring would accept them, and lua_tolstring
	// would then turn the stack slot into a string.
	if ( LUA_TSTRING != lua_type( L, index ) ) { return nullptr; }
	size_t length = 0;
	const char* s = lua_tolstring( L, index, &length );
	return length > 0 ? s : nullptr;
}

bool
IsReadOnlyCategory( const char* category )
{
	return 0 == strcmp( category, kReadOnlyLocale ) || 0 == strcmp( category, kReadOnlyUI );
}

// --------------------------------------------------------------------------

int
pathForFile( lua_State* L )
{
	// A base of 0 puts the file name at index 1, the directory at 2 and the file-exists flag at 3.
	return LuaLibSystem::PathForFile( L, 0 );
}

int
pathForTable( lua_State* L )
{
	// PushPathForTable needs somewhere to report the image flag, but only the path goes back to
	// Lua; a table without a usable path gives no result.
	bool isImage = false;
	return LuaLibSystem::PushPathForTable( L, 1, isImage ) ? 1 : 0;
}

int
getTimer( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	// Gives 0 rather than nil without a runtime, so scripts can always calculate with the result.
	lua_pushnumber( L, runtime ? runtime->GetElapsedMS() : 0.0 );
	return 1;
}

// openURL and canOpenURL: the URL argument, or null after the warning. A URL that is no
// text to hand to another program (URLTextRefusal) is refused: refused is set.
const char*
CheckURL( lua_State* L, const char* function, bool& refused )
{
	refused = false;
	int type = lua_type( L, 1 );
	// A number passes because lua_tolstring converts it: 42 is checked and used as the text "42".
	if ( LUA_TSTRING != type && LUA_TNUMBER != type )
	{
		LumoraLuaWarning( L, "%s expects a string URL as argument #1 (got %s)", function, lua_typename( L, type ) );
		return nullptr;
	}
	size_t length = 0;
	const char* url = lua_tolstring( L, 1, &length );
	if ( 0 == length )
	{
		LumoraLuaWarning( L, "%s called with empty URL", function );
		return nullptr;
	}
	// The length goes along because a Lua string may contain zero bytes, where strlen would stop
	// early.
	if ( const char* why = URLTextRefusal( url, length ) )
	{
		LumoraLuaWarning( L, "%s: the URL is refused: %s", function, why );
		refused = true;
		return nullptr;
	}
	return url;
}

int
openURL( lua_State* L )
{
	// The flag is required by CheckURL but makes no difference here: a refused URL, a bad argument
	// and a platform failure all answer false. CheckURL has already warned about the first two.
	bool refused = false;
	const char* url = CheckURL( L, "system.openURL()", refused );
	MPlatform* platform = Platform( L );
	bool opened = false;
	if ( url && platform )
	{
		opened = platform->OpenURL( url );
		if ( ! opened ) { LumoraLuaWarning( L, "system.openURL() failed to open URL: %s", url ); }
	}
	lua_pushboolean( L, opened );
	return 1;
}

int
canOpenURL( lua_State* L )
{
	bool refused = false;
	const char* url = CheckURL( L, "system.canOpenURL()", refused );
	MPlatform* platform = Platform( L );
	// The answer has three states. A refused URL is 0 and becomes false; a bad argument or a
	// missing platform is -1 and becomes nil, as does a negative answer from the platform; a
	// positive one becomes true.
	int answer = refused ? 0 : ( url && platform ) ? platform->CanOpenURL( url ) : -1;
	if ( answer < 0 )
	{
		lua_pushnil( L );
	}
	else
	{
		lua_pushboolean( L, answer > 0 );
	}
	return 1;
}

int
setIdleTimer( lua_State* L )
{
	// Lua's truth rules apply: a missing argument, nil or false passes false, while 0 passes true.
	if ( MPlatform* platform = Platform( L ) ) { platform->SetIdleTimer( lua_toboolean( L, 1 ) ); }
	return 0;
}

int
getIdleTimer( lua_State* L )
{
	MPlatform* platform = Platform( L );
	// Without a platform the idle timer is reported as on.
	lua_pushboolean( L, platform ? platform->GetIdleTimer() : 1 );
	return 1;
}

// --------------------------------------------------------------------------
// Preferences
// --------------------------------------------------------------------------

int
getPreference( lua_State* L )
{
	// Works in four stages: check the arguments, fetch a raw value from the locale data or the
	// platform, convert it to the requested type, then push it by type. Every failing stage pushes
	// one nil, so a script gets exactly one result whatever happens.
	static const char kFunction[] = "system.getPreference()";
	const char* category = NonEmptyString( L, 1 );
	if ( ! category )
	{
		LumoraLuaError( L, "%s - category name argument must be set to a non-empty string", kFunction );
		lua_pushnil( L );
		return 1;
	}
	const char* key = NonEmptyString( L, 2 );
	if ( ! key )
	{
		LumoraLuaError( L, "%s - key name argument must be set to a non-empty string", kFunction );
		lua_pushnil( L );
		return 1;
	}

	// Text is the default, so a stored number read without a third argument comes back as a
	// string. nil as the third argument counts as leaving it out.
	S32 type = PreferenceValue::kTypeString;
	int typeArgument = lua_type( L, 3 );
	if ( LUA_TSTRING == typeArgument )
	{
		const char* name = lua_tostring( L, 3 );
		if ( 0 == strcmp( name, "boolean" ) ) { type = PreferenceValue::kTypeBoolean; }
		else if ( 0 == strcmp( name, "number" ) ) { type = PreferenceValue::kTypeDouble; }
		else if ( 0 == strcmp( name, "string" ) ) { type = PreferenceValue::kTypeString; }
		else
		{
			LumoraLuaError( L, "%s argument 3 was set to unknown/unsupported value type name '%s'.", kFunction, name );
			lua_pushnil( L );
			return 1;
		}
	}
	else if ( LUA_TNONE != typeArgument && LUA_TNIL != typeArgument )
	{
		LumoraLuaError( L, "%s argument 3 must be set to a string", kFunction );
		lua_pushnil( L );
		return 1;
	}

	MPlatform* platform = Platform( L );
	if ( ! platform )
	{
		lua_pushnil( L );
		return 1;
	}

	// The read-only categories are answered from the locale.
	int localeCategory = -1;
	// A key not listed here leaves localeCategory at -1, and the lookup then goes to GetPreference
	// as for an ordinary category.
	if ( 0 == strcmp( category, kReadOnlyLocale ) )
	{
		if ( 0 == strcmp( key, "identifier" ) ) { localeCategory = MPlatform::kLocaleIdentifier; }
		else if ( 0 == strcmp( key, "language" ) ) { localeCategory = MPlatform::kLocaleLanguage; }
		else if ( 0 == strcmp( key, "country" ) ) { localeCategory = MPlatform::kLocaleCountry; }
	}
	else if ( 0 == strcmp( category, kReadOnlyUI ) && 0 == strcmp( key, "language" ) )
	{
		localeCategory = MPlatform::kUILanguage;
	}

	PreferenceLookupResult result = PreferenceLookupResult::NotFoundResult();
	if ( localeCategory >= 0 )
	{
		String text;
		platform->GetPreferenceString( localeCategory, text );
		// Empty text counts as not found, so the script reads nil and no error is logged.
		if ( ! text.IsEmpty() ) { result = PreferenceLookupResult::MakeSuccess( PreferenceValue( text.GetString() ) ); }
	}
	else
	{
		// The requested type is passed along, but the value may still arrive as another type,
		// which is why a conversion follows.
		result = platform->GetPreference( category, key, type );
	}

	if ( result.IsFailure() )
	{
		// A preference that does not exist is an ordinary outcome and stays silent; other failures
		// are logged before the nil.
		if ( ! result.IsNotFound() ) { LumoraLuaError( L, "%s - %s", kFunction, result.GetMessageText() ); }
		lua_pushnil( L );
		return 1;
	}

	PreferenceValue value = result.GetValue();
	PreferenceValueResult converted = PreferenceValueResult::MakeSuccess( value );
	// Only a non-string value wanted as text takes this branch, because the text depends on a
	// locale. All other combinations, string to string included, go through ToValueType.
	if ( PreferenceValue::kTypeString == type && PreferenceValue::kTypeString != value.GetType() )
	{
		// Numbers become text the way the C library's current locale writes them.
		const char* name = setlocale( LC_ALL, nullptr );
		std::locale locale = std::locale::classic();
		if ( name && *name )
		{
			// setlocale with a null argument only reports the current name. std::locale throws for
			// a name it cannot build, and the classic locale then takes over, so an odd locale
			// setting does not make the read fail.
			try { locale = std::locale( name ); } catch ( const std::exception& ) { locale = std::locale::classic(); }
		}
		ConversionResult< SharedStringPtr > text = value.ToString( locale );
		converted = text.IsSuccess()
			? PreferenceValueResult::MakeSuccess( PreferenceValue( text.GetValue() ) )
			: PreferenceValueResult::MakeFailure( text.GetMessageString() );
	}
	else
	{
		converted = value.ToValueType( type );
	}
	if ( converted.IsFailure() )
	{
		LumoraLuaError( L, "%s - %s", kFunction, converted.GetMessageText() );
		lua_pushnil( L );
		return 1;
	}

	PreferenceValue answer = converted.GetValue();
	// The boolean and string cases take the value without a success test because each asks for the
	// type the answer already has. The remaining types all leave as a Lua number.
	switch ( answer.GetType() )
	{
		case PreferenceValue::kTypeBoolean:
			lua_pushboolean( L, answer.ToBoolean().GetValue() );
			break;
		case PreferenceValue::kTypeString:
		{
			SharedStringPtr text = answer.ToString().GetValue();
			const std::string* s = SharedStringGet( text );
			// Pushing with an explicit size keeps zero bytes inside the text; a null shared string
			// becomes an empty one.
			lua_pushlstring( L, s ? s->data() : "", s ? s->size() : 0 );
			break;
		}
		default:
			lua_pushnumber( L, answer.ToDouble().GetValue() );
			break;
	}
	return 1;
}

int
setPreference( lua_State* L )
{
	// Nothing is written: the script is pointed to the plural function and gets false.
	LumoraLuaError( L, "system.setPreference() function is not supported. Use the system.setPreferences() function instead." );
	lua_pushboolean( L, 0 );
	return 1;
}

int
deletePreference( lua_State* L )
{
	// Refuses in the same way as setPreference, so nothing is deleted.
	LumoraLuaError( L, "system.deletePreference() function is not supported. Use the system.deletePreferences() function instead." );
	lua_pushboolean( L, 0 );
	return 1;
}

// Logs a failed result, warns about a success's message; answers the success.
bool
ReportStatus( lua_State* L, const char* function, const StatusResult& result )
{
	if ( result.IsFailure() )
	{
		LumoraLuaError( L, "%s - %s", function, result.GetMessageText() );
	}
	else if ( '\0' != *result.GetMessageText() )
	{
		LumoraLuaWarning( L, "%s - %s", function, result.GetMessageText() );
	}
	return result.IsSuccess();
}

// The category argument of setPreferences and deletePreferences; null after logging.
const char*
CheckWritableCategory( lua_State* L, const char* function, const char* verb )
{
	const char* category = NonEmptyString( L, 1 );
	if ( ! category )
	{
		LumoraLuaError( L, "%s - category name argument must be set to a non-empty string", function );
		return nullptr;
	}
	if ( IsReadOnlyCategory( category ) )
	{
		// The verb completes the sentence: "write to" with the category "ui" reads Cannot write to
		// category "ui".
		LumoraLuaError( L, "%s - Cannot %s category \"%s\". It is read-only.", function, verb, category );
		return nullptr;
	}
	return category;
}

int
setPreferences( lua_State* L )
{
	// Usable entries are first gathered in a set and then handed to the platform in one call. An
	// unusable entry is warned about and skipped without stopping the rest: of { a = 1, [5] = "x"
	// } only a is passed on, and the answer is then the platform's.
	static const char kFunction[] = "system.setPreferences()";
	const char* category = CheckWritableCategory( L, kFunction, "write to" );
	if ( ! category )
	{
		lua_pushboolean( L, 0 );
		return 1;
	}
	if ( ! lua_istable( L, 2 ) )
	{
		LumoraLuaError( L, "%s argument 2 must be set to a preference table", kFunction );
		lua_pushboolean( L, 0 );
		return 1;
	}

	PreferenceSet preferences;
	// Counts every pair, usable or not, so the warning after the walk can tell an empty table from
	// one whose pairs were all turned down.
	int entries = 0;
	lua_pushnil( L );
	while ( lua_next( L, 2 ) )
	{
		++entries;
		// The key is read only when it is a string: tolstring would change a number key
		// in place and break the walk.
		const char* key = NonEmptyString( L, -2 );
		if ( ! key )
		{
			LumoraLuaWarning( L, "%s - Cannot write a preference whose key is not a non-empty string.", kFunction );
		}
		else
		{
			PreferenceValueResult value = PreferenceValueFromLua( L, -1 );
			if ( value.IsSuccess() )
			{
				preferences.Update( key, value.GetValue() );
			}
			else
			{
				LumoraLuaWarning( L, "%s - Cannot write to preference \"%s\". %s", kFunction, key, value.GetMessageText() );
			}
		}
		// Only the value is popped; lua_next needs the key left on top to find the next pair.
		lua_pop( L, 1 );
	}

	if ( 0 == preferences.GetCount() )
	{
		if ( 0 == entries ) { LumoraLuaWarning( L, "%s was given an empty preference table", kFunction ); }
		else { LumoraLuaWarning( L, "%s could write none of the preferences it was given", kFunction ); }
		lua_pushboolean( L, 0 );
		return 1;
	}
	MPlatform* platform = Platform( L );
	// Without a platform the && stops early and the answer is false with nothing logged.
	bool ok = platform && ReportStatus( L, kFunction, platform->SetPreferences( category, preferences ) );
	lua_pushboolean( L, ok );
	return 1;
}

int
deletePreferences( lua_State* L )
{
	// Follows the pattern of setPreferences, but the second argument is an array whose values are
	// the keys to delete. Unusable elements are warned about and skipped, and the remaining ones
	// go to the platform in one call.
	static const char kFunction[] = "system.deletePreferences()";
	const char* category = CheckWritableCategory( L, kFunction, "delete from" );
	if ( ! category )
	{
		lua_pushboolean( L, 0 );
		return 1;
	}
	if ( ! lua_istable( L, 2 ) )
	{
		LumoraLuaError( L, "%s argument 2 must be set to an array of preference key strings", kFunction );
		lua_pushboolean( L, 0 );
		return 1;
	}

	std::vector< const char* > names;
	// The length is 0 for a table with only string keys, so { a = "x" } is handled as an empty
	// array. Once the length is positive, the walk visits every pair, not just the array part.
	if ( lua_objlen( L, 2 ) > 0 )
	{
		lua_pushnil( L );
		while ( lua_next( L, 2 ) )
		{
			const char* name = NonEmptyString( L, -1 );
			if ( name )
			{
				// The table keeps the string alive while the names are used.
				names.push_back( name );
			}
			else
			{
				// A key that is not a number is reported as position 0; testing the type first
				// also avoids converting the key that lua_next still needs.
				int position = ( LUA_TNUMBER == lua_type( L, -2 ) ) ? (int)lua_tointeger( L, -2 ) : 0;
				LumoraLuaWarning( L, "%s - preference key[%d] must be set to a non-empty string", kFunction, position );
			}
			lua_pop( L, 1 );
		}
	}
	if ( names.empty() )
	{
		LumoraLuaWarning( L, "%s was given an empty preference name array", kFunction );
		lua_pushboolean( L, 0 );
		return 1;
	}
	MPlatform* platform = Platform( L );
	bool ok = platform && ReportStatus( L, kFunction, platform->DeletePreferences( category, names.data(), (U32)names.size() ) );
	lua_pushboolean( L, ok );
	return 1;
}

int
request( lua_State* L )
{
	// Stays null after a logged argument error, and the platform is still called with that null
	// action.
	const char* action = nullptr;
	if ( lua_gettop( L ) < 1 )
	{
		LumoraLuaError( L, "system.request() expects at least one parameter (action name)" );
	}
	else if ( LUA_TSTRING != lua_type( L, 1 ) )
	{
		LumoraLuaError( L, "system.request() expects a string as parameter #1 (got %s)", luaL_typename( L, 1 ) );
	}
	else
	{
		action = lua_tostring( L, 1 );
	}
	MPlatform* platform = Platform( L );
	// This is a stack index rather than a value; 0 is not a valid Lua index and so marks that no
	// options table was given.
	int options = lua_istable( L, 2 ) ? 2 : 0;
	lua_pushboolean( L, platform && platform->RequestSystem( L, action, options ) );
	return 1;
}


// --------------------------------------------------------------------------
// Device: information, event sources, sensors, vibration
// --------------------------------------------------------------------------

const char kNotificationMetatable[] = "notification";
const char kSystemMetatable[] = "LuaLibSystem";

MPlatformDevice*
Device( lua_State* L )
{
	// The device belongs to the platform and is returned as a pointer only so that a missing
	// platform can be expressed as null.
	MPlatform* platform = Platform( L );
	return platform ? &platform->GetDevice() : nullptr;
}

// The event type named by the last argument; -1 when it is no string or no known name.
int
LastArgumentEventType( lua_State* L )
{
	// Reading the last argument makes system.beginListener( "key" ) and system:beginListener(
	// "key" ) equivalent, since the colon form puts the table itself first.
	int top = lua_gettop( L );
	if ( top < 1 || LUA_TSTRING != lua_type( L, top ) ) { return MPlatformDevice::kUnknownEvent; }
	return LuaLibSystem::EventTypeForName( lua_tostring( L, top ) );
}

// The physics world's reporting bit of a collision event type (6..9), else 0.
U32
PhysicsReportingBit( int type )
{
	// The shift is the distance from the first collision event plus one: type 6 gives 1 << 1 = 2
	// and type 9 gives 1 << 4 = 16. Bit 0 is never produced. This relies on the collision types
	// being consecutive in the enumeration.
	return ( type >= MPlatformDevice::kCollisionEvent && type <= MPlatformDevice::kParticleCollisionEvent )
		? ( 1u << ( type - MPlatformDevice::kCollisionEvent + 1 ) ) : 0;
}

// beginListener and endListener: collision events switch the physics world's reporting,
// the other event types the device's source.
void
SwitchListener( lua_State* L, bool on )
{
	int type = LastArgumentEventType( L );
	// An unknown name or a last argument that is not a string ends here without a message.
	if ( type < 0 ) { return; }
	// A collision type returns from this branch even when there is no physics world, so it never
	// reaches the device.
	if ( U32 bit = PhysicsReportingBit( type ) )
	{
		Runtime* runtime = LuaContext::GetRuntime( L );
		MRuntimePhysics* physics = runtime ? runtime->GetPhysicsWorld() : nullptr;
		if ( physics ) { physics->SetProperty( bit, on ); }
		return;
	}
	MPlatformDevice* device = Device( L );
	if ( ! device ) { return; }
	if ( on ) { device->BeginNotification( (MPlatformDevice::EventType)type ); }
	else { device->EndNotification( (MPlatformDevice::EventType)type ); }
}

int
beginListener( lua_State* L )
{
	SwitchListener( L, true );
	return 0;
}

int
endListener( lua_State* L )
{
	SwitchListener( L, false );
	return 0;
}

int
hasEventSource( lua_State* L )
{
	int type = LastArgumentEventType( L );
	MPlatformDevice* device = Device( L );
	// Unlike SwitchListener, this asks the device about collision types too instead of treating
	// them separately.
	lua_pushboolean( L, type >= 0 && device && device->HasEventSource( (MPlatformDevice::EventType)type ) );
	return 1;
}

// activate and deactivate: a feature the device handles itself, else the event source.
int
SwitchFeature( lua_State* L, bool on )
{
	int top = lua_gettop( L );
	bool controller = top >= 1 && LUA_TSTRING == lua_type( L, top )
		&& 0 == strcmp( lua_tostring( L, top ), "controllerUserInteraction" );
	MPlatformDevice::FeatureType feature = controller
		? MPlatformDevice::kControllerUserInteraction : MPlatformDevice::kUnknownFeature;
	MPlatformDevice* device = Device( L );
	// The device is asked first, even when the feature is unknown. If it declines, the same
	// argument is read again as an event name, so activate( "multitouch" ) then acts like
	// beginListener( "multitouch" ).
	bool handled = device && ( on ? device->Activate( feature ) : device->Deactivate( feature ) );
	if ( ! handled ) { SwitchListener( L, on ); }
	return 0;
}

int
activate( lua_State* L )
{
	return SwitchFeature( L, true );
}

int
deactivate( lua_State* L )
{
	return SwitchFeature( L, false );
}

void
PushOptionalString( lua_State* L, const char* text )
{
	if ( text ) { lua_pushstring( L, text ); }
	else { lua_pushnil( L ); }
}

const char kCredits[] =
	"Lumora runtime: engine, display, physics and platform layers by the Lumora developers.";
const char kCopyright[] = "Copyright (c) the Lumora developers. All rights reserved.";

int
getInfo( lua_State* L )
{
	// The key passes through three stages: the identifier table, the fixed names, and finally the
	// display and platform. A number is accepted because lua_tostring converts it, but it matches
	// none of the names here and so reaches the last stage.
	int keyType = lua_type( L, 1 );
	if ( LUA_TSTRING != keyType && LUA_TNUMBER != keyType )
	{
		LumoraLuaError( L, "system.getInfo() takes a string as its first parameter" );
		return 0;
	}
	const char* key = lua_tostring( L, 1 );
	MPlatform* platform = Platform( L );
	MPlatformDevice* device = platform ? &platform->GetDevice() : nullptr;
	Runtime* runtime = LuaContext::GetRuntime( L );

	static const struct { const char* key; MPlatformDevice::IdentifierType type; } kIdentifiers[] =
	{
		{ "deviceID", MPlatformDevice::kDeviceIdentifier },
		{ "hardwareId", MPlatformDevice::kHardwareIdentifier },
		{ "osId", MPlatformDevice::kOSIdentifier },
		{ "macId", MPlatformDevice::kMacIdentifier },
		{ "udid", MPlatformDevice::kUdidIdentifier },
		{ "iosAdvertisingIdentifier", MPlatformDevice::kIOSAdvertisingIdentifier },
		{ "iosIdentifierForVendor", MPlatformDevice::kIOSIdentifierForVendor },
	};
	for ( const auto& identifier : kIdentifiers )
	{
		if ( 0 == strcmp( key, identifier.key ) )
		{
			PushOptionalString( L, device ? device->GetUniqueIdentifier( identifier.type ) : nullptr );
			return 1;
		}
	}

	if ( 0 == strcmp( key, "name" ) ) { PushOptionalString( L, device ? device->GetName() : nullptr ); }
	else if ( 0 == strcmp( key, "manufacturer" ) ) { PushOptionalString( L, device ? device->GetManufacturer() : nullptr ); }
	else if ( 0 == strcmp( key, "model" ) ) { PushOptionalString( L, device ? device->GetModel() : nullptr ); }
	else if ( 0 == strcmp( key, "environment" ) )
	{
		// The order must match the device's environment values: 1 gives "device". A missing device
		// counts as -1 and, like any value outside 0..2, gives nil.
		static const char* const kEnvironments[] = { "simulator", "device", "browser" };
		int environment = device ? (int)device->GetEnvironment() : -1;
		PushOptionalString( L, ( environment >= 0 && environment <= 2 ) ? kEnvironments[environment] : nullptr );
	}
	else if ( 0 == strcmp( key, "platformName" ) ) { PushOptionalString( L, device ? device->GetPlatformName() : nullptr ); }
	else if ( 0 == strcmp( key, "platform" ) ) { PushOptionalString( L, device ? device->GetPlatform() : nullptr ); }
	else if ( 0 == strcmp( key, "platformVersion" ) ) { PushOptionalString( L, device ? device->GetPlatformVersion() : nullptr ); }
	else if ( 0 == strcmp( key, "graphicsPipelineVersion" ) ) { lua_pushstring( L, "2.0" ); }
	else if ( 0 == strcmp( key, "graphicsBackend" ) ) { PushOptionalString( L, runtime ? runtime->GetBackendName() : nullptr ); }
	else if ( 0 == strcmp( key, "architectureInfo" ) ) { PushOptionalString( L, device ? device->GetArchitectureInfo() : nullptr ); }
	else if ( 0 == strcmp( key, "supportsScreenCapture" ) ) { lua_pushboolean( L, 0 ); }
	else if ( 0 == strcmp( key, "targetAppStore" ) )
	{
		// The provider is asked on each call, whereas store.target keeps the name read when the
		// store library was opened.
		PlatformStoreProvider* provider = LuaLibStore::GetProvider( L );
		const char* target = provider ? provider->GetTargetedStoreName() : nullptr;
		lua_pushstring( L, target ? target : "none" );
	}
	else if ( 0 == strcmp( key, "version" ) ) { lua_pushstring( L, "3.0.0" ); }
	else if ( 0 == strcmp( key, "build" ) ) { lua_pushstring( L, "2026.3731" ); }
	else if ( 0 == strcmp( key, "credits" ) ) { lua_pushstring( L, kCredits ); }
	else if ( 0 == strcmp( key, "copyright" ) ) { lua_pushstring( L, kCopyright ); }
	else
	{
		// The display's keys (GPU and textures), then the platform's own.
		MRuntimeDisplay* display = runtime ? runtime->GetDisplay() : nullptr;
		if ( display )
		{
			// The return value is the number of Lua results pushed, and 0 passes the key on to the
			// platform. The platform's own count is returned as it is, so a key nobody knows can
			// yield no value at all.
			int pushed = display->PushSystemInfo( L, key );
			if ( pushed > 0 ) { return pushed; }
		}
		return platform ? platform->PushSystemInfo( L, key ) : 0;
	}
	return 1;
}

int
vibrate( lua_State* L )
{
	// Both arguments are optional: anything other than a string, a number included, reaches the
	// device as null.
	const char* type = LUA_TSTRING == lua_type( L, 1 ) ? lua_tostring( L, 1 ) : nullptr;
	const char* style = LUA_TSTRING == lua_type( L, 2 ) ? lua_tostring( L, 2 ) : nullptr;
	if ( MPlatformDevice* device = Device( L ) ) { device->Vibrate( type, style ); }
	return 0;
}

// The frequency argument of the interval setters, clamped to 10..100 with a warning.
U32
CheckFrequency( lua_State* L, const char* function )
{
	const int kMinimum = 10, kMaximum = 100;
	// lua_tonumber reads a missing or non-numeric argument as 0, which then warns and becomes 10.
	// Likewise 5 becomes 10 and 250 becomes 100, while 60 passes unchanged.
	int frequency = Rtt_ToInt32( lua_tonumber( L, 1 ) );
	if ( frequency < kMinimum )
	{
		LumoraLuaWarning( L, "%s frequency of %d below minimum. Using minimum allowed frequency of %d instead",
			function, frequency, kMinimum );
		frequency = kMinimum;
	}
	else if ( frequency > kMaximum )
	{
		LumoraLuaWarning( L, "%s frequency of %d above maximum. Using maximum allowed frequency of %d instead",
			function, frequency, kMaximum );
		frequency = kMaximum;
	}
	// After clamping the value is positive, so the change to unsigned cannot alter it.
	return (U32)frequency;
}

int
setAccelerometerInterval( lua_State* L )
{
	U32 frequency = CheckFrequency( L, "system.setAccelerometerInterval()" );
	if ( MPlatformDevice* device = Device( L ) ) { device->SetAccelerometerInterval( frequency ); }
	return 0;
}

int
setGyroscopeInterval( lua_State* L )
{
	U32 frequency = CheckFrequency( L, "system.setGyroscopeInterval()" );
	if ( MPlatformDevice* device = Device( L ) ) { device->SetGyroscopeInterval( frequency ); }
	return 0;
}

// A number argument as a float, negative values (and NaN) as 0.
float
NonNegativeFloat( lua_State* L, int index )
{
	float value = Rtt_ToFloat( lua_tonumber( L, index ) );
	// The comparison is written this way round for NaN: it compares false and so becomes 0,
	// whereas testing for value < 0 would let it through. A missing argument also ends up as 0.
	return value > 0.0f ? value : 0.0f;
}

int
setLocationAccuracy( lua_State* L )
{
	if ( MPlatformDevice* device = Device( L ) ) { device->SetLocationAccuracy( NonNegativeFloat( L, 1 ) ); }
	return 0;
}

int
setLocationThreshold( lua_State* L )
{
	if ( MPlatformDevice* device = Device( L ) ) { device->SetLocationThreshold( NonNegativeFloat( L, 1 ) ); }
	return 0;
}

int
setTapDelay( lua_State* L )
{
	if ( MPlatform* platform = Platform( L ) ) { platform->SetTapDelay( NonNegativeFloat( L, 1 ) ); }
	return 0;
}

int
getInputDevices( lua_State* L )
{
	MPlatformDevice* device = Device( L );
	if ( ! device )
	{
		// An empty table instead of nil lets scripts loop over the result without a test.
		lua_newtable( L );
		return 1;
	}
	const ReadOnlyDeviceList& devices = device->GetInputDeviceManager().GetDevices();
	lua_createtable( L, devices.GetCount(), 0 );
	for ( S32 i = 0; i < devices.GetCount(); i++ )
	{
		// PushTo has to leave exactly one value, because lua_rawseti takes the top and expects the
		// table just below it. The list counts from 0 and Lua from 1, so device 0 is stored at
		// index 1.
		devices.GetByIndex( i )->PushTo( L );
		lua_rawseti( L, -2, i + 1 );
	}
	return 1;
}

// --------------------------------------------------------------------------
// Notifications
// --------------------------------------------------------------------------

int
ReleaseNotification( lua_State* L )
{
	// A finalizer: another kind's userdata given this metatable is left alone.
	void** block = static_cast< void** >( Lua::FinalizedKind( L, kNotificationMetatable ) );
	MPlatform* platform = Platform( L );
	if ( block && *block && platform ) { platform->ReleaseNotification( *block ); }
	// Cleared after the release, so a second finalizer run or a later cancelNotification finds
	// null and does not hand the platform a released handle.
	if ( block ) { *block = nullptr; }
	return 0;
}

int
scheduleNotification( lua_State* L )
{
	LumoraLuaWarning( L, "system.scheduleNotification: This function has been deprecated, use 'plugin.notifications' instead." );
	MPlatform* platform = Platform( L );
	void* notification = platform ? platform->ScheduleNotification( L, 1 ) : nullptr;
	// A missing platform and a platform that scheduled nothing look the same to the script: both
	// give nil.
	if ( ! notification )
	{
		lua_pushnil( L );
		return 1;
	}
	// The userdata carries the platform's handle, and the metatable's finalizer,
	// ReleaseNotification, gives it back when Lua collects the userdata.
	Lua::PushUserdata( L, notification, kNotificationMetatable );
	return 1;
}

int
cancelNotification( lua_State* L )
{
	LumoraLuaWarning( L, "system.cancelNotification: This function has been deprecated, use 'plugin.notifications' instead." );
	MPlatform* platform = Platform( L );
	int type = lua_type( L, 1 );
	// Only a call with no argument at all passes null to the platform. An explicit nil goes
	// through CheckKind together with userdata, so a variable that happens to be nil is not
	// mistaken for the form without arguments. Other types do nothing further.
	if ( LUA_TNONE == type )
	{
		if ( platform ) { platform->CancelNotification( nullptr ); }
	}
	else if ( LUA_TUSERDATA == type || LUA_TNIL == type )
	{
		void** block = static_cast< void** >( Lua::CheckKind( L, 1, kNotificationMetatable ) );
		// A released handle is no longer the platform's: it cancels nothing.
		if ( block && *block && platform ) { platform->CancelNotification( *block ); }
	}
	return 0;
}

// --------------------------------------------------------------------------
// The system table's read-only properties
// --------------------------------------------------------------------------

class SystemProxyVTable : public LuaProxyVTable
{
	public:
		// The table has no state of its own, so one instance serves every Lua state. It is built
		// on first use and lasts until the program exits, which keeps the reference passed to
		// LuaProxyConstant in Open valid.
		static const SystemProxyVTable& Instance()
		{
			static const SystemProxyVTable sInstance;
			return sInstance;
		}

		// The proxied object is ignored; both values are found through L. The return value is the
		// number of results pushed, so 0 tells the caller that the key is not one of these.
		int ValueForKey( lua_State* L, const MLuaProxyable&, const char key[], bool ) const override
		{
			if ( ! key ) { return 0; }
			// Stays -1 when the key matches neither property, and the negative test below then
			// ends without a value.
			int orientation = -1;
			if ( 0 == strcmp( key, "orientation" ) )
			{
				MPlatformDevice* device = Device( L );
				orientation = device ? (int)device->GetOrientation() : DeviceOrientation::kUnknown;
			}
			else if ( 0 == strcmp( key, "launchOrientation" ) )
			{
				Runtime* runtime = LuaContext::GetRuntime( L );
				MRuntimeDisplay* display = runtime ? runtime->GetDisplay() : nullptr;
				orientation = display ? display->GetLaunchOrientationValue() : DeviceOrientation::kUnknown;
			}
			if ( orientation < 0 ) { return 0; }
			lua_pushstring( L, DeviceOrientation::StringForType( orientation ) );
			return 1;
		}

		// Refuses every assignment that arrives through the proxy.
		bool SetValueForKey( lua_State*, MLuaProxyable&, const char[], int ) const override { return false; }
};

} // namespace

int
LuaLibSystem::EventTypeForName( const char* name )
{
	static const struct { const char* name; int type; } kSources[] =
	{
		{ "orientation", MPlatformDevice::kOrientationEvent },
		{ "accelerometer", MPlatformDevice::kAccelerometerEvent },
		{ "gyroscope", MPlatformDevice::kGyroscopeEvent },
		{ "location", MPlatformDevice::kLocationEvent },
		{ "heading", MPlatformDevice::kHeadingEvent },
		{ "multitouch", MPlatformDevice::kMultitouchEvent },
		{ "collision", MPlatformDevice::kCollisionEvent },
		{ "preCollision", MPlatformDevice::kPreCollisionEvent },
		{ "postCollision", MPlatformDevice::kPostCollisionEvent },
		{ "particleCollision", MPlatformDevice::kParticleCollisionEvent },
		{ "key", MPlatformDevice::kKeyEvent },
		{ "inputDeviceStatus", MPlatformDevice::kInputDeviceStatusEvent },
		{ "mouse", MPlatformDevice::kMouseEvent },
	};
	// A null name and an unlisted one give the same answer, which callers here recognise by its
	// being negative. The comparison is case-sensitive, so "Key" is not "key".
	if ( ! name ) { return MPlatformDevice::kUnknownEvent; }
	for ( const auto& source : kSources )
	{
		if ( 0 == strcmp( name, source.name ) ) { return source.type; }
	}
	return MPlatformDevice::kUnknownEvent;
}

// ----------------------------------------------------------------------------

const void*
LuaLibSystem::GetDirectoryKeyBase()
{
	// The array matters for its addresses, not its contents; static storage keeps them distinct
	// and unchanged for the whole run.
	return kDirectoryKeys;
}

void
LuaLibSystem::PushDirectory( lua_State* L, int directory )
{
	// Keeps the handle inside the key array: with 12 directories, both -1 and 12 become the
	// resource directory.
	if ( directory < 0 || directory >= kNumDirectories ) { directory = MPlatform::kResourceDir; }
	lua_pushlightuserdata( L, Lua::ConstantHandle( kDirectoryKeys, directory ) );
}

int
LuaLibSystem::ToDirectory( lua_State* L, int index )
{
	return ToDirectoryOrDefault( L, index, MPlatform::kResourceDir );
}

int
LuaLibSystem::ToDirectoryOrDefault( lua_State* L, int index, int defaultDirectory )
{
	// Values that are not light userdata never reach the address lookup. The default is passed on
	// as well, for light userdata that is not one of the directory handles.
	if ( ! lua_islightuserdata( L, index ) ) { return defaultDirectory; }
	return Lua::ConstantHandleToIndex( kDirectoryKeys, lua_touserdata( L, index ), kNumDirectories, defaultDirectory );
}

bool
LuaLibSystem::IsWritableDirectory( int directory )
{
	// Bit n of the mask answers for directory n. 0x886 is binary 1000 1000 0110, so bits 1, 2, 7
	// and 11 say yes: for 2 the shift gives 0x221, whose lowest bit is 1, and for 3 it gives
	// 0x110, whose lowest bit is 0. The range test comes first so the shift stays valid, and
	// renumbering the directories means changing the mask.
	return directory >= 0 && directory < kNumDirectories && 0 != ( ( 0x886 >> directory ) & 1 );
}

const char*
LuaLibSystem::ToFilenameAndBaseDir( lua_State* L, int& index, int& outDirectory )
{
	int type = lua_type( L, index );
	// On this exit neither index nor outDirectory has been changed.
	if ( LUA_TSTRING != type && LUA_TNUMBER != type ) { return nullptr; }
	// The pointer belongs to the Lua string in this stack slot, so callers must use it while the
	// string is still reachable.
	const char* filename = lua_tostring( L, index );
	++index;
	outDirectory = MPlatform::kResourceDir;
	// The index ends just past what was consumed: with a name at 2 and a directory at 3 it becomes
	// 4, without a directory 3. A value of another type is left for the caller as the next
	// argument.
	if ( lua_islightuserdata( L, index ) )
	{
		outDirectory = ToDirectory( L, index );
		++index;
	}
	return filename;
}

bool
LuaLibSystem::PushPathForTable( lua_State* L, int index, bool& outIsImage )
{
	// A relative index would point elsewhere after the pushes below, so it is made absolute first.
	index = Lua::Normalize( L, index );
	int top = lua_gettop( L );
	if ( ! lua_istable( L, index ) ) { return false; }
	lua_getfield( L, index, "type" );
	// The flag is only ever set, never cleared, so the caller has to start it at false. It can be
	// set even when no path is found afterwards.
	if ( LUA_TSTRING == lua_type( L, -1 ) && 0 == strcasecmp( lua_tostring( L, -1 ), "image" ) ) { outIsImage = true; }
	lua_getfield( L, index, "filename" );
	int type = lua_type( L, -1 );
	if ( LUA_TSTRING == type || LUA_TNUMBER == type )
	{
		lua_getfield( L, index, "baseDir" );
		// The stack now holds type at top + 1, filename at top + 2 and baseDir at top + 3. A base
		// of top + 1 makes PathForFile read the last two as its name and directory; its third
		// argument, at top + 4, does not exist, so no file test is requested.
		if ( lua_islightuserdata( L, -1 ) && PathForFile( L, lua_gettop( L ) - 2 ) > 0 )
		{
			// The path moves from top + 4 into the slot of type, and cutting the stack there
			// leaves one new value. A path that could not be found is a pushed nil and still
			// counts as success.
			lua_replace( L, top + 1 );
			lua_settop( L, top + 1 );
			return true;
		}
	}
	// Drops whatever was pushed, so a false answer leaves the stack at its original height.
	lua_settop( L, top );
	return false;
}

int
LuaLibSystem::PathForFile( lua_State* L, int base )
{
	const char* filename = nullptr;
	int nameType = lua_type( L, base + 1 );
	if ( LUA_TSTRING == nameType || LUA_TNUMBER == nameType )
	{
		size_t length = 0;
		filename = lua_tolstring( L, base + 1, &length );
		// A name over 127 bytes returns no value at all, unlike an unresolved path, which returns
		// nil.
		if ( length > kMaxFileNameLength ) { return 0; }
	}

	int directory = MPlatform::kResourceDir;
	int directoryType = lua_type( L, base + 2 );
	if ( LUA_TLIGHTUSERDATA == directoryType )
	{
		directory = ToDirectory( L, base + 2 );
	}
	else if ( LUA_TNIL != directoryType && LUA_TNONE != directoryType )
	{
		// A wrong type only warns; the lookup continues with the resource directory.
		LumoraLuaWarning( L, "system.pathForFile: invalid base directory (expected constant got a %s)",
			lua_typename( L, directoryType ) );
	}

	U32 flags = MPlatform::kDefaultPathFlags;
	// A true third argument asks the platform to test that the file exists; a missing, nil or
	// false one keeps the default flags.
	if ( LUA_TNONE != lua_type( L, base + 3 ) && lua_toboolean( L, base + 3 ) ) { flags = MPlatform::kTestFileExists; }

	MPlatform* platform = Platform( L );
	String path;
	// The file name is null here when the first argument was neither a string nor a number, and it
	// is passed on that way.
	if ( platform ) { platform->PathForFile( filename, (MPlatform::Directory)directory, flags, path ); }
	// Without a platform the path is still empty, so that case gives nil as well.
	if ( path.IsEmpty() )
	{
		lua_pushnil( L );
	}
	else
	{
		lua_pushstring( L, path.GetString() );
	}
	return 1;
}

void
LuaLibSystem::PushTable( lua_State* L )
{
	// Leaves the table on the stack in both cases. An existing one is reused, so fields already
	// put there by other code survive.
	lua_getglobal( L, "system" );
	if ( ! lua_istable( L, -1 ) )
	{
		lua_pop( L, 1 );
		lua_newtable( L );
		// lua_setglobal pops a value, so a copy is stored and the original stays for the caller.
		lua_pushvalue( L, -1 );
		lua_setglobal( L, "system" );
	}
}

void
LuaLibSystem::Open( lua_State* L, Runtime& )
{
	// The runtime is not needed while opening, because the functions look it up through LuaContext
	// when they are called.
	Open( L );
}

void
LuaLibSystem::Open( lua_State* L )
{
	// The system table stays on the stack until the last line, and each step below must return the
	// stack to that state, since the fields are set at -2.
	PushTable( L );

	static const luaL_Reg kFunctions[] =
	{
		{ "pathForFile", &pathForFile },
		{ "pathForTable", &pathForTable },
		{ "beginListener", &beginListener },
		{ "endListener", &endListener },
		{ "hasEventSource", &hasEventSource },
		{ "getInfo", &getInfo },
		{ "getTimer", &getTimer },
		{ "openURL", &openURL },
		{ "canOpenURL", &canOpenURL },
		{ "vibrate", &vibrate },
		{ "setIdleTimer", &setIdleTimer },
		{ "getIdleTimer", &getIdleTimer },
		{ "getPreference", &getPreference },
		{ "setPreference", &setPreference },
		{ "setPreferences", &setPreferences },
		{ "deletePreference", &deletePreference },
		{ "deletePreferences", &deletePreferences },
		{ "scheduleNotification", &scheduleNotification },
		{ "cancelNotification", &cancelNotification },
		{ "request", &request },
		{ "getInputDevices", &getInputDevices },
		{ "setAccelerometerInterval", &setAccelerometerInterval },
		{ "setGyroscopeInterval", &setGyroscopeInterval },
		{ "setLocationAccuracy", &setLocationAccuracy },
		{ "setLocationThreshold", &setLocationThreshold },
		{ "setTapDelay", &setTapDelay },
		{ "activate", &activate },
		{ "deactivate", &deactivate },
		{ nullptr, nullptr }
	};
	// The functions are set one at a time on whichever table PushTable supplied, up to the entry
	// with the null name; an existing field of the same name is overwritten.
	for ( const luaL_Reg* f = kFunctions; f->name; ++f )
	{
		lua_pushcfunction( L, f->func );
		lua_setfield( L, -2, f->name );
	}

	static const struct { const char* name; int directory; } kDirectories[] =
	{
		{ "ResourceDirectory", MPlatform::kResourceDir },
		{ "DocumentsDirectory", MPlatform::kDocumentsDir },
		{ "TemporaryDirectory", MPlatform::kTmpDir },
		{ "CachesDirectory", MPlatform::kCachesDir },
		{ "SystemCachesDirectory", MPlatform::kSystemCachesDir },
		{ "PluginsDirectory", MPlatform::kPluginsDir },
		{ "VirtualTexturesDirectory", MPlatform::kVirtualTexturesDir },
		{ "ApplicationSupportDirectory", MPlatform::kApplicationSupportDir },
	};
	for ( const auto& d : kDirectories )
	{
		PushDirectory( L, d.directory );
		lua_setfield( L, -2, d.name );
	}

	// Registered here so that the metatable, with its finalizer, exists before
	// scheduleNotification can push a handle under this name.
	Lua::InitializeGCMetatable( L, kNotificationMetatable, &ReleaseNotification );

	// The table's read-only properties (orientation, launchOrientation) through a proxy
	// constant as its metatable's __index.
	LuaProxyConstant::InitializeMetatable( L );
	luaL_newmetatable( L, kSystemMetatable );
	LuaProxyConstant* constant = new LuaProxyConstant( SystemProxyVTable::Instance() );
	// Push has to leave one value on top, which becomes the metatable's __index. As Lua uses
	// __index only for absent keys, the functions and directory constants set above never go
	// through the proxy.
	constant->Push( L );
	lua_setfield( L, -2, "__index" );
	lua_setmetatable( L, -2 );
	// lua_setmetatable has already taken the metatable, so this removes the system table and
	// leaves the stack as Open found it.
	lua_pop( L, 1 );
}

} // namespace Rtt
