// Desktop notifications of a window run, through the desktop's notification service
// (libnotify over the session bus): each shown notification offers its default action,
// which reports the notification's key when the user clicks it. The game's process holds
// no session-bus connection (a game could otherwise ask the bus to start programs outside
// its confinement): a helper process, started with the launcher before the confinement,
// talks to the bus and answers through a socket. Its answers are delivered while Pump
// runs, once per frame on the main thread.
#ifndef _Rtt_HostDesktopNotification_H__
#define _Rtt_HostDesktopNotification_H__

#include <functional>
#include <string>
#include <vector>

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
		// Starts the helper; call it while the process runs one thread, before anything
		// opens a bus connection. Answers whether it started.
		static bool StartHelper();

		// Closes the helper's socket and waits for it to end, so no ended process is left
		// behind the run. Safe in a signal handler.
		static void StopHelper();

		// In a process forked after StartHelper (the game's, in its process namespace): the
		// helper is another process's child, which waits for it; StopHelper only closes the
		// socket.
		static void DisownHelper();
		// The game's end of the helper's socket (-1: no helper).
		static int HelperChannel();

		// Shows a notification (an empty title shows the application's name); false with
		// the problem when there is no notification service.
		bool Show( unsigned long long key, const std::string& title, const std::string& body, std::string& problem );
		// Delivers the service's answers that arrived.
		void Pump();

		// What the default action calls (also for tests).
		void Open( unsigned long long key ) { if ( fOpened ) { fOpened( key ); } }

	private:
		// Reads what the helper sent; false when it is gone.
		bool Read( bool wait );

	private:
		std::string fAppName;
		Opened fOpened;
		std::string fReceived; // bytes of messages not yet whole
		std::vector< unsigned long long > fOpenedKeys; // clicks not yet delivered
		std::vector< std::string > fReplies; // answers to Show not yet taken ("" for shown)
};

} // namespace Rtt

#endif // _Rtt_HostDesktopNotification_H__
