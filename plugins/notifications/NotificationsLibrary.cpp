/*
 * Implements the notifications module that Lua code requires: it checks the arguments of each call
 * and passes the work to the shared HostNotifications centre. Open makes one library object, wraps
 * it in a userdata and gives that userdata to every function as an upvalue; each function starts
 * with Enter to fetch it and to set the signature used in messages. Wrong arguments are mostly
 * logged and answered with no result instead of raising a Lua error. The notification types are
 * kept in the Lua registry by KeepConfiguredTypes and read back when the game registers, so they
 * must be stored before that call to have an effect.
 */
#include "NotificationsLibrary.h"

#include "NotificationEvents.h"
#include "NotificationsDelegate.h"

#include "platform/host/services/Rtt_HostNotifications.h"

#include "LumoraRuntime.h"

#include "Log/Rtt_Log.h"
#include "Lua/Rtt_LumoraLua.h"

#include <lua.hpp>

#include <cmath>
#include <cstdarg>
#include <string>

namespace Lumora
{

using Rtt::HostLocalNotification;
using Rtt::HostNotifications;

namespace
{

const char kLibraryMetatable[] = "LumoraNotificationsV2Plugin";
const char kNotificationMetatable[] = "notification";
// Registry key written by KeepConfiguredTypes and read by ConfiguredTypes; the types thus belong
// to one Lua state, unlike the token, which is shared by the process.
const char kTypesKey[] = "LumoraNotificationsConfiguredTypes";

// The library object: one per opened module, kept by the userdata that every function has
// as its upvalue.
struct NotificationsV2Plugin
{
	std::string signature; // names the running function in messages
	void* viewController;
};

// The plug-in's delegate of the user-notification centre (it answers none of the centre's
// optional messages), kept for the process while a library is open.
struct NotificationsPluginDelegate
{
	void* lumoraRuntime;
};
NotificationsPluginDelegate* sPluginDelegate = nullptr;

// The library object of the running function, its signature set; null without one.
NotificationsV2Plugin*
Enter( lua_State* L, const char* signature )
{
	NotificationsV2Plugin** ud = static_cast< NotificationsV2Plugin** >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	// The userdata holds a pointer that Finalizer sets to null, so a function called after that
	// gets null here and returns without doing anything.
	NotificationsV2Plugin* self = ud ? *ud : nullptr;
	if ( self ) { self->signature = signature; }
	return self;
}

// "ERROR: <position>: <signature>, <message>".
void
LogError( lua_State* L, const NotificationsV2Plugin& self, const char* format, ... )
{
	va_list args;
	va_start( args, format );
	// The first pass only measures. "Expected 0 or 1 argument, got 2" gives n = 31, and the second
	// pass writes 32 bytes, the last being the terminator in the string's own final slot. The
	// argument list is used up by each pass and has to be started again; a negative n leaves the
	// message empty.
	int n = vsnprintf( nullptr, 0, format, args );
	va_end( args );
	std::string message( n > 0 ? (size_t)n : 0, '\0' );
	va_start( args, format );
	if ( n > 0 ) { vsnprintf( &message[0], message.size() + 1, format, args ); }
	va_end( args );
	if ( self.signature.empty() ) { LumoraLuaLogPrefix( L, "ERROR: ", "%s", message.c_str() ); }
	else { LumoraLuaLogPrefix( L, "ERROR: ", "%s, %s", self.signature.c_str(), message.c_str() ); }
}

int
Finalizer( lua_State* L )
{
	// As a finaliser it gets the userdata as argument 1, not as an upvalue. Clearing the pointer
	// afterwards makes a second run harmless.
	NotificationsV2Plugin** ud = static_cast< NotificationsV2Plugin** >( lua_touserdata( L, 1 ) );
	if ( ud && *ud )
	{
		delete sPluginDelegate;
		sPluginDelegate = nullptr;
		delete *ud;
		*ud = nullptr;
	}
	return 0;
}

int
registerForPushNotifications( lua_State* L )
{
	NotificationsV2Plugin* self = Enter( L, "notifications.registerForPushNotifications( [ options ] )" );
	if ( ! self ) { return 0; }
	int n = lua_gettop( L );
	if ( n >= 2 )
	{
		LogError( L, *self, "Expected 0 or 1 argument, got %d", n );
		return 0;
	}
	if ( lua_istable( L, 1 ) )
	{
		// The nil starts the traversal; in each round the key is at -2 and the value at -1. Any
		// key but "useFCM", or a value that is not a boolean, ends the call before anything is
		// registered.
		lua_pushnil( L );
		while ( lua_next( L, 1 ) )
		{
			bool isOption = LUA_TSTRING == lua_type( L, -2 ) && 0 == strcmp( lua_tostring( L, -2 ), "useFCM" );
			if ( ! isOption )
			{
				// The key as text without changing it in place (lua_next needs it as it is).
				lua_pushvalue( L, -2 );
				const char* key = lua_tostring( L, -1 );
				// With the copy on top, the original key is at -3. Its type name is printed for a
				// key without text, such as a boolean or a table.
				LogError( L, *self, "Invalid option '%s'", key ? key : luaL_typename( L, -3 ) );
				return 0;
			}
			if ( ! lua_isboolean( L, -1 ) )
			{
				LogError( L, *self, "options.useFCM (boolean) expected, got %s", luaL_typename( L, -1 ) );
				return 0;
			}
			if ( lua_toboolean( L, -1 ) ) { LogError( L, *self, "options.useFCM is true but no Firebase framework is linked!" ); }
			// Removes the value only; lua_next needs the key to find the next pair.
			lua_pop( L, 1 );
		}
	}
	else if ( ! lua_isnoneornil( L, 1 ) )
	{
		LogError( L, *self, "options table expected, got %s", luaL_typename( L, 1 ) );
		return 0;
	}

	// Stays false even when the option was true, which was only logged above. Deliver and
	// getDeviceToken therefore go on using the device token.
	NotificationsV2Helper::Shared().SetUseFCM( false );
	int types = NotificationsLibrary::ConfiguredTypes( L );
	HostNotifications& center = HostNotifications::Shared();
	if ( ! center.Services().OSVersionAtLeast( 10 ) )
	{
		center.RegisterUserNotificationSettings( types );
	}
	else
	{
		// The callback captures nothing, so it does not depend on the Lua state still being open
		// when the answer comes. The answer is only logged: remote registration below goes ahead
		// without waiting for it.
		center.RequestAuthorization( types, []( bool granted )
		{
			LumoraLog( granted ? "UNUserNotificationCenter permissions granted\n" : "UNUserNotificationCenter permissions NOT GRANTED\n" );
		} );
	}
	center.RegisterForRemoteNotifications();
	return 0;
}

int
scheduleNotification( lua_State* L )
{
	NotificationsV2Plugin* self = Enter( L, "notifications.scheduleNotification(time [,options])" );
	if ( ! self ) { return 0; }
	int n = lua_gettop( L );
	if ( 1 != n && 2 != n )
	{
		LogError( L, *self, "Expected 1 or 2 arguments, got %d", n );
		return 0;
	}
	// NaN or an infinite delay names no time: it would fire at once.
	if ( LUA_TNUMBER == lua_type( L, 1 ) && ! std::isfinite( lua_tonumber( L, 1 ) ) )
	{
		LumoraLuaLogPrefix( L, "WARNING: ", "%s, the time must be a finite number of seconds; nothing is scheduled",
			self->signature.c_str() );
		return 0;
	}
	// Nor does a date field that is not a finite number (NaN, text): the date would fall
	// back to today's and fire at once.
	if ( lua_istable( L, 1 ) )
	{
		for ( const char* key : { "year", "month", "day", "hour", "min", "sec" } )
		{
			lua_getfield( L, 1, key );
			// A missing field is allowed, but text is refused even if it reads as a number. With {
			// year = 2030, month = 0/0 } the year passes, the month is NaN, and the call ends with
			// the warning for "month".
			bool bad = ! lua_isnil( L, -1 ) && ( LUA_TNUMBER != lua_type( L, -1 ) || ! std::isfinite( lua_tonumber( L, -1 ) ) );
			lua_pop( L, 1 );
			if ( bad )
			{
				LumoraLuaLogPrefix( L, "WARNING: ", "%s, the date's \"%s\" must be a finite number; nothing is scheduled",
					self->signature.c_str(), key );
				return 0;
			}
		}
	}
	// A time that is neither a number nor a table raises the Lua argument error here. The
	// reference that comes back is owned by this function until the userdata takes it over below.
	HostLocalNotification* notification = IPhoneLocalNotificationEvent::CreateAndSchedule( L, 1 );
	if ( ! notification ) { return 0; }
	HostNotifications& center = HostNotifications::Shared();
	center.RegisterUserNotificationSettings( HostNotifications::kBadge | HostNotifications::kSound | HostNotifications::kAlert );
	center.Schedule( notification );
	LumoraLog( "we have a notification\n" );
	// The object keeps the reference it was made with; the "notification" finaliser
	// releases it.
	LumoraLuaPushUserdata( L, notification, kNotificationMetatable );
	// lua_getmetatable pushes nothing when there is no metatable, so the pop in the branch removes
	// the userdata, while the pop after it removes the metatable and leaves the userdata as the
	// result.
	if ( ! lua_getmetatable( L, -1 ) )
	{
		// No system library, no finaliser: nothing would ever release it.
		notification->Release();
		lua_pop( L, 1 );
		return 0;
	}
	lua_pop( L, 1 );
	return 1;
}

int
cancelNotification( lua_State* L )
{
	NotificationsV2Plugin* self = Enter( L, "notifications.cancelNotification( time [, options ])" );
	if ( ! self ) { return 0; }
	int n = lua_gettop( L );
	if ( n >= 2 )
	{
		LogError( L, *self, "Expected 0 or 1 argument, got %d", n );
		return 0;
	}
	int type = lua_type( L, 1 );
	if ( LUA_TNONE != type && LUA_TNIL != type && LUA_TUSERDATA != type && LUA_TLIGHTUSERDATA != type ) { return 0; }
	HostNotifications& center = HostNotifications::Shared();
	// Only a call without arguments cancels everything and resets the badge. An explicit nil has
	// type LUA_TNIL and goes on to the userdata check, so passing a variable that happens to be
	// nil does not wipe all notifications.
	if ( LUA_TNONE == type )
	{
		center.CancelAll();
		center.SetBadgeNumber( 0 );
		return 0;
	}
	HostLocalNotification* notification = static_cast< HostLocalNotification* >( LumoraLuaCheckUserdata( L, 1, kNotificationMetatable ) );
	if ( notification ) { center.Cancel( notification ); }
	return 0;
}

int
getDeviceToken( lua_State* L )
{
	NotificationsV2Plugin* self = Enter( L, "notifications.getDeviceToken()" );
	if ( ! self ) { return 0; }
	int n = lua_gettop( L );
	if ( n > 0 )
	{
		LogError( L, *self, "Expected no arguments, got %d", n );
		return 0;
	}
	NotificationsV2Helper& helper = NotificationsV2Helper::Shared();
	// An empty token counts as none: a registration message without a token still sets the flag,
	// and the game then gets "unknown", as in the registration event.
	if ( ! helper.GetUseFCM() && helper.HasAPNsToken() && ! helper.GetAPNsToken().empty() )
	{
		lua_pushlstring( L, helper.GetAPNsToken().data(), helper.GetAPNsToken().size() );
	}
	else
	{
		lua_pushliteral( L, "unknown" );
	}
	return 1;
}

// Topics exist only with a messaging service, which this build has not.
int
Topic( lua_State* L, const char* signature, const char* refusal )
{
	NotificationsV2Plugin* self = Enter( L, signature );
	if ( ! self ) { return 0; }
	int n = lua_gettop( L );
	if ( 1 != n ) { LogError( L, *self, "Expected 1 argument, got %d", n ); }
	else if ( LUA_TSTRING == lua_type( L, 1 ) ) { LogError( L, *self, "%s", refusal ); }
	else { LogError( L, *self, "options.topic (string) expected, got %s", luaL_typename( L, 1 ) ); }
	return 0;
}

int
subscribe( lua_State* L )
{
	return Topic( L, "notifications.subscribe( topic )", "notification.subscribe only work in Firebase plugin" );
}

int
unsubscribe( lua_State* L )
{
	return Topic( L, "notifications.unsubscribe( topic )", "notifications.unsubscribe only work in Firebase plugin" );
}

int
areNotificationsEnabled( lua_State* L )
{
	NotificationsV2Plugin* self = Enter( L, "notifications.areNotificationsEnabled()" );
	if ( ! self ) { return 0; }
	// The simulated centre knows its settings at once: nothing to wait for.
	lua_pushboolean( L, HostNotifications::Shared().IsAuthorized() ? 1 : 0 );
	return 1;
}

// The bits of the type names in the list at index.
int
TypesOf( lua_State* L, int index )
{
	int types = 0;
	// The index must be absolute, since the pushes in the loop would shift a negative one. Unknown
	// names are skipped and repeated ones change nothing, as the bits are combined with OR: {
	// "badge", "alert", "badge" } gives kBadge | kAlert.
	int count = (int)lua_objlen( L, index );
	for ( int i = 1; i <= count; i++ )
	{
		lua_rawgeti( L, index, i );
		if ( LUA_TSTRING == lua_type( L, -1 ) || LUA_TNUMBER == lua_type( L, -1 ) )
		{
			// lua_tostring turns a number into a string in place, so it works on a copy and the
			// pop discards it; the std::string has its own characters by then.
			lua_pushvalue( L, -1 );
			std::string name = lua_tostring( L, -1 );
			lua_pop( L, 1 );
			if ( "badge" == name ) { types |= HostNotifications::kBadge; }
			else if ( "sound" == name ) { types |= HostNotifications::kSound; }
			else if ( "alert" == name ) { types |= HostNotifications::kAlert; }
		}
		lua_pop( L, 1 );
	}
	return types;
}

} // namespace

void
NotificationsLibrary::KeepConfiguredTypes( lua_State* L, int index )
{
	// Made absolute before anything is pushed, so that index keeps naming the configuration.
	index = LumoraLuaNormalize( L, index );
	int top = lua_gettop( L );
	int types = 0;
	if ( lua_istable( L, index ) )
	{
		// application.notification.iphone.types, each a table; raw reads, so that a
		// metatable in the configuration cannot run here.
		lua_pushvalue( L, index );
		bool found = true;
		for ( const char* key : { "notification", "iphone", "types" } )
		{
			lua_pushstring( L, key );
			// The key on top is replaced by its value, which is the table for the next step. The
			// parents stay below it, so after three steps the list of types is on top.
			lua_rawget( L, -2 );
			if ( ! lua_istable( L, -1 ) ) { found = false; break; }
		}
		if ( found ) { types = TypesOf( L, lua_gettop( L ) ); }
	}
	// Drops however many tables the walk left, whether it finished or broke off. A missing or
	// malformed entry stores 0, replacing any earlier value.
	lua_settop( L, top );
	lua_pushinteger( L, types );
	lua_setfield( L, LUA_REGISTRYINDEX, kTypesKey );
}

int
NotificationsLibrary::ConfiguredTypes( lua_State* L )
{
	lua_getfield( L, LUA_REGISTRYINDEX, kTypesKey );
	int types = LUA_TNUMBER == lua_type( L, -1 ) ? (int)lua_tointeger( L, -1 ) : 0;
	lua_pop( L, 1 );
	return types;
}

int
NotificationsLibrary::Open( lua_State* L )
{
	static const luaL_Reg kFunctions[] =
	{
		{ "registerForPushNotifications", &registerForPushNotifications },
		{ "scheduleNotification", &scheduleNotification },
		{ "cancelNotification", &cancelNotification },
		{ "getDeviceToken", &getDeviceToken },
		{ "subscribe", &subscribe },
		{ "unsubscribe", &unsubscribe },
		{ "areNotificationsEnabled", &areNotificationsEnabled },
		{ nullptr, nullptr },
	};
	// The metatable must exist before the userdata is pushed with its name, as it carries the
	// finaliser that frees the library object.
	LumoraLuaInitializeGCMetatable( L, kLibraryMetatable, &Finalizer );

	void* context = LumoraLuaGetContext( L );
	LumoraRuntime* runtime = static_cast< LumoraRuntime* >( context );
	NotificationsV2Plugin* self = new NotificationsV2Plugin{ std::string(), runtime ? runtime->appViewController() : nullptr };
	// Opening again replaces the earlier object, so at most one exists and it holds the latest
	// context.
	delete sPluginDelegate;
	sPluginDelegate = new NotificationsPluginDelegate{ context };

	lua_newtable( L );
	LumoraLuaPushUserdata( L, self, kLibraryMetatable );
	// With a null name the functions go into the table just below the upvalue, and the userdata is
	// popped. All functions share that one userdata, so the library object lives as long as any of
	// them can be reached.
	luaL_openlib( L, nullptr, kFunctions, 1 );
	return 1;
}

} // namespace Lumora

int
luaopen_plugin_notifications_v2( lua_State* L )
{
	return Lumora::NotificationsLibrary::Open( L );
}

// Both module names open the same functions, but each call to Open makes a new table and library
// object; the token helper and the configured types stay common to them.
int
luaopen_plugin_notifications( lua_State* L )
{
	return Lumora::NotificationsLibrary::Open( L );
}
