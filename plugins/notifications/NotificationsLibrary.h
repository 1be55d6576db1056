// The Lua module "plugin.notifications.v2" (also answering the legacy name
// "plugin.notifications"): asks for permission to notify, registers for remote
// notifications, schedules and cancels local notifications, reads the device token and
// whether notifications are allowed. What arrives (notifications, the token) reaches the
// game as "notification" events through the plug-in's application delegate.
//
// Argument mistakes are logged as one "ERROR: " line naming the Lua position and the
// function's signature, and the function returns nothing; only a scheduling time of the
// wrong type and cancelling nil or a foreign object raise Lua errors.
#ifndef _NotificationsLibrary_H__
#define _NotificationsLibrary_H__

#include "Lua/Rtt_LumoraExport.h"

struct lua_State;

LUMORA_API int luaopen_plugin_notifications_v2( lua_State* L );
LUMORA_API int luaopen_plugin_notifications( lua_State* L );

namespace Lumora
{

class NotificationsLibrary
{
	public:
		// The notification types of the configuration ("badge" 1, "sound" 2, "alert" 4),
		// read from application.notification.iphone.types of the application table at
		// index and kept in the registry for registerForPushNotifications: the engine runs
		// the configuration once and keeps only what it read.
		static void KeepConfiguredTypes( lua_State* L, int index );
		static int ConfiguredTypes( lua_State* L );

		static int Open( lua_State* L );
};

} // namespace Lumora

#endif // _NotificationsLibrary_H__
