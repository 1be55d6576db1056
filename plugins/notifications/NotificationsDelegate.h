// The notifications plug-in's application delegate, LumoraNotificationsDelegate: named in
// the application's LumoraDelegates list, it hears the application's notification messages
// (a local notification, a remote payload, the device token or the registration failure)
// and turns them into "notification" events on the main Lua state, and it adds the launch
// notification to the game's launch arguments under "notification". Messages that arrive
// before the main chunk loaded wait and are delivered, in order, once it has.
#ifndef _NotificationsDelegate_H__
#define _NotificationsDelegate_H__

#include "LumoraRuntime.h"

#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_NativeValue.h"

#include <string>
#include <utility>
#include <vector>

namespace Lumora
{

// What the library and the delegate share for the process: the device token and whether
// a messaging service stands in for the remote-notification service.
class NotificationsV2Helper
{
	public:
		static NotificationsV2Helper& Shared();

	public:
		const std::string& GetAPNsToken() const { return fAPNsToken; }
		bool HasAPNsToken() const { return fHasToken; }
		void SetAPNsToken( const std::string& token ) { fAPNsToken = token; fHasToken = true; }
		bool GetUseFCM() const { return fUseFCM; }
		void SetUseFCM( bool useFCM ) { fUseFCM = useFCM; }

	private:
		NotificationsV2Helper() : fHasToken( false ), fUseFCM( false ) {}

	private:
		std::string fAPNsToken;
		bool fHasToken;
		bool fUseFCM;
};

class NotificationsDelegate
{
	public:
		static const char kPluginName[]; // "plugin.notifications.v2"
		static const char kPluginVersion[]; // "1.0.1"

	public:
		NotificationsDelegate() : fRuntime( nullptr ), fLoaded( false ) {}

		NotificationsDelegate( const NotificationsDelegate& ) = delete;
		NotificationsDelegate& operator=( const NotificationsDelegate& ) = delete;

	public:
		bool RespondsTo( const std::string& message ) const;
		void Receive( const std::string& message, const Rtt::NativeValue& argument );
		// Launch arguments ("pushLaunchArgKey", "pushLaunchArgValue") and "didLoadMain:",
		// which gives the main state.
		int Execute( lua_State* L, const std::string& command, const Rtt::NativeValue* param );

		// Once the main chunk loaded: events go to the main state of L's runtime context from
		// now on (none once it closed).
		void DidLoadMain( lua_State* L );

		// The local or remote form of a launch notification, pushed but not dispatched;
		// false when the options hold neither (the remote form wins when both are there).
		static bool PushLaunchNotification( lua_State* L, const Rtt::NativeValue& options );

	private:
		void Deliver( lua_State* L, const std::string& message, const Rtt::NativeValue& argument );
		lua_State* MainState() const { return fRuntime ? fRuntime->L() : nullptr; }

	private:
		LumoraRuntime* fRuntime;
		bool fLoaded;
		std::vector< std::pair< std::string, Rtt::NativeValue > > fPending;
};

} // namespace Lumora

// Found by the application delegate forwarder through LumoraDelegates.
LUMORA_API int LumoraAppDelegateNew_LumoraNotificationsDelegate( LumoraAppDelegateCallbacks* out );

#endif // _NotificationsDelegate_H__
