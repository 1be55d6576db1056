// Desktop notifications of a window run, through the desktop's notification service
// (libnotify over the session bus): each shown notification offers its default action,
// which reports the notification's key when the user clicks it. The answers arrive while
// Pump iterates the GLib main context, once per frame on the main thread.
#ifndef _Rtt_HostDesktopNotification_H__
#define _Rtt_HostDesktopNotification_H__

#include <functional>
#include <string>

namespace Rtt
{

class HostDesktopNotification
{
	public:
		using Opened = std::function< void( unsigned long long key ) >;

	public:
		HostDesktopNotification( const std::string& appName, Opened opened );
		~HostDesktopNotification();

		HostDesktopNotification( const HostDesktopNotification& ) = delete;
		HostDesktopNotification& operator=( const HostDesktopNotification& ) = delete;

	public:
		// Shows a notification (an empty title shows the application's name); false with
		// the problem when there is no notification service.
		bool Show( unsigned long long key, const std::string& title, const std::string& body, std::string& problem );
		// Delivers the service's answers that arrived.
		void Pump();

		// What the default action calls (also for tests).
		void Open( unsigned long long key ) { if ( fOpened ) { fOpened( key ); } }

	private:
		std::string fAppName;
		Opened fOpened;
		bool fInitialized;
};

} // namespace Rtt

#endif // _Rtt_HostDesktopNotification_H__
