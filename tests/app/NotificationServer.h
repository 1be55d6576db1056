// A desktop notification server on a session bus, for tests of window runs: it answers
// the notification library's calls and opens (invokes the default action of) every
// notification as soon as it is shown.
#ifndef _NotificationServer_H__
#define _NotificationServer_H__

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// The desktop's notification server as far as the notification library uses it.
const char kInterface[] =
	"<node><interface name='org.freedesktop.Notifications'>"
	"<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
	"<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
	"<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
	"<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
	"<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
	"<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
	"<method name='CloseNotification'><arg type='u' direction='in'/></method>"
	"<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
	"<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
	"</interface></node>";

// Answers Notify with a new id and then clicks the notification: ActionInvoked "default".
class NotificationServer
{
	public:
		// Only stores the bus address; the connection is made in Serve, on the thread that Start
		// creates.
		explicit NotificationServer( const std::string& address ) : fAddress( address ) {}

		// Stops the serving thread before the members it uses go away: Serve works on this object
		// through its fields, and OnCall gets it as its data pointer.
		~NotificationServer()
		{
			// Quitting comes before joining, because Serve stays in g_main_loop_run until then and
			// the join would never return.
			if ( fLoop ) { g_main_loop_quit( fLoop ); }
			if ( fThread.joinable() ) { fThread.join(); }
		}

		// Starts serving; false when the bus or the name cannot be had.
		bool Start()
		{
			// To be called once per object: assigning to a std::thread that is still joinable ends
			// the program.
			fThread = std::thread( [this]() { Serve(); } );
			// Polls up to 500 times 10 ms, so about 5 seconds at least; fFailed ends the wait
			// early. Running out of tries also gives false.
			for ( int i = 0; i < 500 && ! fReady && ! fFailed; i++ ) { std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) ); }
			return fReady;
		}

		// Also the id given to the latest notification, since OnCall takes ids from the same
		// counter.
		int GetNotifyCount() const { return fNotified; }

	private:
		// What one pending click needs; it holds its own reference to the connection, which
		// SendClick releases.
		struct Click
		{
			GDBusConnection* connection;
			guint32 id;
		};

		static gboolean SendClick( gpointer data )
		{
			Click* click = static_cast< Click* >( data );
			// The null destination broadcasts the signal to whoever on the bus listens for it.
			g_dbus_connection_emit_signal( click->connection, nullptr, "/org/freedesktop/Notifications",
				"org.freedesktop.Notifications", "ActionInvoked", g_variant_new( "(us)", click->id, "default" ), nullptr );
			g_object_unref( click->connection );
			delete click;
			// Removes the idle source after one run; a second run would use the deleted click.
			return G_SOURCE_REMOVE;
		}

		static void OnCall( GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
			GVariant*, GDBusMethodInvocation* invocation, gpointer data )
		{
			NotificationServer* self = static_cast< NotificationServer* >( data );
			std::string name = method;
			if ( "Notify" == name )
			{
				// Incrementing first makes the ids 1, 2, 3 and so on, so 0 is not handed out.
				guint32 id = (guint32)++self->fNotified;
				g_dbus_method_invocation_return_value( invocation, g_variant_new( "(u)", id ) );
				// The reply goes first, so the library knows the id when the click arrives.
				GSource* idle = g_idle_source_new();
				g_source_set_callback( idle, &SendClick, new Click{ G_DBUS_CONNECTION( g_object_ref( connection ) ), id }, nullptr );
				// Attached to the context Serve pushed, whose loop dispatches this call; the idle
				// source therefore runs on the same thread, after this handler has returned.
				g_source_attach( idle, g_main_context_get_thread_default() );
				// The context keeps its own reference to the attached source.
				g_source_unref( idle );
			}
			else if ( "GetCapabilities" == name )
			{
				const gchar* caps[] = { "actions", "body", nullptr };
				g_dbus_method_invocation_return_value( invocation, g_variant_new( "(^as)", caps ) );
			}
			else if ( "GetServerInformation" == name )
			{
				g_dbus_method_invocation_return_value( invocation, g_variant_new( "(ssss)", "test", "test", "1", "1.2" ) );
			}
			else
			{
				// CloseNotification gets an empty reply; no NotificationClosed signal follows.
				g_dbus_method_invocation_return_value( invocation, nullptr );
			}
		}

		void Serve()
		{
			GMainContext* context = g_main_context_new();
			// Must precede the registration below: GDBus delivers method calls to the context that
			// is the thread's default when the object is registered.
			g_main_context_push_thread_default( context );
			GError* error = nullptr;
			GDBusConnection* connection = g_dbus_connection_new_for_address_sync( fAddress.c_str(),
				GDBusConnectionFlags( G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION ),
				nullptr, nullptr, &error );
			GDBusNodeInfo* info = connection ? g_dbus_node_info_new_for_xml( kInterface, nullptr ) : nullptr;
			GVariant* reply = nullptr;
			if ( connection && info )
			{
				static const GDBusInterfaceVTable kVTable = { &OnCall, nullptr, nullptr, { nullptr } };
				// Registered before the name is requested, so a client that finds the name also
				// finds the object.
				g_dbus_connection_register_object( connection, "/org/freedesktop/Notifications", info->interfaces[0],
					&kVTable, this, nullptr, nullptr );
				reply = g_dbus_connection_call_sync( connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
					"org.freedesktop.DBus", "RequestName", g_variant_new( "(su)", "org.freedesktop.Notifications", 4u ),
					G_VARIANT_TYPE( "(u)" ), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr );
			}
			if ( reply )
			{
				// Set before fReady, so once Start has returned true the destructor sees the loop.
				fLoop = g_main_loop_new( context, FALSE );
				fReady = true;
				g_main_loop_run( fLoop );
				g_main_loop_unref( fLoop );
				g_variant_unref( reply );
			}
			else
			{
				fFailed = true;
			}
			if ( error ) { g_error_free( error ); }
			if ( info ) { g_dbus_node_info_unref( info ); }
			if ( connection )
			{
				g_dbus_connection_close_sync( connection, nullptr, nullptr );
				g_object_unref( connection );
			}
			g_main_context_pop_thread_default( context );
			g_main_context_unref( context );
		}

	private:
		std::string fAddress;
		std::thread fThread;
		GMainLoop* fLoop = nullptr;
		std::atomic< bool > fReady{ false };
		std::atomic< bool > fFailed{ false };
		std::atomic< int > fNotified{ 0 };
};

#endif // _NotificationServer_H__
