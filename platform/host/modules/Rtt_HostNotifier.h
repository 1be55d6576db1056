// The interface of the notification module (liblumora_notify.so): the desktop's
// notification service through libnotify. Only the notification helper process of a window
// run opens it (HostDesktopNotification), so the game's own process never loads the library. Its entry "LumoraModule_notify" answers the
// one HostNotifier of the process.
#ifndef _Rtt_HostNotifier_H__
#define _Rtt_HostNotifier_H__

#include <string>

namespace Rtt
{

class HostNotifier
{
	public:
		// Called when the user opens a shown notification (its key), from inside Run.
		typedef void ( *Opened )( void* context, unsigned long long key );
		// Called when the socket can be read (or was closed); false ends Run.
		typedef bool ( *Readable )( void* context );

	public:
		// Shows a notification (title and body as given); answers the problem, "" when shown.
		virtual std::string Show( const std::string& appName, unsigned long long key, const std::string& title,
			const std::string& body, Opened opened, void* context ) = 0;
		// Serves the service's events and the socket until readable answers false.
		virtual void Run( int fd, Readable readable, void* context ) = 0;
		// Lets go of the service.
		virtual void Finish() = 0;

	protected:
		~HostNotifier() {}
};

// The module's entry.
typedef HostNotifier* ( *HostNotifierEntry )();

} // namespace Rtt

#endif // _Rtt_HostNotifier_H__
