// Sensor events end to end: the lumora program runs small games headless with scripted
// accelerometer, gyroscope, location and heading samples, and what the games print is
// compared with their expected logs.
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
	struct Case { const char* name; const char* frames; };
	const Case cases[] = {
		// Gravity filtered from zero, instant and raw values, the sensor's time between
		// samples; a 2 g jolt shakes, a second within half a second does not, a later one
		// does; the first sample after switching on gives no event, none while off.
		{ "accelerometer", "40" },
		// 10 a second at 60 fps (every 6th frame), then 20 a second (every 3rd); the first
		// poll gives no event; none once the last listener is gone.
		{ "gyroscope", "60" },
		// Fixes through the distance filter, errors (0 ignored, 1 stops location and
		// heading), headings, a service restarted by a new listener, stopped by the last
		// one leaving.
		{ "location", "30" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		std::string game = kGames + c.name;
		Result r = Lumora( { "--headless", "--frames", c.frames, "--script", game + "/input.jsonl", game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + c.name + ".log" ), r.out );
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

} // namespace
