// The input script reader: line errors with their numbers, the parsed fields, and delivery
// of one frame's events to a Runtime (touches with recognised taps, taps, mouse, keys, text
// and system events).
#include "PropsFixture.h"

#include "Events/Rtt_InputEvents.h"
#include "Events/Rtt_PointerEvent.h"
#include "script/Rtt_ScriptEvents.h"

using namespace Rtt;
using namespace PropsTest;

namespace
{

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
	};
	for ( const auto& c : kCases )
	{
		ScriptEvents script;
		std::string error;
		EXPECT_FALSE( script.Parse( c.text, error ) ) << c.text;
		EXPECT_EQ( c.error, error ) << c.text;
		EXPECT_TRUE( script.GetEvents().empty() );
	}
}

TEST( ScriptEventsParse, FieldsOfEachVerb )
{
	const char* text =
		"{\"frame\":5,\"type\":\"touch\",\"phase\":\"began\",\"x\":100,\"y\":200,\"id\":2}\r\n"
		"   \n"
		"{\"frame\":6,\"type\":\"tap\",\"x\":10.5,\"y\":20,\"count\":2}\n"
		"{\"frame\":7,\"type\":\"mouse\",\"x\":10,\"y\":20,\"buttons\":3}\n"
		"{\"frame\":8,\"type\":\"key\",\"phase\":\"up\",\"name\":\"a\",\"ctrl\":true}\n"
		"{\"frame\":8,\"type\":\"text\",\"text\":\"h\xC3\xA9\"}\n"
		"{\"frame\":9,\"type\":\"system\",\"event\":\"suspend\"}";
	ScriptEvents script;
	std::string error;
	ASSERT_TRUE( script.Parse( text, error ) ) << error;
	const std::vector< ScriptEvents::Event >& e = script.GetEvents();
	ASSERT_EQ( 6u, e.size() );
	EXPECT_EQ( ScriptEvents::kTouch, e[0].type );
	EXPECT_EQ( TouchEvent::kBegan, e[0].phase );
	EXPECT_EQ( 2, e[0].id );
	EXPECT_EQ( 100.0f, e[0].x );
	EXPECT_EQ( 3, e[1].line ); // the blank line still counts
	EXPECT_EQ( 10.5f, e[1].x );
	EXPECT_EQ( 2, e[1].count );
	EXPECT_EQ( 3, e[2].buttons );
	EXPECT_EQ( KeyEvent::kUp, e[3].phase );
	EXPECT_TRUE( e[3].ctrl );
	EXPECT_FALSE( e[3].shift );
	EXPECT_EQ( "h\xC3\xA9", e[4].text );
	EXPECT_EQ( "suspend", e[5].name );
	EXPECT_EQ( 9, script.LastFrame() );
}

TEST( ScriptEventsParse, AMissingFileIsAnError )
{
	ScriptEvents script;
	std::string error;
	EXPECT_FALSE( script.Load( "/nonexistent/lumora-script.jsonl", error ) );
	EXPECT_EQ( "cannot read /nonexistent/lumora-script.jsonl", error );
}

class ScriptDeliveryTest : public PropsFixture
{
	protected:
		void SetUp() override
		{
			PropsFixture::SetUp();
			Run( "log = {}\n"
				"local function note( e )\n"
				"  local s = e.name\n"
				"  if e.phase then s = s .. ':' .. e.phase end\n"
				"  if e.numTaps then s = s .. ':' .. e.numTaps end\n"
				"  if e.name == 'mouse' then s = s .. ':' .. e.type end\n"
				"  if e.keyName then s = s .. ':' .. e.keyName .. '#' .. e.nativeKeyCode end\n"
				"  if e.character then s = s .. ':' .. e.character end\n"
				"  if e.x then s = s .. '@' .. e.x .. ',' .. e.y end\n"
				"  log[#log + 1] = s\n"
				"end\n"
				"for _, name in ipairs( { 'touch', 'tap', 'mouse', 'key', 'character' } ) do Runtime:addEventListener( name, note ) end" );
		}

		// Delivers frames 1..last of the script text; answers the log.
		std::string Play( const std::string& text, ScriptEvents& script )
		{
			std::string error;
			EXPECT_TRUE( script.Parse( text, error ) ) << error;
			for ( int frame = 1; frame <= script.LastFrame(); frame++ ) { script.Deliver( *fRuntime, frame ); }
			std::string s = Eval( "table.concat( log, ' ' )" );
			Run( "log = {}" );
			return s;
		}
};

std::string
TouchLine( int frame, const char* phase, int x, int y, int id = 1 )
{
	return "{\"frame\":" + std::to_string( frame ) + ",\"type\":\"touch\",\"phase\":\"" + phase + "\",\"x\":" +
		std::to_string( x ) + ",\"y\":" + std::to_string( y ) + ",\"id\":" + std::to_string( id ) + "}\n";
}

TEST_F( ScriptDeliveryTest, QuickPressesMakeTapsThatCountUp )
{
	ScriptEvents script( 1000.0 / 30.0 );
	// Two quick presses at one place, then a slow one, then one that moves away.
	std::string text = TouchLine( 1, "began", 100, 100 ) + TouchLine( 2, "ended", 102, 101 )
		+ TouchLine( 4, "began", 101, 100 ) + TouchLine( 5, "ended", 101, 100 )
		+ TouchLine( 40, "began", 100, 100 ) + TouchLine( 60, "ended", 100, 100 )
		+ TouchLine( 100, "began", 100, 100 ) + TouchLine( 101, "moved", 150, 100 ) + TouchLine( 102, "ended", 150, 100 );
	EXPECT_EQ( "touch:began@100,100 touch:ended@102,101 tap:1@102,101 "
		"touch:began@101,100 touch:ended@101,100 tap:2@101,100 "
		"touch:began@100,100 touch:ended@100,100 "
		"touch:began@100,100 touch:moved@150,100 touch:ended@150,100",
		Play( text, script ) );
}

TEST_F( ScriptDeliveryTest, EveryVerbReachesTheRuntimeInFileOrder )
{
	ScriptEvents script;
	std::string text =
		"{\"frame\":2,\"type\":\"key\",\"phase\":\"down\",\"name\":\"a\"}\n"
		"{\"frame\":1,\"type\":\"tap\",\"x\":5,\"y\":6,\"count\":3}\n"
		"{\"frame\":2,\"type\":\"text\",\"text\":\"h\xC3\xA9\"}\n"
		"{\"frame\":3,\"type\":\"mouse\",\"x\":1,\"y\":2}\n"
		"{\"frame\":3,\"type\":\"mouse\",\"x\":1,\"y\":2,\"buttons\":1}\n"
		"{\"frame\":3,\"type\":\"mouse\",\"x\":3,\"y\":2,\"buttons\":1}\n"
		"{\"frame\":3,\"type\":\"mouse\",\"x\":3,\"y\":2,\"buttons\":0}\n"
		"{\"frame\":4,\"type\":\"key\",\"phase\":\"up\",\"name\":\"a\"}\n"
		"{\"frame\":4,\"type\":\"key\",\"phase\":\"down\",\"name\":\"leftShift\"}\n"
		"{\"frame\":4,\"type\":\"key\",\"phase\":\"down\",\"name\":\"noSuchKey\"}\n";
	// Keys carry the keyboard code a window's key of that name has (0 for a name no key has).
	EXPECT_EQ( "tap:3@5,6 key:down:a#4 character:h\xC3\xA9 mouse:move@1,2 mouse:down@1,2 mouse:drag@3,2 mouse:up@3,2 key:up:a#4"
		" key:down:leftShift#225 key:down:noSuchKey#0",
		Play( text, script ) );
	EXPECT_EQ( 0, script.Deliver( *fRuntime, 5 ) );
	EXPECT_FALSE( script.WantsExit() );
}

TEST_F( ScriptDeliveryTest, SystemEventsSuspendResumeAndAskToExit )
{
	ScriptEvents script;
	std::string error;
	ASSERT_TRUE( script.Parse( "{\"frame\":1,\"type\":\"system\",\"event\":\"suspend\"}\n"
		"{\"frame\":2,\"type\":\"system\",\"event\":\"resume\"}\n"
		"{\"frame\":3,\"type\":\"system\",\"event\":\"exit\"}\n", error ) ) << error;
	fRuntime->BeginRunLoop();
	script.Deliver( *fRuntime, 1 );
	EXPECT_TRUE( fRuntime->IsSuspended() );
	script.Deliver( *fRuntime, 2 );
	EXPECT_FALSE( fRuntime->IsSuspended() );
	EXPECT_FALSE( script.WantsExit() );
	script.Deliver( *fRuntime, 3 );
	EXPECT_TRUE( script.WantsExit() );
}

} // namespace
