// The notification module: notifications through libnotify, each offering its default
// action, and the helper's loop over GLib's main loop, which also carries the service's
// signals (the action, the closing).
#include "platform/host/modules/Rtt_HostNotifier.h"

#include <glib-unix.h>
#include <libnotify/notify.h>

namespace Rtt
{

namespace
{

struct ActionData
{
	HostNotifier::Opened opened;
	void* context;
	unsigned long long key;
};

// Called from the main loop that Run drives. The data stays with the notification, which may offer
// the action again, so it isn't freed here.
void
OnDefaultAction( NotifyNotification*, char*, gpointer data )
{
	ActionData* a = static_cast< ActionData* >( data );
	a->opened( a->context, a->key );
}

void
FreeActionData( gpointer data )
{
	delete static_cast< ActionData* >( data );
}

// The notification object lives until the service reports it closed.
void
OnClosed( NotifyNotification* n, gpointer )
{
	// Drops the reference that Show got from notify_notification_new and kept after a successful
	// show.
	g_object_unref( n );
}

class Notifier final : public HostNotifier
{
	public:
		std::string Show( const std::string& appName, unsigned long long key, const std::string& title,
			const std::string& body, Opened opened, void* context ) override
		{
			// A failed start is tried again at the next call; once started, later application
			// names have no effect.
			if ( ! fInitialized ) { fInitialized = notify_init( appName.c_str() ); }
			if ( ! fInitialized ) { return "the notification library did not start"; }
			NotifyNotification* n = notify_notification_new( title.c_str(), body.c_str(), nullptr );
			// The notification owns the ActionData from here on and releases it through
			// FreeActionData.
			notify_notification_add_action( n, "default", "Open", &OnDefaultAction, new ActionData{ opened, context, key },
				&FreeActionData );
			g_signal_connect( n, "closed", G_CALLBACK( &OnClosed ), nullptr );
			GError* error = nullptr;
			if ( ! notify_notification_show( n, &error ) )
			{
				// The text is copied before the error that holds it is freed.
				std::string problem = error && error->message ? error->message : "unknown error";
				if ( error ) { g_error_free( error ); }
				// A notification that was not shown gets no closing signal, so its reference is
				// dropped here.
				g_object_unref( n );
				return problem;
			}
			return std::string();
		}

		void Run( int fd, Readable readable, void* context ) override
		{
			// Can live on the stack: the callback that quits the loop also removes its own watch,
			// so nothing points here once Run returns.
			struct Source { GMainLoop* loop; Readable readable; void* context; };
			Source source = { g_main_loop_new( nullptr, FALSE ), readable, context };
			// Hang-up and error wake the callback too, so that readable can notice the other end
			// closing and return false.
			g_unix_fd_add( fd, (GIOCondition)( G_IO_IN | G_IO_HUP | G_IO_ERR ), []( gint, GIOCondition, gpointer data ) -> gboolean
			{
				Source& s = *static_cast< Source* >( data );
				if ( s.readable( s.context ) ) { return G_SOURCE_CONTINUE; }
				g_main_loop_quit( s.loop );
				return G_SOURCE_REMOVE;
			}, &source );
			g_main_loop_run( source.loop );
			g_main_loop_unref( source.loop );
		}

		void Finish() override
		{
			if ( fInitialized ) { notify_uninit(); }
			fInitialized = false;
		}

	private:
		bool fInitialized = false;
};

} // namespace

} // namespace Rtt

extern "C" __attribute__(( visibility( "default" ) )) Rtt::HostNotifier*
LumoraModule_notify()
{
	// Created at the first call and never deleted; each later call returns the same object.
	static Rtt::Notifier* sNotifier = new Rtt::Notifier;
	return sNotifier;
}
