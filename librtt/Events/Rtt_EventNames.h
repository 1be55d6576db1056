// The Lua names of the events' enumerations. An index out of range has no name (null), and
// the event then leaves its field out.
#ifndef _Rtt_EventNames_H__
#define _Rtt_EventNames_H__

namespace Rtt
{

class EventNames
{
	public:
		enum Table
		{
			kSystemEventType = 0, // applicationExit, applicationStart, ...
			kTouchPhase, // began, moved, stationary, ended, cancelled
			kMouseEventType, // generic, up, down, drag, move, scroll
			kSocialConnectType, // session, request, dialog
			kSocialConnectSessionPhase, // login, loginFailed, loginCancelled, logout
			kUrlRequestType, // link, form, history, reload, formResubmit, other, loaded
			kUserInputPhase, // began, editing, submitted, ended
			kSpritePhase, // began, next, bounce, loop, ended
			kVideoPhase, // ready, ended, failed

			kNumTables
		};

		// The name of value in table, or null.
		static const char* StringFor( Table table, int value );

		// Key phase: 0 "down", 1 "up", anything else "unknown".
		static const char* KeyPhase( int phase );
		// Notification type: 1 "remote", 2 "remoteRegistration", anything else "local".
		static const char* NotificationType( int type );
		// Notification application state: 1 "active", 2 "inactive", anything else "background".
		static const char* NotificationApplicationState( int state );
		// Map-location type: 0 "request", 1 "ui", anything else null.
		static const char* MapLocationType( int type );
		// Window phase: "foreground" or "background".
		static const char* WindowPhase( bool foreground ) { return foreground ? "foreground" : "background"; }
};

} // namespace Rtt

#endif // _Rtt_EventNames_H__
