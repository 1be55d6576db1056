// Sensor events end to end: the lumora program runs small games headless with scripted
// accelerometer, gyroscope, location and heading samples, and what the games print is
// compared with their expected logs; the sensor settings file decides which sensors exist
// and whether location access is granted.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;
using namespace ProgramRunner;

namespace
{

TEST_F( LumoraProgram, ScriptedSensorSamplesReachTheGameAsEvents )
{
	struct Case { const char* name; const char* frames; const char* script; const char* expected; };
	const Case cases[] = {
		// Gravity filtered from zero, instant and raw values, the sensor's time between
		// samples; a 2 g jolt shakes, a second within half a second does not, a later one
		// does; the first sample after switching on gives no event, none while off.
		{ "accelerometer", "40", "input.jsonl", "accelerometer.log" },
		// 10 a second at 60 fps (every 6th frame), then 20 a second (every 3rd); the first
		// poll gives no event; none once the last listener is gone.
		{ "gyroscope", "60", "input.jsonl", "gyroscope.log" },
		// The sensor's first sample comes at frame 20: the polls before it give no event,
		// and neither does the first poll that finds a sample.
		{ "gyroscope", "60", "late.jsonl", "gyroscope-late.log" },
		// Fixes through the distance filter, errors (0 ignored, 1 stops location and
		// heading), headings, a service restarted by a new listener, stopped by the last
		// one leaving.
		{ "location", "30", "input.jsonl", "location.log" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.expected );
		std::string game = kGames + c.name;
		Result r = Lumora( { "--headless", "--frames", c.frames, "--script", game + "/" + c.script, game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + c.expected ), r.out );
		EXPECT_EQ( "", r.err );
	}
}

TEST_F( LumoraProgram, MalformedSensorLinesStopTheRunNamingTheLine )
{
	struct Case { const char* line; const char* reason; };
	const Case cases[] = {
		{ "{\"frame\":1,\"type\":\"accelerometer\",\"x\":0,\"y\":0}", "missing \"z\"" },
		{ "{\"frame\":1,\"type\":\"gyroscope\",\"x\":0,\"y\":0,\"z\":\"fast\"}", "\"z\" must be a number" },
		{ "{\"frame\":1,\"type\":\"accelerometer\",\"x\":0,\"y\":0,\"z\":0,\"t\":-1}", "\"t\" must not be negative" },
		{ "{\"frame\":1,\"type\":\"location\",\"latitude\":91,\"longitude\":0}", "\"latitude\" must be -90 to 90" },
		{ "{\"frame\":1,\"type\":\"location\",\"latitude\":0}", "missing \"longitude\"" },
		{ "{\"frame\":1,\"type\":\"location\",\"errorCode\":1.5}", "\"errorCode\" must be an integer" },
		{ "{\"frame\":1,\"type\":\"heading\",\"geographic\":400,\"magnetic\":0}", "\"geographic\" must be 0 to 360" },
	};
	std::string game = kGames + "accelerometer";
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.line );
		WriteText( Path( "bad.jsonl" ), std::string( "{\"frame\":1,\"type\":\"heading\",\"geographic\":1,\"magnetic\":1}\n" ) + c.line + "\n" );
		Result r = Lumora( { "--headless", "--frames", "3", "--script", Path( "bad.jsonl" ), game } );
		EXPECT_EQ( 2, r.status );
		EXPECT_THAT( r.err, HasSubstr( std::string( "line 2: " ) + c.reason ) );
	}
}

// The sensor settings file: the game folder "sensorsettings" has no gyroscope in its
// bundle's file; a file in the sandbox's Documents folder overrides it key by key.
class SensorSettings : public LumoraProgram
{
	protected:
		// Runs the game (or a copy of it) with the sandbox of this test.
		Result Run( const std::string& game )
		{
			return Lumora( { "--headless", "--frames", "20", "--script", kGames + "sensorsettings/input.jsonl", "--sandbox",
				Path( "sandbox" ), game } );
		}

		void ClearSandbox()
		{
			std::string command = "rm -rf '" + Path( "sandbox" ) + "'";
			ASSERT_EQ( 0, system( command.c_str() ) );
		}

		void WriteDocumentsFile( const std::string& text )
		{
			MakeDir( "sandbox/Documents" );
			WriteText( Path( "sandbox/Documents/sensors.json" ), text );
		}

		// A copy of the game whose bundle holds the given settings file.
		std::string GameWithBundleFile( const std::string& text )
		{
			std::string copy = MakeDir( "game" );
			for ( const char* name : { "main.lua", "config.lua" } )
			{
				WriteText( copy + "/" + name, ReadText( kGames + "sensorsettings/" + name ) );
			}
			WriteText( copy + "/sensors.json", text );
			return copy;
		}
};

TEST_F( SensorSettings, TheFilesChooseTheSensorsAndTheLocationAnswer )
{
	struct Case { const char* name; const char* documentsFile; const char* expected; };
	const Case cases[] = {
		// The bundle's file alone: no gyroscope events even when samples arrive; locations
		// and headings as usual.
		{ "bundle", nullptr, "sensorsettings-bundle.log" },
		// Location denied: one error with code 1 for each start of the service, which ends
		// location and heading events; the bundle's "no gyroscope" still holds.
		{ "denied", "{ \"location\": { \"authorization\": \"denied\" } }", "sensorsettings-denied.log" },
		// A gyroscope after all, no heading, and a location request nobody answers: neither
		// fixes nor errors.
		{ "override", "{ \"gyroscope\": true, \"heading\": false, \"location\": { \"authorization\": \"notDetermined\" } }",
			"sensorsettings-override.log" },
		// Explicit defaults give what no file at all gives.
		{ "defaults", "{ \"gyroscope\": true, \"heading\": true, \"location\": { \"authorization\": \"authorized\" } }",
			"sensorsettings-defaults.log" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		ClearSandbox();
		if ( c.documentsFile ) { WriteDocumentsFile( c.documentsFile ); }
		Result r = Run( kGames + "sensorsettings" );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + c.expected ), r.out );
		EXPECT_EQ( "", r.err );
	}
}

TEST_F( SensorSettings, AMalformedFileIsNamedInOneWarningAndChangesNothing )
{
	struct Case { const char* text; const char* problem; };
	const Case cases[] = {
		{ "{ \"gyroscope\": false,", "not valid JSON (line 1)" },
		{ "{\n\"heading\": false\n\"gyroscope\": false }", "not valid JSON (line 3)" },
		{ "", "not valid JSON (line 1)" },
		{ "[ false ]", "the settings must be a JSON object" },
		{ "{ \"gyroscope\": 1e999 }", "holds a number too large to read" },
		{ "{ \"gyroscope\": \"no\" }", "\"gyroscope\" must be true or false" },
		{ "{ \"heading\": 0 }", "\"heading\" must be true or false" },
		{ "{ \"location\": \"denied\" }", "\"location\" must be a JSON object" },
		{ "{ \"location\": { \"authorization\": \"never\" } }", "\"authorization\" must be \"authorized\", \"denied\" or \"notDetermined\"" },
		{ "{ \"location\": { \"authorization\": 2 } }", "\"authorization\" must be \"authorized\", \"denied\" or \"notDetermined\"" },
		{ "{ \"location\": { \"accuracy\": 5 } }", "unknown key \"location.accuracy\"" },
		// A valid key does not count when another one is wrong.
		{ "{ \"gyroscope\": false, \"compass\": true }", "unknown key \"compass\"" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.text );
		// In the game: the defaults stand.
		ClearSandbox();
		Result r = Run( GameWithBundleFile( c.text ) );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + "sensorsettings-defaults.log" ), r.out );
		EXPECT_EQ( std::string( "lumora: warning: the game's sensors.json: " ) + c.problem + "; its sensor settings are not used\n",
			r.err );

		// In the Documents folder: the bundle's file stands.
		WriteDocumentsFile( c.text );
		r = Run( kGames + "sensorsettings" );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + "sensorsettings-bundle.log" ), r.out );
		EXPECT_EQ( "lumora: warning: " + Path( "sandbox/Documents/sensors.json" ) + ": " + c.problem
			+ "; its sensor settings are not used\n", r.err );
	}

	// Something other than a file under the name.
	ASSERT_EQ( 0, remove( Path( "sandbox/Documents/sensors.json" ).c_str() ) );
	MakeDir( "sandbox/Documents/sensors.json" );
	Result r = Run( kGames + "sensorsettings" );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "sensorsettings-bundle.log" ), r.out );
	EXPECT_EQ( "lumora: warning: " + Path( "sandbox/Documents/sensors.json" ) + ": cannot be read; its sensor settings are not used\n", r.err );
}

} // namespace
