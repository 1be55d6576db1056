// Notifications of a window run on a virtual display: without a desktop notification
// service they are recorded with one warning; with one (a private session bus and a
// notification server of the test that invokes every notification's default action at
// once) the notification shown while the game is suspended opens, and the game is back.
#include "NotificationServer.h"
#include "ProgramRunner.h"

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

class DesktopNotifications : public LumoraProgram
{
	protected:
		// The desktop game in a window of a virtual display, with the session bus given. Without
		// a service nothing brings the game back: the script resumes it at frame 40 and suspends
		// it again at 42, and the run lasts until the notification scheduled at the resume has
		// fallen due. With one, the game ends itself once it has heard its second notification.
		Result RunInWindow( const std::string& busAddress, const std::string& program = LumoraPath(),
			const std::string& script = "input-resumed.jsonl", const std::string& frames = "100" )
		{
			std::string game = Path( "desktop" );
			std::string command = "cp -r '" + kGames + "desktop' '" + game + "'";
			EXPECT_EQ( 0, system( command.c_str() ) );
			return Finish( Start( { "-a", "-s", "-screen 0 640x480x24", "env", "-u", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
				program, "--frames", frames, "--sandbox", Path( "sandbox" ), "--script", kGames + "desktop/" + script, game },
				"run", XvfbRun() ) );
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
	Result r = RunInWindow( "unix:path=" + Path( "no-bus" ), LumoraWithoutModules( { "sdl" } ) );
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
		Result r = RunInWindow( address, LumoraPath(), "input.jsonl", "1200" );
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
