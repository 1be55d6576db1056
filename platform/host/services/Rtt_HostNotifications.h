// The device's notification services, simulated: the user-notification centre (the user's
// answer to the authorisation request), the application's local notifications and icon
// badge, and the remote-notification service (the device token or a registration failure,
// and the payloads pushed to the device).
//
// services.json "notifications":
//   "authorization": "granted" | "denied"   the user's answer (default "granted")
//   "deviceToken": 64 hex digits              the token (default: 32 bytes made once, kept)
//   "registrationError": text                 registration fails with this description
//   "launch": { "local": {...} } | { "remote": {...} }
//                                             the application is launched from this
//                                             notification (local: the scheduling options
//                                             alert, badge, sound, custom; remote: a payload)
//
// Scheduled local notifications are kept in the state with their fire date on the service
// clock and fire on it. While the game runs (the application active, the runtime not
// suspended) a notification reaches the application at once; otherwise it is shown (in a
// window as a desktop notification, headless only recorded) and reaches the application,
// as inactive, when it is opened: by the desktop notification's default action or by the
// script line {"type":"service","service":"notifications","event":"open"}. One that fell
// due while the game was not running is recorded at the next start, not delivered.
// Remote payloads arrive from the script line {"event":"remote","payload":{...}} (or the
// control module) and take the same way.
#ifndef _Rtt_HostNotifications_H__
#define _Rtt_HostNotifications_H__

#include "Rtt_HostServices.h"

#include "Lua/Rtt_NativeValue.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Rtt
{

// A local notification (what the application schedules): shared by the Lua object that
// holds it and the scheduler, so it counts its references.
class HostLocalNotification
{
	public:
		HostLocalNotification();

		HostLocalNotification( const HostLocalNotification& ) = delete;
		HostLocalNotification& operator=( const HostLocalNotification& ) = delete;

	public:
		void Retain() { ++fRefCount; }
		// Deletes the notification with its last reference.
		void Release();

	public:
		// The notification as the application's delegates receive it: "fireDate" (seconds
		// since 1970), "alertTitle", "alertBody", "alertAction", "alertLaunchImage",
		// "soundName" (each only when set), "applicationIconBadgeNumber" and "userInfo"
		// (a dictionary, only when set).
		NativeValue ToValue() const;
		// The same dictionary read back (entries of the wrong type are left out).
		static HostLocalNotification* FromValue( const NativeValue& value );
		// The scheduling options of the configuration ({alert, badge, sound, custom}).
		static HostLocalNotification* FromOptions( const NativeValue& options );

	public:
		unsigned long long id; // 0 until scheduled
		double fireDate;
		std::string alertTitle, alertBody, alertAction, alertLaunchImage, soundName;
		bool hasAlertTitle, hasAlertBody, hasAlertAction, hasAlertLaunchImage, hasSoundName;
		int badge;
		NativeValue userInfo; // null or a dictionary

	private:
		~HostLocalNotification() = default;

	private:
		int fRefCount;
};

// The application as the notification services see it (the engine's application delegate).
class HostNotificationsApplication
{
	public:
		// The platform's application states.
		enum State { kActive = 0, kInactive = 1, kBackground = 2 };

	public:
		virtual ~HostNotificationsApplication() {}
		// Passes a message of the notification services to the plug-ins' application
		// delegates.
		virtual void NotifyDelegates( const char* message, const NativeValue& argument ) = 0;
		virtual int GetApplicationState() const = 0;
		// The user opened a notification: the application comes to the front.
		virtual void BringToFront() = 0;
};

class HostNotifications : public HostServiceSimulation
{
	public:
		static constexpr const char* kName = "notifications";

		// Authorisation options (bits).
		enum { kBadge = 1, kSound = 2, kAlert = 4 };

		// The application messages.
		static const char kDidReceiveLocal[];
		static const char kDidReceiveRemote[];
		static const char kDidRegister[];
		static const char kDidFailToRegister[];
		// The launch-option keys.
		static const char kLaunchLocalKey[];
		static const char kLaunchRemoteKey[];

	public:
		explicit HostNotifications( HostServices& services );
		~HostNotifications() override;

		// The simulation of the process's registry.
		static HostNotifications& Shared();

	public:
		// The application that receives the messages (null: none; messages then wait).
		void SetApplication( HostNotificationsApplication* application );
		// Adds the configured launch notification to the application's launch options.
		void AddLaunchOptions( NativeValue& options );

		// User-notification centre: asks the user once (the configured answer); completion
		// (may be empty) runs at the next turn with the answer.
		void RequestAuthorization( int options, std::function< void( bool granted ) > completion );
		// The legacy settings registration: records the types, asks nothing.
		void RegisterUserNotificationSettings( int types );
		// Whether the user allowed notifications: answered at once.
		bool IsAuthorized() const;

		// The remote-notification service: the token or the failure reaches the application
		// at the next turn.
		void RegisterForRemoteNotifications();

		// Local notifications. Schedule keeps its own reference.
		void Schedule( HostLocalNotification* notification );
		void Cancel( const HostLocalNotification* notification );
		void CancelAll();
		size_t GetScheduledCount() const { return fScheduled.size(); }

		int GetBadgeNumber();
		void SetBadgeNumber( int badge );

		// A payload pushed to the device.
		void ReceiveRemote( const NativeValue& payload );
		// The user opens a shown notification (key 0: the oldest one); false when it is not
		// shown.
		bool OpenShown( unsigned long long key = 0 );

		// Window runs show notifications on the desktop; Pump (each frame) takes the
		// desktop's answers.
		void ShowOnDesktop( const std::string& appName );
		void PumpDesktop();

		// The service clock: seconds since 1970.
		double Now() const { return Services().Now(); }

	public:
		bool OnEvent( const Json& line, std::string& error ) override;
		void OnReset() override;
		// The state with the scheduled notifications as a list, in the order they fire.
		Json Recorded() override;
		// The services.json section: the keys above, each of its type.
		static bool CheckSettings( const Json& section, std::string& problem );

	public:
		// JSON and native values (numbers, strings, booleans, arrays, objects; data as hex
		// text, text made valid UTF-8). Values nested deeper than kMaxDepth are left out.
		static constexpr int kMaxDepth = 64;
		static NativeValue ValueFromJson( const Json& json, int depth = 0 );
		static Json JsonFromValue( const NativeValue& value, int depth = 0 );

	private:
		struct Shown
		{
			unsigned long long key;
			bool remote;
			NativeValue value; // the notification's dictionary, or the payload
			double date;
		};

		void Start();
		void Post( const char* message, const NativeValue& argument );
		void Flush();
		void Arm();
		void FireDue();
		void Fire( HostLocalNotification* notification );
		// A notification reaches the application at once while the game runs, else is shown.
		void Arrive( bool remote, const NativeValue& value );
		void Show( bool remote, const NativeValue& value );
		bool IsRunning() const;
		void Record( const char* how, bool remote, const NativeValue& value );
		// The state keeps each scheduled notification under "scheduled" by its id (as text):
		// its dictionary, "id" and "order". Store writes one there and Unstore takes it out,
		// each marking only that entry, so that a frame's save costs what it changed.
		void StoreScheduled( const HostLocalNotification* notification );
		void UnstoreScheduled( const HostLocalNotification* notification );
		// Restores what an earlier run left scheduled.
		void LoadScheduled();
		void AddScheduled( HostLocalNotification* notification, unsigned long long order );
		// Takes the notification out of the list (answers it, still retained; null when it
		// is not scheduled).
		HostLocalNotification* RemoveScheduled( const HostLocalNotification* notification );
		std::string Token();
		NativeValue LaunchNotification( bool remote );

	private:
		HostNotificationsApplication* fApplication;
		// The scheduled notifications, each retained, by fire date then by the order they
		// were scheduled in; found by notification through their keys.
		struct ScheduledKey
		{
			double fireDate;
			unsigned long long order;
			bool operator<( const ScheduledKey& other ) const
			{
				return fireDate < other.fireDate || ( fireDate == other.fireDate && order < other.order );
			}
		};
		std::map< ScheduledKey, HostLocalNotification* > fScheduled;
		std::unordered_map< const HostLocalNotification*, ScheduledKey > fScheduledKeys;
		unsigned long long fScheduleOrder; // the order the next one scheduled gets
		std::vector< Shown > fShown;
		std::vector< std::pair< std::string, NativeValue > > fWaiting; // messages before the application
		unsigned long long fShownCount;
		bool fArmed;
		double fArmedFor;
		bool fWarnedNoDesktop;
		void* fDesktop; // the desktop-notification connection (window runs)
};

} // namespace Rtt

#endif // _Rtt_HostNotifications_H__
