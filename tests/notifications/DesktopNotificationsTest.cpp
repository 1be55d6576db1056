// Notifications of a window run on a virtual display: without a desktop notification
// service they are recorded with one warning; with one (a private session bus and a
// notification server of the test that invokes every notification's default action at
// once) the notification shown while the game is suspended opens, and the game is back.
#include "ProgramRunner.h"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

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
		explicit NotificationServer( const std::string& address ) : fAddress( address ) {}

		~NotificationServer()
		{
			if ( fLoop ) { g_main_loop_quit( fLoop ); }
			if ( fThread.joinable() ) { fThread.join(); }
		}

		// Starts serving; false when the bus or the name cannot be had.
		bool Start()
		{
			fThread = std::thread( [this]() { Serve(); } );
			for ( int i = 0; i < 500 && ! fReady && ! fFailed; i++ ) { std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) ); }
			return fReady;
		}

		int GetNotifyCount() const { return fNotified; }

	private:
		struct Click
		{
			GDBusConnection* connection;
			guint32 id;
		};

		static gboolean SendClick( gpointer data )
		{
			Click* click = static_cast< Click* >( data );
			g_dbus_connection_emit_signal( click->connection, nullptr, "/org/freedesktop/Notifications",
				"org.freedesktop.Notifications", "ActionInvoked", g_variant_new( "(us)", click->id, "default" ), nullptr );
			g_object_unref( click->connection );
			delete click;
			return G_SOURCE_REMOVE;
		}

		static void OnCall( GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
			GVariant*, GDBusMethodInvocation* invocation, gpointer data )
		{
			NotificationServer* self = static_cast< NotificationServer* >( data );
			std::string name = method;
			if ( "Notify" == name )
			{
				guint32 id = (guint32)++self->fNotified;
				g_dbus_method_invocation_return_value( invocation, g_variant_new( "(u)", id ) );
				// The reply goes first, so the library knows the id when the click arrives.
				GSource* idle = g_idle_source_new();
				g_source_set_callback( idle, &SendClick, new Click{ G_DBUS_CONNECTION( g_object_ref( connection ) ), id }, nullptr );
				g_source_attach( idle, g_main_context_get_thread_default() );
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
				g_dbus_method_invocation_return_value( invocation, nullptr );
			}
		}

		void Serve()
		{
			GMainContext* context = g_main_context_new();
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
				g_dbus_connection_register_object( connection, "/org/freedesktop/Notifications", info->interfaces[0],
					&kVTable, this, nullptr, nullptr );
				reply = g_dbus_connection_call_sync( connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
					"org.freedesktop.DBus", "RequestName", g_variant_new( "(su)", "org.freedesktop.Notifications", 4u ),
					G_VARIANT_TYPE( "(u)" ), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr );
			}
			if ( reply )
			{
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

class DesktopNotifications : public LumoraProgram
{
	protected:
		// The desktop game in a window of a virtual display, with the session bus given.
		Result RunInWindow( const std::string& busAddress, const std::string& program = LumoraPath() )
		{
			std::string game = Path( "desktop" );
			std::string command = "cp -r '" + kGames + "desktop' '" + game + "'";
			EXPECT_EQ( 0, system( command.c_str() ) );
			return Finish( Start( { "-a", "-s", "-screen 0 640x480x24", "env", "-u", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
				program, "--frames", "45", "--sandbox", Path( "sandbox" ), "--script", kGames + "desktop/input.jsonl", game },
				"run", "/usr/bin/xvfb-run" ) );
		}
};

TEST_F( DesktopNotifications, WithoutAServiceTheyAreRecordedWithOneWarning )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	Result r = RunInWindow( "unix:path=" + Path( "no-bus" ) );
	EXPECT_EQ( 0, r.status ) << r.err;
	std::string warning = "notifications (simulated): WARNING: no desktop notification service";
	size_t first = r.out.find( warning );
	EXPECT_NE( std::string::npos, first ) << r.out;
	EXPECT_EQ( std::string::npos, r.out.find( warning, first + 1 ) ) << r.out;
	EXPECT_THAT( r.out, HasSubstr( "local notification shown: first" ) );
	EXPECT_THAT( r.out, HasSubstr( "local notification shown: second" ) );
	EXPECT_THAT( r.out, Not( HasSubstr( "notification\tlocal" ) ) );
}

// A lumora whose module folder lacks the notification module: the helper answers why, the game warns once and records its notifications.
TEST_F( DesktopNotifications, WithoutTheNotificationModuleTheyAreRecordedWithTheReason )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	Result r = RunInWindow( "unix:path=" + Path( "no-bus" ), LumoraWithoutModules() );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "WARNING: no desktop notification service (the notification library did not start: "
		"cannot load the module 'notify'" ) );
	EXPECT_THAT( r.out, HasSubstr( "local notification shown: second" ) );
	EXPECT_THAT( r.out, HasSubstr( "notification library in the game:\tfalse" ) );
}

TEST_F( DesktopNotifications, OpeningTheShownNotificationBringsTheGameBack )
{
	NeedTools( { "xvfb-run", "dbus-daemon" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	// A private session bus for this test.
	std::string config = Path( "bus.conf" );
	WriteText( config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
		"\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig><type>session</type>"
		"<listen>unix:path=" + Path( "bus" ) + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
		"<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>" );
	pid_t bus = fork();
	if ( 0 == bus )
	{
		// Its complaints about limits it may not raise are no concern here.
		if ( ! freopen( "/dev/null", "w", stderr ) ) { _exit( 126 ); }
		execlp( "dbus-daemon", "dbus-daemon", "--nofork", ( "--config-file=" + config ).c_str(), (char*)nullptr );
		_exit( 127 );
	}
	std::string address = "unix:path=" + Path( "bus" );
	for ( int i = 0; i < 200 && 0 != access( Path( "bus" ).c_str(), F_OK ); i++ ) { std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) ); }
	{
		NotificationServer server( address );
		ASSERT_TRUE( server.Start() );
		Result r = RunInWindow( address );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( 1, server.GetNotifyCount() );
		std::vector< std::string > expected =
		{
			"system\tapplicationStart",
			"system\tapplicationSuspend",
			"notification\tlocal\tinactive\tfirst",
			"system\tapplicationResume",
			"notification\tlocal\tactive\tsecond",
			"system\tapplicationExit",
		};
		std::vector< std::string > lines;
		size_t start = 0;
		while ( start < r.out.size() )
		{
			size_t end = r.out.find( '\n', start );
			std::string line = r.out.substr( start, end == std::string::npos ? std::string::npos : end - start );
			if ( 0 == line.compare( 0, 7, "system\t" ) || 0 == line.compare( 0, 13, "notification\t" ) ) { lines.push_back( line ); }
			start = end == std::string::npos ? r.out.size() : end + 1;
		}
		EXPECT_EQ( expected, lines ) << r.out << r.err;
		EXPECT_THAT( r.out, Not( HasSubstr( "WARNING: no desktop notification service" ) ) );
		EXPECT_THAT( r.out, HasSubstr( "notification library in the game:\tfalse" ) );
	}
	kill( bus, SIGTERM );
	waitpid( bus, nullptr, 0 );
}

} // namespace
