// Controller lines of the input script: bad ones are reported with their numbers and
// reasons, and good ones give the fields each controller event needs.
#include "script/Rtt_ScriptEvents.h"

#include <gtest/gtest.h>

#include <string>

using namespace Rtt;

namespace
{

// Every row is a single line with one fault and otherwise valid fields, so the reason cannot
// depend on which check runs first. The whole message is compared, not just a part of it.
TEST( ScriptControllerLines, BadLinesAreReportedWithTheirReason )
{
	struct Case
	{
		const char* line;
		const char* reason;
	}
	// The numbers lie outside the limits they test: id 0 is below 1, 1.5 is beyond a stick's range
	// of -1 to 1, and -0.1 is below a trigger's range of 0 to 1. A pressed value of 1 is refused
	// because numbers are not taken as booleans.
	cases[] =
	{
		{ R"({"frame":1,"type":"controller","event":"plug","id":1})", "unknown controller event \"plug\"" },
		{ R"({"frame":1,"type":"controller","event":"connect"})", "missing \"id\"" },
		{ R"({"frame":1,"type":"controller","event":"connect","id":0})", "\"id\" must be 1 or more" },
		{ R"({"frame":1,"type":"controller","event":"connect","id":1,"name":3})", "\"name\" must be a string" },
		{ R"({"frame":1,"type":"controller","event":"connect","id":1,"profile":"wheel"})", "unknown profile \"wheel\"" },
		{ R"({"frame":1,"type":"controller","event":"connect","id":1,"motion":"yes"})", "\"motion\" must be true or false" },
		{ R"({"frame":1,"type":"controller","event":"button","id":1,"name":"z","pressed":true})", "unknown button \"z\"" },
		{ R"({"frame":1,"type":"controller","event":"button","id":1,"name":"a"})", "missing \"pressed\"" },
		{ R"({"frame":1,"type":"controller","event":"button","id":1,"name":"a","pressed":1})", "\"pressed\" must be true or false" },
		{ R"({"frame":1,"type":"controller","event":"axis","id":1,"name":"leftX","value":1.5})", "a stick's \"value\" must be -1 to 1" },
		{ R"({"frame":1,"type":"controller","event":"axis","id":1,"name":"leftTrigger","value":-0.1})", "a trigger's \"value\" must be 0 to 1" },
		{ R"({"frame":1,"type":"controller","event":"axis","id":1,"name":"wheel","value":0})", "unknown axis \"wheel\"" },
		{ R"({"frame":1,"type":"controller","event":"axis","id":1,"name":"leftX"})", "missing \"value\"" },
		{ R"({"frame":1,"type":"controller","event":"motion","id":1,"gravity":[0,0],"user":[0,0,0]})", "\"gravity\" must be an array of 3 numbers" },
		{ R"({"frame":1,"type":"controller","event":"motion","id":1,"gravity":[0,0,-1],"user":[0,"a",0]})", "\"user\" must be an array of 3 numbers" },
		{ R"({"frame":1,"type":"controller","event":"motion","id":1,"gravity":[0,0,-1]})", "missing \"user\"" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.line );
		ScriptEvents script;
		std::string error;
		// The leading newline puts the bad line second, which shows that blank lines are counted
		// in the reported number and are not errors themselves.
		EXPECT_FALSE( script.Parse( std::string( "\n" ) + c.line, error ) );
		EXPECT_EQ( std::string( "line 2: " ) + c.reason, error );
		EXPECT_TRUE( script.GetEvents().empty() );
	}
}

TEST( ScriptControllerLines, FieldsOfEachControllerEvent )
{
	// The raw strings hold the JSON as written, and the line breaks between them are ordinary
	// literals because a raw string does not interpret \n. The last line has no newline and must
	// still be read.
	const char* text =
		R"({"frame":1,"type":"controller","event":"connect","id":3,"name":"Pad","profile":"gamepad","motion":true})" "\n"
		R"({"frame":2,"type":"controller","event":"connect","id":4})" "\n"
		R"({"frame":3,"type":"controller","event":"button","id":3,"name":"dpadUp","pressed":true})" "\n"
		R"({"frame":4,"type":"controller","event":"axis","id":4,"name":"rightY","value":-0.25})" "\n"
		R"({"frame":5,"type":"controller","event":"motion","id":4,"gravity":[0,0,-1],"user":[0.5,2,0]})" "\n"
		R"({"frame":6,"type":"controller","event":"pause","id":4})" "\n"
		R"({"frame":7,"type":"controller","event":"disconnect","id":3})";
	ScriptEvents script;
	std::string error;
	ASSERT_TRUE( script.Parse( text, error ) ) << error;
	const std::vector< ScriptEvents::Event >& e = script.GetEvents();
	// Stops the test on a wrong count, since the checks below index e[0] to e[6].
	ASSERT_EQ( 7u, e.size() );
	for ( const ScriptEvents::Event& event : e ) { EXPECT_EQ( ScriptEvents::kController, event.type ); }
	// The event's name field holds the JSON "event" value. The JSON "name" value, be it a
	// controller, button or axis name, goes to text instead.
	EXPECT_EQ( "connect", e[0].name );
	EXPECT_EQ( 3, e[0].controller.id );
	EXPECT_EQ( "Pad", e[0].text );
	EXPECT_FALSE( e[0].controller.extended );
	EXPECT_TRUE( e[0].controller.motion );
	EXPECT_EQ( "", e[1].text ); // no name: the controller names no vendor
	// Without a profile the controller counts as extended, and without a motion field it has no
	// motion. The first line sets both the other way.
	EXPECT_TRUE( e[1].controller.extended );
	EXPECT_FALSE( e[1].controller.motion );
	EXPECT_EQ( "dpadUp", e[2].text );
	EXPECT_TRUE( e[2].controller.pressed );
	EXPECT_EQ( "rightY", e[3].text );
	EXPECT_FLOAT_EQ( -0.25f, e[3].controller.value );
	// User acceleration is not held to the -1 to 1 range of a stick: 2 comes through unchanged,
	// and array positions are kept.
	EXPECT_EQ( 2.0, e[4].controller.user[1] );
	EXPECT_EQ( -1.0, e[4].controller.gravity[2] );
	EXPECT_EQ( "pause", e[5].name );
	EXPECT_EQ( "disconnect", e[6].name );
	EXPECT_EQ( 3, e[6].controller.id );
}

} // namespace
