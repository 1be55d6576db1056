// The notifications plug-in through the real lumora: small games schedule and cancel local
// notifications, register for remote ones and receive scripted payloads; the simulated
// notification services answer on the virtual clock, and what the games print is compared
// with their expected logs. The services' settings come from the bundle's services.json,
// overridden by the sandbox's.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

class Notifications : public LumoraProgram
{
	protected:
		// Runs a copy of the game with the shared describe.lua and the files given (name ->
		// text), in its own sandbox, whose Documents/services.json is servicesJson when that
		// is not empty.
		Result Run( const std::string& name, const std::vector< std::string >& extra, const std::string& servicesJson = "",
			const std::string& sandbox = "sandbox", const std::vector< std::pair< std::string, std::string > >& files = {} )
		{
			std::string game = Path( "game-" + name );
			std::string command = "rm -rf '" + game + "' && cp -r '" + kGames + name + "' '" + game + "' && cp '"
				+ std::string( LUMORA_TEST_DATA ) + "/describe.lua' '" + game + "/'";
			EXPECT_EQ( 0, system( command.c_str() ) );
			for ( const auto& f : files ) { WriteText( game + "/" + f.first, f.second ); }
			std::string documents = MakeDir( sandbox + "/Documents" );
			if ( ! servicesJson.empty() ) { WriteText( documents + "/services.json", servicesJson ); }
			std::vector< std::string > args = { "--headless", "--service-control", "--sandbox", Path( sandbox ) };
			args.insert( args.end(), extra.begin(), extra.end() );
			args.push_back( game );
			return Lumora( args );
		}

		// The output with the random parts made fixed: a generated device token.
		static std::string Fixed( const std::string& out )
		{
			return std::regex_replace( out, std::regex( "[0-9a-f]{64}" ), "<token>" );
		}
};

// Remote payloads of the three styles become "notification" events with the fields each
// style gives; one that arrives while the game is suspended is shown, sets the badge and
// reaches the game as "inactive" when it is opened, which brings the game back.
TEST_F( Notifications, RemotePayloadsBecomeEvents )
{
	Result r = Run( "remote", { "--frames", "12", "--script", kGames + "remote/input.jsonl" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "remote.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

// Registration: the token event (64 lower-case hex digits, also from getDeviceToken, the
// same in the next run), the authorisation request with the configuration's types (before
// iOS 10 only registered as settings), what the options' mistakes log, a denied answer with a configured token, a configured failure;
// the configuration ran once and is gone as before.
TEST_F( Notifications, RegistrationDeliversTheTokenOrTheFailure )
{
	struct Case { const char* log; const char* services; const char* config; const char* warning = ""; };
	const Case cases[] = {
		{ "register.log", "", nullptr },
		{ "register-denied.log", R"({ "notifications": { "authorization": "denied",
			"deviceToken": "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff" } })",
			"configRuns = ( configRuns or 0 ) + 1\napplication = { content = { fps = 30 } }\n" },
		{ "register-failure.log", R"({ "notifications": { "registrationError": "no network" } })", nullptr },
		// Before iOS 10 the types are registered as settings: nobody is asked.
		{ "register-ios9.log", R"({ "osVersion": "9.3" })", nullptr },
		// A section that does not check out is ignored with a warning: the user allows.
		{ "register-badsettings.log", R"({ "notifications": { "authorization": "maybe" } })", nullptr,
			R"("notifications": "authorization" must be "granted" or "denied"; its service settings are not used)" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.log );
		std::vector< std::pair< std::string, std::string > > files;
		if ( c.config ) { files.emplace_back( "config.lua", c.config ); }
		Result r = Run( "register", { "--frames", "5" }, c.services, std::string( "sandbox-" ) + c.log, files );
		EXPECT_EQ( 0, r.status ) << r.err;
		// A generated token differs from sandbox to sandbox: it is compared as a placeholder.
		bool configuredToken = std::string( c.services ).find( "deviceToken" ) != std::string::npos;
		EXPECT_EQ( ReadText( kExpected + c.log ), configuredToken ? r.out : Fixed( r.out ) );
		EXPECT_THAT( r.err, HasSubstr( c.warning ) );
	}

	// The generated token is kept: the next run gets the same one.
	std::smatch first, second;
	std::string before = Run( "register", { "--frames", "5" }, "", "sandbox-register.log" ).out;
	std::string again = Run( "register", { "--frames", "5" }, "", "sandbox-register.log" ).out;
	std::regex token( "token\ttrue\t([0-9a-f]{64})" );
	ASSERT_TRUE( std::regex_search( before, first, token ) ) << before;
	ASSERT_TRUE( std::regex_search( again, second, token ) ) << again;
	EXPECT_EQ( first[1], second[1] );
}

// Local notifications: one fires at 2 s on the virtual clock with its fields, one without
// options has badge 0 and no alert, a cancelled one never fires; date tables read against
// the configured date; wrong arguments raise or log; cancelling all clears the badge; the
// system library's functions act on the same notifications and badge.
TEST_F( Notifications, LocalNotificationsFireOnTheServiceClock )
{
	Result r = Run( "schedule", { "--frames", "120" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "schedule.log" ), r.out );
}

// A notification that falls due while the game is suspended is shown and reaches the game
// as "inactive" once opened; what is still scheduled persists into the next run and fires
// there; one that fell due between runs is recorded, not delivered.
TEST_F( Notifications, NotificationsOutliveSuspensionAndRuns )
{
	Result first = Run( "suspend", { "--frames", "100", "--script", kGames + "suspend/input.jsonl" } );
	EXPECT_EQ( 0, first.status ) << first.err;
	EXPECT_EQ( ReadText( kExpected + "suspend-1.log" ), first.out );

	std::string command = "cp -r '" + Path( "sandbox" ) + "' '" + Path( "later" ) + "'";
	ASSERT_EQ( 0, system( command.c_str() ) );
	Result second = Run( "suspend", { "--frames", "200" } );
	EXPECT_EQ( 0, second.status ) << second.err;
	EXPECT_EQ( ReadText( kExpected + "suspend-2.log" ), second.out );

	Result later = Run( "suspend", { "--frames", "5" }, R"({ "now": "2030-01-16 12:00:00 +0000" })", "later" );
	EXPECT_EQ( 0, later.status ) << later.err;
	EXPECT_EQ( ReadText( kExpected + "suspend-3.log" ), later.out );
}

// A configured launch notification is among main.lua's launch arguments in its event form,
// not dispatched; with a local and a remote one, the remote one is there.
TEST_F( Notifications, LaunchNotificationIsALaunchArgument )
{
	struct Case { const char* log; const char* services; };
	const Case cases[] = {
		{ "launch-remote.log", R"({ "notifications": { "launch": { "remote": { "aps": { "alert": "wake", "badge": 1 }, "custom": { "id": 7 } } } } })" },
		{ "launch-local.log", R"({ "notifications": { "launch": { "local": { "alert": { "title": "T", "body": "B" }, "badge": 2, "sound": "s.wav" } } } })" },
		{ "launch-both.log", R"({ "notifications": { "launch": { "local": { "alert": "L" }, "remote": { "aps": { "alert": "R" } } } } })" },
		{ "launch-none.log", "" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.log );
		Result r = Run( "launch", { "--frames", "3" }, c.services, std::string( "sandbox-" ) + c.log );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + c.log ), r.out );
	}
}

// A listener that raises is reported as an unhandled error, and the next notifications
// still arrive.
TEST_F( Notifications, AFailingListenerIsReportedAndTheRunGoesOn )
{
	Result r = Run( "remote", { "--frames", "6", "--script", kGames + "remote/input.jsonl" }, "", "sandbox",
		{ { "main.lua", R"(
			local count = 0
			Runtime:addEventListener( "notification", function( event )
				count = count + 1
				print( "event", count, event.alert )
				if count == 2 then error( "listener fails" ) end
			end )
		)" } } );
	EXPECT_EQ( 1, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "event\t1\thi\nevent\t2\tb\n" ) );
	EXPECT_THAT( r.out + r.err, HasSubstr( "listener fails" ) );
	EXPECT_THAT( r.out, HasSubstr( "event\t3\tB\n" ) );
}

// A payload that arrives in the frame the game exits is never delivered: the queued message
// goes with the run, touching no Lua.
TEST_F( Notifications, APayloadQueuedAtExitIsDropped )
{
	std::string script = Path( "exit.jsonl" );
	WriteText( script, R"({"frame":4,"type":"service","service":"notifications","event":"remote","payload":{"aps":{"alert":"late"}}}
{"frame":4,"type":"system","event":"exit"})" );
	Result r = Run( "remote", { "--frames", "10", "--script", script } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "alert=\"posted\"" ) );
	EXPECT_THAT( r.out, Not( HasSubstr( "alert=\"late\"" ) ) );
	EXPECT_THAT( r.out, HasSubstr( "system\tapplicationExit" ) );
	EXPECT_EQ( "", r.err );
}

// Without the delegate in the settings nothing reaches the game, and the library still
// answers.
TEST_F( Notifications, WithoutTheDelegateNoEventArrives )
{
	Result r = Run( "remote", { "--frames", "6", "--script", kGames + "remote/input.jsonl" }, "", "sandbox",
		{ { "build.settings", "settings = {}\n" } } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, Not( HasSubstr( "frame " ) ) );
	EXPECT_THAT( r.out, Not( HasSubstr( "plugin.notifications.v2: 1.0.1" ) ) );
}

} // namespace
