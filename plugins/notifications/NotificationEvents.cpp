/*
 * Builds the Lua event tables for local notifications, remote notifications and push registration,
 * and sends them to the Lua runtime's dispatchEvent. The base Push creates a table with the type
 * and application state and leaves it on the stack; the derived versions call it first, then add
 * their own fields to that table. Dispatch has PrepareDispatch lay out the call, makes it and
 * restores the stack. In the other direction, CreateAndSchedule turns Lua arguments into a host
 * notification with a fire date. The text helpers skip values of an unsuitable type, so such a
 * field stays nil in the event.
 */
#include "NotificationEvents.h"

#include "platform/host/services/Rtt_HostNotifications.h"

#include "Core/Rtt_NumberConversion.h"
#include "Events/Rtt_EventNames.h"
#include "Events/Rtt_LumoraEvent.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_LumoraLuaObjC.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Lumora
{

using Rtt::NativeValue;

namespace
{

// Sets t[key] from a text source: a string as such, a dictionary as a table; anything else
// sets nothing.
void
SetText( lua_State* L, int t, const char* key, const NativeValue* value )
{
	if ( ! value || ( NativeValue::kString != value->GetType() && NativeValue::kDictionary != value->GetType() ) ) { return; }
	// t has to be an absolute index: the pushed value moves the top before lua_setfield uses t.
	if ( Rtt::LumoraLuaObjC::PushLuaValue( L, *value ) ) { lua_setfield( L, t, key ); }
}

// A badge value: a number, or text that reads as one.
bool
IntegerOf( const NativeValue* value, lua_Integer& result )
{
	// On false, result is left as it was, so a caller can preset a default.
	if ( ! value ) { return false; }
	double n = 0.0;
	if ( NativeValue::kNumber == value->GetType() ) { n = value->GetNumber(); }
	else if ( NativeValue::kString == value->GetType() ) { n = strtod( value->GetString().c_str(), nullptr ); }
	else if ( NativeValue::kBoolean == value->GetType() ) { n = value->GetBoolean() ? 1.0 : 0.0; }
	else { return false; }
	result = (lua_Integer)Rtt_ToInt32( n );
	return true;
}

// t.custom from a value that converts to a table.
void
SetCustom( lua_State* L, int t, const NativeValue* value )
{
	if ( ! value || NativeValue::kNull == value->GetType() || NativeValue::kData == value->GetType() ) { return; }
	if ( Rtt::LumoraLuaObjC::PushLuaValue( L, *value ) ) { lua_setfield( L, t, "custom" ); }
}

// A string shorter than the prefix never matches, because compare then sees fewer characters than
// the prefix has.
bool
StartsWith( const std::string& s, const char* prefix )
{
	return 0 == s.compare( 0, strlen( prefix ), prefix );
}

// A calendar field of the date table: its integer value, or fallback when it is absent or
// not a number.
int
Field( lua_State* L, int t, const char* key, int fallback )
{
	lua_getfield( L, t, key );
	int value = fallback;
	// lua_type is strict where lua_isnumber is not: a numeric string such as "5" takes the
	// fallback.
	if ( LUA_TNUMBER == lua_type( L, -1 ) )
	{
		// Far beyond any calendar, yet clear of overflow in the date arithmetic.
		value = std::max( -1000000000, std::min( 1000000000, Rtt_ToInt32( lua_tonumber( L, -1 ) ) ) );
	}
	lua_pop( L, 1 );
	return value;
}

} // namespace

// ----------------------------------------------------------------------------
// NotificationEvent
// ----------------------------------------------------------------------------

const char*
NotificationEvent::StringForType( int type )
{
	return Rtt::EventNames::NotificationType( type );
}

const char*
NotificationEvent::StringForApplicationState( int state )
{
	return Rtt::EventNames::NotificationApplicationState( state );
}

const char*
NotificationEvent::Name() const
{
	return "notification";
}

int
NotificationEvent::Push( lua_State* L ) const
{
	// The new table is on top, so once a value is pushed above it the table is at -2 for each
	// lua_setfield.
	LumoraLuaNewEvent( L, Name() );
	lua_pushstring( L, StringForType( fType ) );
	lua_setfield( L, -2, LumoraEventTypeKey() );
	lua_pushstring( L, StringForApplicationState( fApplicationState ) );
	lua_setfield( L, -2, "applicationState" );
	return 1;
}

int
NotificationEvent::PrepareDispatch( lua_State* L ) const
{
	LumoraLuaPushRuntime( L );
	lua_getfield( L, -1, "dispatchEvent" );
	// Moves the function below the runtime object, which becomes the first argument. The stack
	// then reads dispatchEvent, runtime, event, as for a Lua method call with two arguments.
	lua_insert( L, -2 );
	Push( L );
	return 2;
}

void
NotificationEvent::Dispatch( lua_State* L ) const
{
	int top = lua_gettop( L );
	LumoraLuaDoCall( L, PrepareDispatch( L ), 0 );
	// Drops whatever the call left behind, so the caller's stack height is the same before and
	// after.
	lua_settop( L, top );
}

// ----------------------------------------------------------------------------
// IPhoneNotificationEvent
// ----------------------------------------------------------------------------

NotificationEvent::_ApplicationState
IPhoneNotificationEvent::ToApplicationState( int platformState )
{
	switch ( platformState )
	{
		case 0: return kActive;
		case 1: return kInactive;
		// 2 and every value not listed above count as background.
		default: return kBackground;
	}
}

// ----------------------------------------------------------------------------
// Local notifications
// ----------------------------------------------------------------------------

Rtt::HostLocalNotification*
IPhoneLocalNotificationEvent::CreateAndSchedule( lua_State* L, int index )
{
	// Made absolute so that index + 1 below names the options argument and pushes do not shift
	// either one.
	index = LumoraLuaNormalize( L, index );
	int timeType = lua_type( L, index );
	if ( LUA_TNUMBER != timeType && LUA_TTABLE != timeType )
	{
		// Raises a Lua error and does not come back; the return after it only satisfies the
		// compiler.
		luaL_typerror( L, index, "number or table" );
		return nullptr;
	}

	Rtt::HostNotifications& center = Rtt::HostNotifications::Shared();
	double now = center.Now();
	double fireDate = now;
	if ( LUA_TNUMBER == timeType )
	{
		double seconds = lua_tonumber( L, index );
		// Infinity and NaN count as no delay, so the fire date is always finite for a finite
		// clock.
		fireDate = now + ( std::isfinite( seconds ) ? seconds : 0.0 );
	}
	else
	{
		// Calendar fields in UTC; what is missing comes from today's date where the device is.
		time_t t = (time_t)std::floor( now );
		struct tm today = {};
		localtime_r( &t, &today );
		struct tm date = {};
		// tm_year counts from 1900: 2030 is stored as 130. Without a year, the 1900 added to
		// today's value is taken off again.
		date.tm_year = Field( L, index, "year", today.tm_year + 1900 ) - 1900;
		// The fallback 0 is outside 1 to 12, so a missing month and an invalid one such as 13 both
		// end up as today's month. A valid month is shifted to tm_mon's range: 12 becomes 11.
		int month = Field( L, index, "month", 0 );
		date.tm_mon = ( month >= 1 && month <= 12 ) ? month - 1 : today.tm_mon;
		date.tm_mday = Field( L, index, "day", today.tm_mday );
		// A missing time of day means midnight, not the current time.
		date.tm_hour = Field( L, index, "hour", 0 );
		date.tm_min = Field( L, index, "min", 0 );
		date.tm_sec = Field( L, index, "sec", 0 );
		// timegm reads the fields as UTC and carries values out of range over: January 32 becomes
		// February 1, and hour 25 becomes 1 o'clock the next day.
		fireDate = (double)timegm( &date );
	}

	NativeValue options = NativeValue::NewDictionary();
	if ( lua_istable( L, index + 1 ) )
	{
		// Each option is copied only when its Lua type fits; others are left out without an error.
		// Every lua_getfield is paired with a lua_pop, also when the value is skipped.
		int o = index + 1;
		lua_getfield( L, o, "alert" );
		if ( lua_type( L, -1 ) == LUA_TSTRING || lua_istable( L, -1 ) )
		{
			options.Set( "alert", Rtt::NativeValueFromLua( L, -1 ) );
		}
		lua_pop( L, 1 );
		lua_getfield( L, o, "badge" );
		if ( LUA_TNUMBER == lua_type( L, -1 ) ) { options.Set( "badge", NativeValue::Number( lua_tonumber( L, -1 ) ) ); }
		lua_pop( L, 1 );
		lua_getfield( L, o, "sound" );
		if ( LUA_TSTRING == lua_type( L, -1 ) ) { options.Set( "sound", NativeValue::String( lua_tostring( L, -1 ) ) ); }
		lua_pop( L, 1 );
		lua_getfield( L, o, "custom" );
		if ( lua_istable( L, -1 ) ) { options.Set( "custom", Rtt::NativeDictionaryFromLuaTable( L, lua_gettop( L ) ) ); }
		lua_pop( L, 1 );
	}
	Rtt::HostLocalNotification* notification = Rtt::HostLocalNotification::FromOptions( options );
	notification->fireDate = fireDate;
	return notification;
}

int
IPhoneLocalNotificationEvent::Push( lua_State* L ) const
{
	NotificationEvent::Push( L );
	int t = lua_gettop( L );
	SetText( L, t, "title", fObject.Find( "alertTitle" ) );
	SetText( L, t, "alert", fObject.Find( "alertBody" ) );
	SetText( L, t, "action", fObject.Find( "alertAction" ) );
	SetText( L, t, "launchImage", fObject.Find( "alertLaunchImage" ) );
	SetText( L, t, "sound", fObject.Find( "soundName" ) );
	lua_Integer badge = 0;
	// The result is not checked: without a usable number badge stays 0, so a local event always
	// has the field.
	IntegerOf( fObject.Find( "applicationIconBadgeNumber" ), badge );
	lua_pushinteger( L, badge );
	lua_setfield( L, t, "badge" );
	SetCustom( L, t, fObject.Find( "userInfo" ) );
	return 1;
}

// ----------------------------------------------------------------------------
// Remote notifications
// ----------------------------------------------------------------------------

int
IPhoneRemoteNotificationEvent::Push( lua_State* L ) const
{
	NotificationEvent::Push( L );
	int t = lua_gettop( L );
	const NativeValue& p = fObject;

	// The source of the fields and the payload's style: a messaging-service payload keeps
	// them under "notification" or is marked by its message id.
	const NativeValue* s = p.Find( "notification" );
	bool messaging = nullptr != s;
	if ( ! s )
	{
		s = p.Find( "aps" );
		// With neither "notification" nor "aps", the fields are looked up at the payload's top
		// level.
		if ( ! s ) { s = &p; }
		messaging = nullptr != p.Find( "gcm.message_id" );
	}

	NativeValue collected;
	const NativeValue* customSource = &p;
	if ( messaging )
	{
		const NativeValue* body = s->Find( "body" );
		// "body" wins over "alert" when both are present.
		SetText( L, t, "alert", body ? body : s->Find( "alert" ) );
		SetText( L, t, "title", s->Find( "title" ) );
		SetText( L, t, "action", s->Find( "action-loc-key" ) );
		SetText( L, t, "launchImage", s->Find( "launch-image" ) );
		// Gathers the app's own top-level keys, leaving out those of the messaging service. From
		// "from", "gcm.message_id" and "score" = 5, only score remains.
		NativeValue entries = NativeValue::NewDictionary();
		for ( const auto& entry : p.GetDictionary() )
		{
			if ( NativeValue::kString != entry.first.GetType() ) { continue; }
			const std::string& key = entry.first.GetString();
			if ( "collapse_key" == key || "notification" == key || "from" == key || "aps" == key
				|| StartsWith( key, "google." ) || StartsWith( key, "gcm." ) ) { continue; }
			entries.Add( entry.first, entry.second );
		}
		if ( entries.Count() > 0 )
		{
			// Wrapped under "custom" so that the lookup shared by both styles finds the entries. A
			// payload key itself named "custom" therefore arrives one level deeper, as
			// custom.custom.
			collected = NativeValue::NewDictionary();
			collected.Set( "custom", entries );
			customSource = &collected;
		}
	}
	else
	{
		const NativeValue* alert = s->Find( "alert" );
		if ( alert && NativeValue::kDictionary == alert->GetType() )
		{
			// A dictionary alert is spread over the event's fields: its body becomes the alert
			// text, and without a body the event has no alert.
			SetText( L, t, "alert", alert->Find( "body" ) );
			SetText( L, t, "action", alert->Find( "action-loc-key" ) );
			SetText( L, t, "launchImage", alert->Find( "launch-image" ) );
		}
		else
		{
			SetText( L, t, "alert", alert );
		}
	}
	lua_Integer badge = 0;
	// Unlike in a local event, the field is set only when the payload has a badge, so Lua can tell
	// a missing badge from 0.
	if ( IntegerOf( s->Find( "badge" ), badge ) )
	{
		lua_pushinteger( L, badge );
		lua_setfield( L, t, "badge" );
	}
	SetText( L, t, "sound", s->Find( "sound" ) );

	const NativeValue* custom = customSource->Find( "custom" );
	// The top-level or gathered entries come first; "custom" inside the source of the other fields
	// is the fallback.
	SetCustom( L, t, custom ? custom : s->Find( "custom" ) );

	// The whole payload, including keys kept out of custom. The replace handler puts a replacement
	// character where text is not valid UTF-8; the default handler would throw.
	std::string json = Rtt::HostNotifications::JsonFromValue( p ).dump( 2, ' ', false, nlohmann::json::error_handler_t::replace );
	lua_pushlstring( L, json.data(), json.size() );
	lua_setfield( L, t, "iosPayload" );
	return 1;
}

// ----------------------------------------------------------------------------
// Registration
// ----------------------------------------------------------------------------

IPhoneRemoteNotificationRegistrationEvent::IPhoneRemoteNotificationRegistrationEvent( const std::string& token )
:	NotificationEvent( kRemoteRegistration, kActive ),
	fToken( token.empty() ? std::string( "unknown" ) : token ),
	fIsError( false )
{
}

// The unnamed bool only selects this overload over the one taking a token; its value is not used.
IPhoneRemoteNotificationRegistrationEvent::IPhoneRemoteNotificationRegistrationEvent( const std::string& error, bool )
:	NotificationEvent( kRemoteRegistration, kActive ),
	fError( error ),
	fIsError( true )
{
}

// The event carries either error or token, never both. An empty token was already turned into
// "unknown" by the constructor.
int
IPhoneRemoteNotificationRegistrationEvent::Push( lua_State* L ) const
{
	NotificationEvent::Push( L );
	if ( fIsError )
	{
		lua_pushlstring( L, fError.data(), fError.size() );
		lua_setfield( L, -2, "error" );
	}
	else
	{
		lua_pushlstring( L, fToken.data(), fToken.size() );
		lua_setfield( L, -2, "token" );
	}
	return 1;
}

} // namespace Lumora
