// The iCloud module through the real lumora: a scenario game (named in the sandbox's
// Documents/scenario.txt) runs headless with scripted service lines, and what it prints is
// compared with its expected log; the sandbox then shows what the simulated service kept.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;
using namespace ProgramRunner;

namespace
{

const std::string kGame = kGames + "icloud";
const std::string kScripts = std::string( LUMORA_TEST_DATA ) + "/scripts/";

class ICloudGame : public LumoraProgram
{
	protected:
		// A sandbox (under the test's folder) that runs the scenario, with the "cloud"
		// section of its services.json when given.
		std::string Sandbox( const std::string& name, const std::string& scenario, const std::string& cloud = "" )
		{
			std::string documents = MakeDir( name + "/Documents" );
			WriteText( documents + "/scenario.txt", scenario + "\n" );
			if ( ! cloud.empty() ) { WriteText( documents + "/services.json", "{\"cloud\":" + cloud + "}\n" ); }
			return Path( name );
		}

		Result Run( const std::string& sandbox, const char* frames, const std::string& script = "" )
		{
			std::vector< std::string > args = { "--headless", "--frames", frames, "--service-control", "--sandbox", sandbox };
			if ( ! script.empty() ) { args.push_back( "--script" ); args.push_back( kScripts + script ); }
			args.push_back( kGame );
			return Lumora( args );
		}
};

TEST_F( ICloudGame, KeyValueStoreConvertsPersistsAndReportsScriptedChanges )
{
	std::string sandbox = Sandbox( "kvs", "kvs" );
	Result first = Run( sandbox, "8", "kvs.jsonl" );
	EXPECT_EQ( 0, first.status ) << first.err;
	EXPECT_EQ( ReadText( kExpected + "kvs-first.log" ), first.out );
	// The values, the data and date values and the identity token stay for the next run.
	Result second = Run( sandbox, "2" );
	EXPECT_EQ( 0, second.status ) << second.err;
	EXPECT_EQ( ReadText( kExpected + "kvs-second.log" ), second.out );
}

TEST_F( ICloudGame, DocumentsAnswerLaterAndStayInTheirContainer )
{
	std::string sandbox = Sandbox( "docs", "docs" );
	// A file beside the container's Documents folder that "../x" would name.
	std::string container = MakeDir( "docs/Library/Services/cloud/containers/iCloud.game" );
	WriteText( container + "/x", "outside" );
	Result r = Run( sandbox, "90", "docs.jsonl" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "docs.log" ), r.out );
	EXPECT_EQ( "outside", ReadText( container + "/x" ) );
	// What is left: b.txt downloaded again, c.txt's versions resolved (no version files).
	EXPECT_EQ( std::vector< std::string >{ "b.txt" }, Names( container + "/Documents" ) );
	EXPECT_EQ( std::vector< std::string >{}, Names( Path( "docs/Library/Services/cloud/versions/iCloud.game" ) ) );
}

TEST_F( ICloudGame, RecordsRoundTripTheirValuesThroughTheStore )
{
	std::string sandbox = Sandbox( "records", "records" );
	Result r = Run( sandbox, "90" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "records.log" ), r.out );
	EXPECT_EQ( "asset", ReadText( Path( "records/Documents/copy.bin" ) ).substr( 0, 5 ) );
}

TEST_F( ICloudGame, TheAccountDecidesTokenContainerAndRecordStatus )
{
	struct Case { const char* account; const char* expected; };
	const Case cases[] = {
		{ "available", "account-available.log" },
		{ "noAccount", "account-none.log" },
		{ "restricted", "account-restricted.log" },
		{ "couldNotDetermine", "account-undetermined.log" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.account );
		std::string sandbox = Sandbox( c.account, "account", std::string( "{\"account\":\"" ) + c.account + "\"}" );
		Result r = Run( sandbox, "6" );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + c.expected ), r.out );
	}
}

TEST_F( ICloudGame, WithoutRecordsOrInTheSimulatorFunctionsAnswerNil )
{
	struct Case { const char* scenario; const char* cloud; };
	const Case cases[] = {
		{ "nocloudkit", "{\"cloudKit\":false}" },
		{ "simulator", "" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.scenario );
		Result r = Run( Sandbox( c.scenario, c.scenario, c.cloud ), "6" );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + c.scenario + ".log" ), r.out );
	}
}

TEST_F( ICloudGame, RefusedServiceLinesAreReportedWithTheirLine )
{
	WriteText( Path( "bad.jsonl" ), "{\"frame\":1,\"type\":\"service\",\"service\":\"cloud\",\"event\":\"docConflict\",\"filename\":\"../x\"}\n" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Sandbox( "bad", "kvs" ), "--script", Path( "bad.jsonl" ), kGame } );
	EXPECT_THAT( r.err + r.out, HasSubstr( "\"filename\" inside the container" ) );
}

// A saved state whose entries have another type (a hand-edited or damaged file) reads those
// entries as empty with one warning naming the file; main.lua runs to its end.
TEST_F( ICloudGame, SavedEntriesOfTheWrongTypeReadAsEmpty )
{
	std::string game = MakeDir( "typed" );
	WriteText( game + "/main.lua", R"(
		local iCloud = require "plugin.iCloud"
		print( "get", iCloud.get( "a" ) )
		iCloud.set( "a", 5 )
		print( "set", iCloud.get( "a" ) )
		print( "token", type( iCloud.identityToken() ) )
		iCloud.recordCreate{ type = "Score", recordName = "r1", table = { points = 1 } }:save{ onComplete = function( e )
			print( "saved", e.isError )
			iCloud.recordFetch{ recordName = "r1", onComplete = function( e )
				print( "fetched", e.isError, e.record and e.record:metadata().recordName, e.record and e.record:get( "points" ).number )
				iCloud.docWrite{ filename = "d.txt", contents = "x", onComplete = function( e ) print( "written", e.isError ) end }
			end }
		end }
	)" );
	const char* states[] = {
		R"({"kvs":[1,2]})",
		R"({"kvs":{"a":7,"b":[1]}})",
		R"({"records":[1]})",
		R"({"records":{"iCloud.lumora":{"private":[1]}}})",
		R"({"records":{"iCloud.lumora":{"private":{"_defaultZone/__defaultOwner__":{"records":{"r1":3}}}}}})",
		R"({"identityToken":5})",
		R"({"records":{"iCloud.lumora":{"private":{"_defaultZone/__defaultOwner__":{"records":{"r1":)"
			R"({"creator":5,"creationTime":"x","recordName":[],"fields":{"points":{"type":7},"b":3}}}}}}}})",
		R"({"documents":5})",
		R"({"documents":{"iCloud.lumora":{"d.txt":{"state":1,"versions":[1,{"origin":2,"file":{}}]},"e.txt":2}}})",
	};
	for ( size_t i = 0; i < sizeof( states ) / sizeof( states[0] ); i++ )
	{
		const char* state = states[i];
		SCOPED_TRACE( state );
		std::string sandbox = Path( "typed-sandbox-" + std::to_string( i ) );
		MakeDir( sandbox.substr( fDir.size() + 1 ) + "/Library/Services/cloud" );
		WriteText( sandbox + "/Library/Services/cloud/state.json", state );
		Result r = Lumora( { "--headless", "--frames", "10", "--sandbox", sandbox, game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "get\tnil\nset\t5\ntoken\tstring\nsaved\tfalse\nfetched\tfalse\tr1\t1\nwritten\tfalse\n", r.out ) << r.err;
		EXPECT_EQ( "lumora: warning: " + sandbox + "/Library/Services/cloud/state.json: entries of the wrong type are left out\n",
			r.err );
	}
}

} // namespace
