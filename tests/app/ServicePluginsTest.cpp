// The tracking-permission and analytics plug-ins through the lumora program on their
// simulated services: games whose printed events are compared with expected logs, the
// answers kept across runs in one sandbox, services.json choosing the answers and the
// system version, listeners that fail, runs that end with answers still queued, and the
// analytics service's file of events compared with what the control module answers.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace
{

using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;
using ProgramRunner::kExpected;
using ProgramRunner::kGames;
using testing::HasSubstr;

class ServicePlugins : public ProgramRunner::LumoraProgram
{
	protected:
		// Runs the game with the test's sandbox (or another one) and extra arguments.
		Result Run( const std::string& game, const std::vector< std::string >& extra = {},
			const std::string& sandbox = "sandbox" )
		{
			std::vector< std::string > args = { "--headless", "--frames", "20", "--sandbox", Path( sandbox ) };
			args.insert( args.end(), extra.begin(), extra.end() );
			args.push_back( kGames + game );
			return Lumora( args );
		}

		void ClearSandbox( const std::string& sandbox = "sandbox" )
		{
			std::string command = "rm -rf '" + Path( sandbox ) + "'";
			ASSERT_EQ( 0, system( command.c_str() ) );
		}

		void WriteServices( const std::string& text, const std::string& sandbox = "sandbox" )
		{
			MakeDir( sandbox + "/Documents" );
			WriteText( Path( sandbox + "/Documents/services.json" ), text );
		}

		// The advertising identifier the game printed last.
		static std::string LastIdentifier( const std::string& out )
		{
			size_t at = out.rfind( "adId again " );
			return std::string::npos == at ? std::string() : out.substr( at + 11, 36 );
		}
};

TEST_F( ServicePlugins, TrackingAsksOnceAndLaterRunsAnswerTheKeptStatus )
{
	// A first run: "notDetermined" until the prompt is answered with the default
	// "denied"; each listener gets one event after the call returned, none without one.
	Result r = Run( "att" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "att-first.log" ), r.out );
	EXPECT_EQ( "", r.err );

	// The status is kept: the next run reads it at once and asks nobody.
	r = Run( "att" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "att-second.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

TEST_F( ServicePlugins, ServicesJsonChoosesTheAnswerAndTheSystemVersion )
{
	struct Case { const char* name; const char* services; const char* expected; const char* warning; };
	const Case cases[] = {
		// Authorised: the identifier is made from the service clock's date.
		{ "authorized", "{ \"now\": \"2026-01-02 03:04:05 +0000\", \"tracking\": { \"answer\": \"authorized\" } }",
			"att-authorized.log", "" },
		{ "restricted", "{ \"tracking\": { \"answer\": \"restricted\" } }", "att-restricted.log", "" },
		// Before version 14 there is no tracking permission: every answer is "unavailable".
		{ "iOS 13", "{ \"osVersion\": \"13.0\", \"tracking\": { \"answer\": \"authorized\" } }", "att-unavailable.log", "" },
		// Settings the service does not take: one warning naming the file and the problem;
		// nothing of the file is used.
		{ "bad answer", "{ \"tracking\": { \"answer\": \"maybe\" }, \"osVersion\": \"13.0\" }", "att-first.log",
			"services.json: \"tracking\": \"answer\" must be \"authorized\", \"denied\" or \"restricted\"; "
			"its service settings are not used\n" },
		{ "unknown key", "{ \"tracking\": { \"answer\": \"authorized\", \"delay\": 5 } }", "att-first.log",
			"services.json: \"tracking\": unknown key \"delay\"; its service settings are not used\n" },
		{ "analytics settings", "{ \"analytics\": { \"id\": 1 }, \"tracking\": { \"answer\": \"authorized\" } }",
			"att-first.log", "services.json: \"analytics\": unknown key \"id\"; its service settings are not used\n" },
		// A file that is not JSON: one warning naming it; nothing of it is used.
		{ "malformed", "{ \"tracking\": { \"answer\": \"authorized\" }", "att-first.log", "its service settings are not used" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		ClearSandbox();
		WriteServices( c.services );
		Result r = Run( "att" );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + c.expected ), r.out );
		if ( *c.warning )
		{
			EXPECT_THAT( r.err, HasSubstr( c.warning ) );
			EXPECT_EQ( 1u, std::count( r.err.begin(), r.err.end(), '\n' ) ) << r.err;
		}
		else
		{
			EXPECT_EQ( "", r.err );
		}
	}
}

TEST_F( ServicePlugins, TheIdentifierIsKeptAndRunsWithTheSameDatePrintTheSame )
{
	const char* kAt = "{ \"now\": \"2026-05-06 07:08:09 +0000\", \"tracking\": { \"answer\": \"authorized\" } }";
	WriteServices( kAt, "one" );
	WriteServices( kAt, "two" );
	WriteServices( "{ \"now\": \"2026-05-06 07:08:10 +0000\", \"tracking\": { \"answer\": \"authorized\" } }", "three" );
	Result one = Run( "att", {}, "one" ), two = Run( "att", {}, "two" ), three = Run( "att", {}, "three" );
	ASSERT_EQ( 0, one.status ) << one.err;
	std::string identifier = LastIdentifier( one.out );
	EXPECT_THAT( identifier, testing::MatchesRegex( "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}" ) );
	EXPECT_EQ( one.out, two.out );
	EXPECT_NE( identifier, LastIdentifier( three.out ) );

	// A later run, at another date, keeps the identifier it made.
	WriteServices( "{ \"now\": \"2027-01-01\" }", "one" );
	Result again = Run( "att", {}, "one" );
	EXPECT_EQ( identifier, LastIdentifier( again.out ) );
	EXPECT_THAT( again.out, HasSubstr( "status authorized, foo nil" ) );
}

TEST_F( ServicePlugins, ScriptLinesChangeTheTrackingStatus )
{
	std::string script = Path( "tracking.jsonl" );
	WriteText( script,
		"{\"frame\":4,\"type\":\"service\",\"service\":\"tracking\",\"event\":\"setStatus\",\"status\":\"restricted\"}\n" );
	Result r = Run( "att", { "--script", script } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "att-script.log" ), r.out );
	EXPECT_EQ( "", r.err );

	// A status the service does not know is refused with the line's number and changes
	// nothing.
	ClearSandbox();
	WriteText( script, "{\"frame\":4,\"type\":\"service\",\"service\":\"tracking\",\"event\":\"setStatus\",\"status\":\"yes\"}\n" );
	r = Run( "att", { "--script", script } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "att-first.log" ), r.out );
	EXPECT_EQ( "lumora: script line 1: \"status\" must be \"notDetermined\", \"restricted\", \"denied\" or \"authorized\"\n",
		r.err );
}

TEST_F( ServicePlugins, FailingTrackingListenersAreReportedAndTheRunGoesOn )
{
	Result r = Run( "atterrors" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "atterrors.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

TEST_F( ServicePlugins, AnswersStillQueuedWhenTheGameEndsAreNeverDelivered )
{
	// Ended by os.exit right after the requests, and by the host while the game's
	// "applicationExit" listener makes them. A sanitizer build reports any touch of freed
	// Lua memory on the standard error.
	// The os.exit run's leak check would add the checker's lines about the GL driver's
	// threads it cannot stop under the confinement (docs/testing.md) to the standard error
	// compared here, so that run alone is not checked.
	struct Case { const char* name; std::vector< std::string > extra; const char* out; bool checkLeaks; };
	const Case cases[] = {
		{ "os.exit", {}, "requests before os.exit\n", false },
		{ "applicationExit", { "--script", kGames + "attexit/exit.jsonl" }, "requests at applicationExit\n", true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		fCheckLeaks = c.checkLeaks;
		Result r = Run( "attexit", c.extra );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( c.out, r.out );
		EXPECT_EQ( "", r.err );
	}
}

// The lines of a JSON-lines text, each parsed.
std::vector< nlohmann::json >
JsonLines( const std::string& text )
{
	std::vector< nlohmann::json > lines;
	std::istringstream in( text );
	std::string line;
	while ( std::getline( in, line ) )
	{
		if ( ! line.empty() ) { lines.push_back( nlohmann::json::parse( line, nullptr, false ) ); }
	}
	return lines;
}

TEST_F( ServicePlugins, AnalyticsRecordsEveryEventInOrderWithItsParameters )
{
	Result r = Run( "analytics" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "analytics.log" ), r.out );
	EXPECT_EQ( "", r.err );
	std::string events = ReadText( Path( "sandbox/Library/Services/analytics/events.jsonl" ) );
	EXPECT_EQ( ReadText( kExpected + "analytics-events.jsonl" ), events );

	// With the control module the game prints what the service answers: the file's events,
	// those of the first run first, and the configurations of both runs.
	r = Run( "analytics", { "--service-control" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );
	std::vector< nlohmann::json > file = JsonLines( ReadText( Path( "sandbox/Library/Services/analytics/events.jsonl" ) ) );
	size_t at = r.out.find( "configurations 2\n" );
	ASSERT_NE( std::string::npos, at ) << r.out;
	std::vector< nlohmann::json > printed = JsonLines( r.out.substr( at + 17 ) );
	ASSERT_EQ( 2 * JsonLines( events ).size(), file.size() );
	EXPECT_EQ( file, printed );
}

// A file whose last line was cut (a run killed while it wrote): the next event starts a
// line of its own, and the cut line is reported once and left out.
TEST_F( ServicePlugins, AnEventAfterACutLineStartsALineOfItsOwn )
{
	MakeDir( "cut" );
	WriteText( Path( "cut/main.lua" ), R"(
		local ga = require "plugin.googleAnalytics.v2"
		ga.init( "x" )
		ga.logEvent( "after" )
		for _, e in ipairs( require( "lumora.services" ).state( "analytics" ).events ) do print( e.name ) end
	)" );
	const std::string events = Path( "sandbox/Library/Services/analytics/events.jsonl" );
	MakeDir( "sandbox/Library/Services/analytics" );
	WriteText( events, "{\"name\":\"before\"}\n{\"name\":\"cut\",\"param" );
	const std::vector< std::string > args = { "--headless", "--frames", "2", "--service-control", "--sandbox", Path( "sandbox" ),
		Path( "cut" ) };
	Result r = Lumora( args );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "before\nafter\n", r.out );
	EXPECT_EQ( "lumora: warning: " + events + ": line 2 is not an event; such lines are left out\n", r.err );
	EXPECT_EQ( "{\"name\":\"before\"}\n{\"name\":\"cut\",\"param\n{\"name\":\"after\"}\n", ReadText( events ) );

	r = Lumora( args );
	EXPECT_EQ( "before\nafter\nafter\n", r.out );
}

} // namespace
