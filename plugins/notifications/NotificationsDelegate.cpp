/*
 * Takes the application's notification messages, records the device token and turns the messages
 * into Lua events. The plain C callbacks installed at the end cast their context back to the
 * delegate and forward to RespondsTo, Receive and Execute. Receive notes a token or a failure at
 * once, then queues the message or passes it to Deliver, which builds the matching event on the
 * stack and dispatches it. DidLoadMain, reached through Execute, ends the queueing: it stores the
 * runtime and delivers what waited. The token sits in a process-wide helper that the Lua library
 * reads too.
 */
#include "NotificationsDelegate.h"

#include "NotificationEvents.h"

#include "platform/host/services/Rtt_HostNotifications.h"

#include "Log/Rtt_Log.h"

#include <lua.hpp>

#include <cstdio>

namespace Lumora
{

using Rtt::HostNotifications;
using Rtt::NativeValue;

const char NotificationsDelegate::kPluginName[] = "plugin.notifications.v2";
const char NotificationsDelegate::kPluginVersion[] = "1.0.1";

namespace
{

const char kDidReceiveRemoteWithHandler[] = "application:didReceiveRemoteNotification:fetchCompletionHandler:";
const char kDidLoadMain[] = "didLoadMain:";
const char kWillTerminate[] = "applicationWillTerminate:";

// The application state that came with a message (active when none did).
NotificationEvent::_ApplicationState
StateOf( const NativeValue& argument )
{
	const NativeValue* state = argument.Find( "applicationState" );
	// A missing or non-numeric state becomes 0, which ToApplicationState takes as active.
	int platformState = state && NativeValue::kNumber == state->GetType() ? (int)state->GetNumber() : 0;
	return IPhoneNotificationEvent::ToApplicationState( platformState );
}

// The token's bytes as lower-case hex digits, two per byte.
std::string
HexOf( const std::string& bytes )
{
	std::string hex;
	char digits[3];
	for ( unsigned char c : bytes )
	{
		// The unsigned char keeps bytes above 0x7f from being sign-extended, and %02 keeps a
		// leading zero: the bytes 0x0a 0xff give "0aff". Two digits and the terminator fill the
		// three chars exactly.
		snprintf( digits, sizeof( digits ), "%02lx", (unsigned long)c );
		hex += digits;
	}
	return hex;
}

int
RespondsToCallback( void* context, const char* message )
{
	return message && static_cast< NotificationsDelegate* >( context )->RespondsTo( message ) ? 1 : 0;
}

int
ReceiveCallback( void* context, const char* message, const LumoraNativeValue* argument )
{
	// Stands in for a null argument, since Receive takes a reference.
	static const NativeValue kNone;
	const NativeValue* value = reinterpret_cast< const NativeValue* >( argument );
	if ( message ) { static_cast< NotificationsDelegate* >( context )->Receive( message, value ? *value : kNone ); }
	return 0;
}

int
ExecuteCallback( void* context, lua_State* L, const char* command, const LumoraNativeValue* param )
{
	if ( ! L || ! command ) { return 0; }
	// A null param is passed on as it is; Execute tests it before use.
	return static_cast< NotificationsDelegate* >( context )->Execute( L, command, reinterpret_cast< const NativeValue* >( param ) );
}

void
ReleaseCallback( void* context )
{
	delete static_cast< NotificationsDelegate* >( context );
}

} // namespace

NotificationsV2Helper&
NotificationsV2Helper::Shared()
{
	static NotificationsV2Helper sHelper;
	return sHelper;
}

bool
NotificationsDelegate::RespondsTo( const std::string& message ) const
{
	// "didLoadMain:" is not among these: it comes through Execute, which supplies the Lua state
	// that DidLoadMain needs.
	return HostNotifications::kDidReceiveLocal == message || HostNotifications::kDidReceiveRemote == message
		|| kDidReceiveRemoteWithHandler == message || HostNotifications::kDidRegister == message
		|| HostNotifications::kDidFailToRegister == message || kWillTerminate == message;
}

void
NotificationsDelegate::Receive( const std::string& message, const NativeValue& argument )
{
	if ( kWillTerminate == message )
	{
		// The state closes next: nothing reaches it any more.
		fRuntime = nullptr;
		fPending.clear();
		return;
	}
	if ( HostNotifications::kDidRegister == message )
	{
		const NativeValue* token = argument.Find( "deviceToken" );
		// Stored before the fLoaded test below, so getDeviceToken can answer while the main chunk
		// is still running, although the event itself has to wait.
		NotificationsV2Helper::Shared().SetAPNsToken( token ? HexOf( token->GetString() ) : std::string() );
	}
	else if ( HostNotifications::kDidFailToRegister == message )
	{
		const NativeValue* error = argument.Find( "error" );
		LumoraLog( "LumoraNotificationsDelegate: didFailToRegisterForRemoteNotificationsWithError: %s\n",
			error ? error->GetString().c_str() : "" );
	}
	if ( ! fLoaded )
	{
		fPending.emplace_back( message, argument );
		return;
	}
	// MainState is null once the runtime was dropped at termination; the message then goes
	// nowhere.
	if ( lua_State* L = MainState() ) { Deliver( L, message, argument ); }
}

void
NotificationsDelegate::Deliver( lua_State* L, const std::string& message, const NativeValue& argument )
{
	if ( HostNotifications::kDidReceiveLocal == message )
	{
		const NativeValue* notification = argument.Find( "notification" );
		if ( notification ) { IPhoneLocalNotificationEvent( *notification, StateOf( argument ) ).Dispatch( L ); }
	}
	else if ( HostNotifications::kDidReceiveRemote == message || kDidReceiveRemoteWithHandler == message )
	{
		const NativeValue* payload = argument.Find( "userInfo" );
		if ( payload ) { IPhoneRemoteNotificationEvent( *payload, StateOf( argument ) ).Dispatch( L ); }
	}
	else if ( HostNotifications::kDidRegister == message )
	{
		// The token comes from the helper and not from the argument. If two registrations waited
		// in the queue, both events therefore carry the later token.
		NotificationsV2Helper& helper = NotificationsV2Helper::Shared();
		if ( ! helper.GetUseFCM() ) { IPhoneRemoteNotificationRegistrationEvent( helper.GetAPNsToken() ).Dispatch( L ); }
	}
	else if ( HostNotifications::kDidFailToRegister == message )
	{
		const NativeValue* error = argument.Find( "error" );
		IPhoneRemoteNotificationRegistrationEvent( error ? error->GetString() : std::string(), true ).Dispatch( L );
	}
}

void
NotificationsDelegate::DidLoadMain( lua_State* L )
{
	fRuntime = static_cast< LumoraRuntime* >( LumoraLuaGetContext( L ) );
	// Set before the queue is emptied: a message that arrives from inside a listener is delivered
	// directly and does not join a queue that nobody would empty again.
	fLoaded = true;
	LumoraLog( "%s: %s\n", kPluginName, kPluginVersion );
	std::vector< std::pair< std::string, NativeValue > > pending;
	// The loop walks a local vector, so a listener that leads to fPending being cleared cannot
	// invalidate the iteration.
	pending.swap( fPending );
	for ( const auto& m : pending )
	{
		// Asked again for each message, because a listener may bring about the termination
		// message, which clears fRuntime; the rest is then abandoned.
		lua_State* main = MainState();
		if ( ! main ) { break; }
		Deliver( main, m.first, m.second );
	}
}

bool
NotificationsDelegate::PushLaunchNotification( lua_State* L, const NativeValue& options )
{
	bool pushed = false;
	// Launched from a notification, the application is not yet in front.
	const NotificationEvent::_ApplicationState state = NotificationEvent::kInactive;
	if ( const NativeValue* local = options.Find( HostNotifications::kLaunchLocalKey ) )
	{
		IPhoneLocalNotificationEvent( *local, state ).Push( L );
		pushed = true;
	}
	if ( const NativeValue* remote = options.Find( HostNotifications::kLaunchRemoteKey ) )
	{
		// Pushed after the local form, so it is on top of the stack when the options hold both.
		IPhoneRemoteNotificationEvent( *remote, state ).Push( L );
		pushed = true;
	}
	return pushed;
}

int
NotificationsDelegate::Execute( lua_State* L, const std::string& command, const NativeValue* param )
{
	if ( "pushLaunchArgKey" == command )
	{
		lua_pushliteral( L, "notification" );
		return 1;
	}
	if ( "pushLaunchArgValue" == command )
	{
		// The answer tells the caller whether a launch value is on the stack; 0 means the game was
		// not launched from a notification.
		return param && PushLaunchNotification( L, *param ) ? 1 : 0;
	}
	if ( kDidLoadMain == command )
	{
		DidLoadMain( L );
	}
	return 0;
}

} // namespace Lumora

int
LumoraAppDelegateNew_LumoraNotificationsDelegate( LumoraAppDelegateCallbacks* out )
{
	if ( ! out ) { return 0; }
	// The delegate belongs to whoever holds the callbacks and is freed only by release, which must
	// be the last call made with this context.
	out->context = new Lumora::NotificationsDelegate;
	out->respondsTo = &Lumora::RespondsToCallback;
	out->receive = &Lumora::ReceiveCallback;
	out->execute = &Lumora::ExecuteCallback;
	out->release = &Lumora::ReleaseCallback;
	return 1;
}
