// The "notification" events of the notifications plug-in: a local notification that
// fired, a remote payload that arrived, and the outcome of the remote-notification
// registration (the device token or the failure). Each is made on the stack of the
// callback that received it, pushed as a Lua table and dispatched to the global Runtime
// object's dispatchEvent in protected mode, so a failing listener is reported and the
// callback goes on.
#ifndef _NotificationEvents_H__
#define _NotificationEvents_H__

#include "Lua/Rtt_NativeValue.h"

#include <string>

struct lua_State;

namespace Rtt
{
class HostLocalNotification;
}

namespace Lumora
{

class NotificationEvent
{
	public:
		enum _Type { kLocal = 0, kRemote, kRemoteRegistration };
		enum _ApplicationState { kBackground = 0, kActive, kInactive };

		static const char* StringForType( int type );
		static const char* StringForApplicationState( int state );

	public:
		NotificationEvent( _Type type, _ApplicationState state ) : fType( type ), fApplicationState( state ) {}
		virtual ~NotificationEvent() {}

	public:
		virtual const char* Name() const;
		// The event table: name, type and applicationState; subclasses add their fields.
		virtual int Push( lua_State* L ) const;
		// Runtime.dispatchEvent, Runtime and the event on the stack; answers 2.
		virtual int PrepareDispatch( lua_State* L ) const;
		virtual void Dispatch( lua_State* L ) const;

	private:
		unsigned char fType;
		unsigned char fApplicationState;
};

class IPhoneNotificationEvent : public NotificationEvent
{
	public:
		// The platform's application state (0 active, 1 inactive, 2 background).
		static _ApplicationState ToApplicationState( int platformState );

	public:
		// object: the notification's dictionary or the payload; not copied, it outlives the
		// event.
		IPhoneNotificationEvent( _Type type, _ApplicationState state, const Rtt::NativeValue& object )
		:	NotificationEvent( type, state ), fObject( object ) {}

	protected:
		const Rtt::NativeValue& fObject;
};

class IPhoneLocalNotificationEvent : public IPhoneNotificationEvent
{
	public:
		// Builds a local notification from the time at index (seconds from now, or a table of
		// UTC calendar fields) and the options at index + 1; raises the argument error for a
		// time of another type. The caller owns the answer (one reference).
		static Rtt::HostLocalNotification* CreateAndSchedule( lua_State* L, int index );

	public:
		IPhoneLocalNotificationEvent( const Rtt::NativeValue& notification, _ApplicationState state )
		:	IPhoneNotificationEvent( kLocal, state, notification ) {}

		// title, alert, action, launchImage, sound, badge (always) and custom.
		int Push( lua_State* L ) const override;
};

class IPhoneRemoteNotificationEvent : public IPhoneNotificationEvent
{
	public:
		IPhoneRemoteNotificationEvent( const Rtt::NativeValue& payload, _ApplicationState state )
		:	IPhoneNotificationEvent( kRemote, state, payload ) {}

		// alert, title, action, launchImage, badge, sound, custom and iosPayload.
		int Push( lua_State* L ) const override;
};

class IPhoneRemoteNotificationRegistrationEvent : public NotificationEvent
{
	public:
		// The token as text (empty: "unknown").
		explicit IPhoneRemoteNotificationRegistrationEvent( const std::string& token );
		// A failure with its description.
		IPhoneRemoteNotificationRegistrationEvent( const std::string& error, bool isError );

		int Push( lua_State* L ) const override;

	private:
		std::string fToken;
		std::string fError;
		bool fIsError;
};

} // namespace Lumora

#endif // _NotificationEvents_H__
