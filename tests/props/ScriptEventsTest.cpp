// The input script reader: line errors with their numbers and the parsed fields of each
// verb (delivery through the engine view is tested with the view).
#include "PropsFixture.h"

#include "Events/Rtt_InputEvents.h"
#include "Events/Rtt_PointerEvent.h"
#include "script/Rtt_ScriptEvents.h"

using namespace Rtt;
using namespace PropsTest;

namespace
{

// Feeds scripts of one JSON object per line to ScriptEvents and checks what comes back: either
// false with one exact error text, or true with a list of events. Parse takes the text and fills
// the caller's error string; the parsed events are then read through GetEvents and the last frame
// number through LastFrame. The first test runs a table of faulty scripts, the second reads one
// good script field by field, and the third goes through Load, which takes a path instead of text.
TEST( ScriptEventsParse, BadLinesAreReportedWithTheirNumber )
{
	const struct { const char* text; const char* error; } kCases[] =
	{
		{ "not json", "line 1: not valid JSON" },
		{ "{\"frame\":1,\"type\":\"tap\",\"x\":1,\"y\":2}\n\n{\"frame\":2,", "line 3: not valid JSON" },
		{ "[1, 2]", "line 1: an event must be a JSON object" },
		{ "{\"type\":\"tap\",\"x\":1,\"y\":2}", "line 1: missing \"frame\"" },
		{ "{\"frame\":0,\"type\":\"tap\",\"x\":1,\"y\":2}", "line 1: \"frame\" must be 1 or more" },
		{ "{\"frame\":1.5,\"type\":\"tap\",\"x\":1,\"y\":2}", "line 1: \"frame\" must be an integer" },
		{ "{\"frame\":1e12,\"type\":\"tap\",\"x\":1,\"y\":2}", "line 1: \"frame\" must be an integer" },
		{ "{\"frame\":\"1\",\"type\":\"tap\",\"x\":1,\"y\":2}", "line 1: \"frame\" must be a number" },
		{ "{\"frame\":1,\"type\":\"swipe\"}", "line 1: unknown type \"swipe\"" },
		{ "{\"frame\":1,\"type\":\"touch\",\"phase\":\"pressed\",\"x\":1,\"y\":2}", "line 1: unknown phase \"pressed\"" },
		{ "{\"frame\":1,\"type\":\"touch\",\"phase\":\"began\",\"x\":\"1\",\"y\":2}", "line 1: \"x\" must be a number" },
		{ "{\"frame\":1,\"type\":\"touch\",\"phase\":\"began\",\"x\":1}", "line 1: missing \"y\"" },
		{ "{\"frame\":1,\"type\":\"touch\",\"phase\":\"began\",\"x\":1e30,\"y\":1}", "line 1: \"x\" is out of range" },
		{ "{\"frame\":1,\"type\":\"tap\",\"x\":1,\"y\":2,\"count\":0}", "line 1: \"count\" must be 1 or more" },
		{ "{\"frame\":1,\"type\":\"mouse\",\"x\":1,\"y\":2,\"buttons\":9}", "line 1: \"buttons\" must be 0 to 7" },
		{ "{\"frame\":1,\"type\":\"key\",\"phase\":\"down\"}", "line 1: missing \"name\"" },
		{ "{\"frame\":1,\"type\":\"key\",\"phase\":\"down\",\"name\":\"a\",\"shift\":1}", "line 1: \"shift\" must be true or false" },
		{ "{\"frame\":1,\"type\":\"text\",\"text\":5}", "line 1: \"text\" must be a string" },
		{ "{\"frame\":1,\"type\":\"system\",\"event\":\"reboot\"}", "line 1: unknown system event \"reboot\"" },
		// keys are named by the keyboard's names or given by code
		{ "{\"frame\":1,\"type\":\"key\",\"phase\":\"down\",\"name\":\"noSuchKey\"}", "line 1: unknown key name \"noSuchKey\"" },
		{ "{\"frame\":1,\"type\":\"key\",\"phase\":\"down\",\"code\":65536}", "line 1: \"code\" must be 0 to 65535" },
		{ "{\"frame\":1,\"type\":\"key\",\"phase\":\"down\",\"code\":-1}", "line 1: \"code\" must be 0 to 65535" },
		{ "{\"frame\":1,\"type\":\"key\",\"phase\":\"down\",\"name\":\"a\",\"characters\":1}", "line 1: \"characters\" must be a string" },
		{ "{\"frame\":1,\"type\":\"key\",\"phase\":\"down\",\"name\":\"a\",\"capsLock\":\"on\"}", "line 1: \"capsLock\" must be true or false" },
		// several fingers in one message
		{ "{\"frame\":1,\"type\":\"touch\",\"phase\":\"moved\",\"touches\":[]}", "line 1: \"touches\" must be a list of 1 to 10 fingers" },
		{ "{\"frame\":1,\"type\":\"touch\",\"phase\":\"moved\",\"touches\":{}}", "line 1: \"touches\" must be a list of 1 to 10 fingers" },
		{ "{\"frame\":1,\"type\":\"touch\",\"phase\":\"moved\",\"touches\":[1]}", "line 1: each of \"touches\" must be an object" },
		{ "{\"frame\":1,\"type\":\"touch\",\"phase\":\"moved\",\"touches\":[{\"x\":1}]}", "line 1: missing \"y\"" },
		{ "{\"frame\":1,\"type\":\"touch\",\"phase\":\"moved\",\"touches\":[{\"id\":3,\"x\":1,\"y\":1},{\"id\":3,\"x\":2,\"y\":2}]}",
			"line 1: finger 3 is listed twice" },
		{ "{\"frame\":1,\"type\":\"touch\",\"phase\":\"began\",\"x\":1,\"y\":1,\"pressure\":-0.5}", "line 1: \"pressure\" must be 0 or more" },
		{ "{\"frame\":1,\"type\":\"touch\",\"phase\":\"began\",\"x\":1,\"y\":1,\"stylus\":1}", "line 1: \"stylus\" must be true or false" },
		// remote presses and the view's inhibit count
		{ "{\"frame\":1,\"type\":\"press\",\"phase\":\"down\",\"press\":\"select\"}", "line 1: unknown press \"select\"" },
		{ "{\"frame\":1,\"type\":\"press\",\"phase\":\"began\",\"press\":\"menu\"}", "line 1: unknown phase \"began\"" },
		{ "{\"frame\":1,\"type\":\"view\"}", "line 1: missing \"inhibit\"" },
		{ "{\"frame\":1,\"type\":\"view\",\"inhibit\":-1}", "line 1: \"inhibit\" must be 0 or more" },
	};
	for ( const auto& c : kCases )
	{
		// A new reader and an empty error string for each row, so that neither events nor a
		// message can carry over from the row before.
		ScriptEvents script;
		std::string error;
		// The script text is added to a failure because the loop sets no trace; with EXPECT the
		// remaining rows still run.
		EXPECT_FALSE( script.Parse( c.text, error ) ) << c.text;
		EXPECT_EQ( c.error, error ) << c.text;
		EXPECT_TRUE( script.GetEvents().empty() );
	}
}

TEST( ScriptEventsParse, FieldsOfEachVerb )
{
	// The literals join into eleven script lines, of which the second holds only spaces, leaving
	// ten events. The lines also vary their endings: the first ends in \r\n and the last has no
	// line break. The two-finger touch spans two literals but is one line.
	const char* text =
		"{\"frame\":5,\"type\":\"touch\",\"phase\":\"began\",\"x\":100,\"y\":200,\"id\":2}\r\n"
		"   \n"
		"{\"frame\":6,\"type\":\"tap\",\"x\":10.5,\"y\":20,\"count\":2}\n"
		"{\"frame\":7,\"type\":\"mouse\",\"x\":10,\"y\":20,\"buttons\":3}\n"
		"{\"frame\":8,\"type\":\"key\",\"phase\":\"up\",\"name\":\"a\",\"ctrl\":true}\n"
		"{\"frame\":8,\"type\":\"text\",\"text\":\"h\xC3\xA9\"}\n"
		"{\"frame\":9,\"type\":\"system\",\"event\":\"suspend\"}\n"
		"{\"frame\":10,\"type\":\"touch\",\"phase\":\"moved\",\"touches\":[{\"id\":4,\"x\":1,\"y\":2,\"pressure\":0.5},"
		"{\"x\":3,\"y\":4,\"stylus\":true}]}\n"
		"{\"frame\":11,\"type\":\"key\",\"phase\":\"down\",\"code\":300,\"capsLock\":true,\"characters\":\"x\"}\n"
		"{\"frame\":11,\"type\":\"press\",\"phase\":\"up\",\"press\":\"buttonX\"}\n"
		"{\"frame\":12,\"type\":\"view\",\"inhibit\":2}";
	ScriptEvents script;
	std::string error;
	// Fatal on failure, like the size check below, since the indexed reads that follow would run
	// past the end of a shorter list.
	ASSERT_TRUE( script.Parse( text, error ) ) << error;
	const std::vector< ScriptEvents::Event >& e = script.GetEvents();
	ASSERT_EQ( 10u, e.size() );
	EXPECT_EQ( ScriptEvents::kTouch, e[0].type );
	// The meaning of phase depends on the verb: touches hold TouchEvent values, while keys and
	// presses hold KeyEvent values.
	EXPECT_EQ( TouchEvent::kBegan, e[0].phase );
	EXPECT_EQ( 2, e[0].id );
	EXPECT_EQ( 100.0f, e[0].x );
	EXPECT_EQ( 3, e[1].line ); // the blank line still counts
	EXPECT_EQ( 10.5f, e[1].x );
	EXPECT_EQ( 2, e[1].count );
	EXPECT_EQ( 3, e[2].buttons );
	EXPECT_EQ( KeyEvent::kUp, e[3].phase );
	EXPECT_TRUE( e[3].ctrl );
	// A modifier that the line leaves out reads false.
	EXPECT_FALSE( e[3].shift );
	EXPECT_EQ( 4, e[3].code ); // the code of the name
	// This flag tells a key line without "characters" from one that gives them, as e[7] does.
	EXPECT_FALSE( e[3].hasCharacters );
	EXPECT_EQ( "h\xC3\xA9", e[4].text );
	EXPECT_EQ( "suspend", e[5].name );
	// One message of two fingers: the second takes the id of its place in the list.
	ASSERT_EQ( 2u, e[6].fingers.size() );
	EXPECT_EQ( 4, e[6].fingers[0].id );
	// The force comes from "pressure", and hasForce records whether the finger gave one; the
	// second finger did not.
	EXPECT_TRUE( e[6].fingers[0].hasForce );
	EXPECT_EQ( 0.5f, e[6].fingers[0].force );
	EXPECT_FALSE( e[6].fingers[0].stylus );
	// Places count from 1, so the second entry gets id 2 although the first one chose 4.
	EXPECT_EQ( 2, e[6].fingers[1].id );
	EXPECT_EQ( 3.0f, e[6].fingers[1].x );
	EXPECT_FALSE( e[6].fingers[1].hasForce );
	EXPECT_TRUE( e[6].fingers[1].stylus );
	// A single finger is a message of one.
	ASSERT_EQ( 1u, e[0].fingers.size() );
	EXPECT_EQ( 200.0f, e[0].fingers[0].y );
	// A code without a name.
	EXPECT_EQ( 300, e[7].code );
	EXPECT_EQ( "", e[7].name );
	EXPECT_TRUE( e[7].capsLock );
	EXPECT_TRUE( e[7].hasCharacters );
	// The "characters" of a key land in the same field as the text of a text event.
	EXPECT_EQ( "x", e[7].text );
	EXPECT_EQ( ScriptEvents::kPress, e[8].type );
	// The press name is turned into a code while parsing, so "buttonX" is checked as kPlayPause.
	EXPECT_EQ( LumoraView::HostPress::kPlayPause, e[8].code );
	EXPECT_EQ( KeyEvent::kUp, e[8].phase );
	EXPECT_EQ( 2, e[9].inhibit );
	// This is the frame number of the last line, 12, and not the number of events, which is 10.
	EXPECT_EQ( 12, script.LastFrame() );
}

TEST( ScriptEventsParse, AMissingFileIsAnError )
{
	ScriptEvents script;
	std::string error;
	// A file that cannot be read is reported by its path, with no line number, as no line was
	// reached.
	EXPECT_FALSE( script.Load( "/nonexistent/lumora-script.jsonl", error ) );
	EXPECT_EQ( "cannot read /nonexistent/lumora-script.jsonl", error );
}

} // namespace
