// The platform's own user interface end to end: alerts answered by the input script, the
// activity indicator and native text widgets in captured frames, text typed into widgets
// reaching the game as "userInput" events, keyboard avoidance moving the captured frame,
// the system pop-ups and the request to exit.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

using namespace ProgramRunner;
using FrameProbe::Decode;
using FrameProbe::Frame;

namespace
{

const char kBlue[] = "0,0,255";
const char kWhite[] = "255,255,255";
const char kGreen[] = "0,255,0";

// Two buttons of {"a", "b", {}, "c"}, a scripted press of a missing button reported, button 2
// answered as clicked, a second alert refused while one shows (a userdata whose cancel
// does nothing), a cancel reported once with the index after the one given; pop-ups refused
// with their messages; the activity indicator over the scene and gone again;
// native.requestExit ends the run with one applicationExit and status 0. The alert is drawn
// over the scene in the captured frame: a veil, and a light box with its text.
TEST_F( LumoraProgram, AlertsPopupsAndTheActivityIndicatorAnswerTheGame )
{
	const std::string game = kGames + "nativealerts";
	const std::string alert = Path( "f2.png" ), shown = Path( "f7.png" ), hidden = Path( "f9.png" );
	Result r = Lumora( { "--headless", "--frames", "100", "--script", game + "/input.jsonl", "--capture", "2:" + alert,
		"--capture", "7:" + shown, "--capture", "9:" + hidden, game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "nativealerts.log" ), r.out );
	EXPECT_EQ( "lumora: script line 1: the alert has no button 3\nlumora: script line 3: no alert is showing\n", r.err );

	const Frame on = Decode( shown ), off = Decode( hidden ), up = Decode( alert );
	const FrameProbe::Probe probes[] = {
		{ "the veil darkens the scene", 10, 10, "0,0,153", kBlue },
		{ "the spinner's box over the veil", 132, 212, "57,57,73", kBlue },
	};
	FrameProbe::ExpectProbes( on, off, probes );
	const FrameProbe::Probe alertProbes[] = {
		{ "the alert's veil darkens the scene", 10, 10, "0,0,153", kBlue },
		{ "the alert's box in the middle", 30, 240, "245,245,245", kBlue },
	};
	FrameProbe::ExpectProbes( up, off, alertProbes );
	// Its title and message in dark text, its button labels in blue.
	int dark = 0, blue = 0;
	for ( size_t i = 0; up.channels >= 3 && i + 2 < up.pixels.size(); i += up.channels )
	{
		const unsigned char* p = &up.pixels[i];
		if ( p[0] < 100 && p[1] < 100 && p[2] < 100 ) { ++dark; }
		if ( p[2] > 180 && p[0] < 120 && p[1] > 60 ) { ++blue; }
	}
	EXPECT_GT( dark, 3 ) << "no title or message drawn";
	EXPECT_GT( blue, 3 ) << "no button label drawn";
}

// A field placed by its centre follows its group (moved and scaled), hides with it and keeps
// its own hidden state; taps, text and keys give began, editing (two frames later),
// submitted and ended; a box takes return as a line break; "no-emoji" refuses an emoji.
TEST_F( LumoraProgram, TextWidgetsFollowTheTreeAndReportEditing )
{
	const std::string game = kGames + "nativetext";
	struct Shot { int frame; const char* at30; const char* at200; const char* at310; const char* what; };
	const Shot shots[] = {
		{ 2, kWhite, kBlue, kBlue, "the field covers 10..110 x 20..70" },
		{ 22, kBlue, kWhite, kWhite, "its group moved by 100 and doubled across: 120..320" },
		{ 24, kBlue, kBlue, kBlue, "the group hidden" },
		{ 26, kBlue, kBlue, kBlue, "the group shown, the field's own isVisible false" },
		{ 28, kBlue, kWhite, kWhite, "the field shown again" },
		{ 30, kBlue, kBlue, kBlue, "the field removed" },
	};
	std::vector< std::string > args = { "--headless", "--frames", "32", "--script", game + "/input.jsonl" };
	for ( const Shot& s : shots )
	{
		args.push_back( "--capture" );
		args.push_back( std::to_string( s.frame ) + ":" + Path( "f" + std::to_string( s.frame ) + ".png" ) );
	}
	args.push_back( game );
	Result r = Lumora( args );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "nativetext.log" ), r.out );
	EXPECT_EQ( "", r.err );
	for ( const Shot& s : shots )
	{
		SCOPED_TRACE( s.what );
		const Frame f = Decode( Path( "f" + std::to_string( s.frame ) + ".png" ) );
		EXPECT_EQ( s.at30, f.At( 30, 45 ) );
		EXPECT_EQ( s.at200, f.At( 200, 45 ) );
		EXPECT_EQ( s.at310, f.At( 310, 45 ) );
	}
	// The box shows its placeholder in grey while it has no text.
	const Frame first = Decode( Path( "f2.png" ) );
	bool grey = false;
	for ( unsigned x = 64; x < 150 && ! grey; x++ )
	{
		for ( unsigned y = 255; y < 275 && ! grey; y++ ) { grey = first.At( x, y ) != kWhite; }
	}
	EXPECT_TRUE( grey ) << "no placeholder text drawn";
}

// A text field at 50..150 x 80..120 of a 200 x 200 content on a 200 x 200 surface; the
// surface grows to 400 x 400 (content scale 2): the field is drawn at 100..300 x 160..240.
TEST_F( LumoraProgram, NativeViewsFollowTheSurfaceSize )
{
	const std::string game = MakeDir( "game" );
	WriteText( game + "/main.lua", "display.setDefault( 'background', 0, 0, 1 )\n"
		"native.newTextField( 100, 100, 100, 40 )\n" );
	WriteText( game + "/config.lua", "application = { content = { width = 200, height = 200 } }\n" );
	WriteText( Path( "input.jsonl" ), "{\"frame\":3,\"type\":\"window\",\"event\":\"resize\",\"width\":400,\"height\":400}\n" );
	Result r = Lumora( { "--headless", "--size", "200x200", "--frames", "6", "--script", Path( "input.jsonl" ), "--capture",
		"2:" + Path( "small.png" ), "--capture", "5:" + Path( "large.png" ), game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	const Frame small = Decode( Path( "small.png" ) ), large = Decode( Path( "large.png" ) );
	EXPECT_EQ( kWhite, small.At( 60, 90 ) );
	EXPECT_EQ( kBlue, small.At( 160, 90 ) );
	EXPECT_EQ( kBlue, large.At( 60, 90 ) ) << "the field left its old place";
	EXPECT_EQ( kWhite, large.At( 110, 170 ) );
	EXPECT_EQ( kWhite, large.At( 290, 230 ) );
	EXPECT_EQ( kBlue, large.At( 310, 230 ) );
}

// With the application's key and a 216-pixel keyboard on a 320 x 480 surface, focusing a
// field whose bottom is at 400 moves the frame up by 136, over a quarter of a second on the
// engine clock, once however often it is focused; losing the focus puts it back; a field
// above the keyboard moves nothing; without the key nothing moves.
TEST_F( LumoraProgram, TheWindowMovesOverTheKeyboardOnlyWhenAsked )
{
	const std::string game = kGames + "nativekeyboard";
	const std::string plain = MakeDir( "plain" );
	for ( const char* file : { "main.lua", "input.jsonl" } ) { WriteText( plain + "/" + file, ReadText( game + "/" + file ) ); }
	// The bar's row (its top is at 300) in frames: before, moving, moved, focused again,
	// back, the high field focused.
	const int frames[] = { 2, 6, 12, 14, 24, 27, 34 };
	struct Case { std::string dir; int shifts[7]; };
	const Case cases[] = {
		{ game, { 0, 54, 136, 136, 0, 0, 0 } },
		{ plain, { 0, 0, 0, 0, 0, 0, 0 } },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.dir );
		std::vector< std::string > args = { "--headless", "--frames", "40", "--script", game + "/input.jsonl" };
		for ( int frame : frames )
		{
			args.push_back( "--capture" );
			args.push_back( std::to_string( frame ) + ":" + Path( "k" + std::to_string( frame ) + ".png" ) );
		}
		args.push_back( c.dir );
		Result r = Lumora( args );
		ASSERT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "low\tbegan\nlow\tended\nhigh\tbegan\nhigh\tended\n", r.out );
		for ( size_t i = 0; i < sizeof( frames ) / sizeof( frames[0] ); i++ )
		{
			SCOPED_TRACE( frames[i] );
			const Frame f = Decode( Path( "k" + std::to_string( frames[i] ) + ".png" ) );
			const unsigned top = 300 - c.shifts[i];
			EXPECT_EQ( kBlue, f.At( 5, top - 2 ) );
			EXPECT_EQ( kGreen, f.At( 5, top + 5 ) );
			EXPECT_EQ( kBlue, f.At( 5, top + 12 ) );
			EXPECT_EQ( c.shifts[i] > 0 ? "0,0,0" : kBlue, f.At( 5, 479 ) ) << "the band below";
		}
	}
}

// While the view is moved up by 136 over the keyboard, a tap and a touch hit the bar where
// it is drawn (at 164..174), not where it lies in the unmoved view (300..310).
TEST_F( LumoraProgram, TouchesHitTheMovedView )
{
	const std::string game = kGames + "nativekeyboard";
	WriteText( Path( "input.jsonl" ), R"({"frame":1,"type":"keyboard","height":216}
{"frame":14,"type":"tap","x":5,"y":169}
{"frame":14,"type":"tap","x":5,"y":305}
{"frame":15,"type":"touch","phase":"began","x":6,"y":172,"id":1}
{"frame":15,"type":"touch","phase":"ended","x":6,"y":172,"id":1}
)" );
	Result r = Lumora( { "--headless", "--frames", "40", "--script", Path( "input.jsonl" ), game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "low\tbegan\nbar\ttap\t5\t305\nbar\tbegan\t6\t308\nbar\tended\t6\t308\nbar\ttap\t6\t308\nlow\tended\nhigh\tbegan\n"
		"high\tended\n", r.out );
}

} // namespace

namespace
{

// A bundled page over the scene in a captured frame, its own navigation allowed by the
// first listener and refused by the second (which closes the pop-up); the pop-up functions
// refused inside the listener; a missing page kept open by a true answer and closed by a
// false one. The web engine's helper processes run under the game's confinement.
TEST_F( LumoraProgram, TheWebPopUpShowsAPageAndAsksItsListener )
{
	const std::string game = kGames + "nativeweb";
	Result r = Lumora( { "--headless", "--frames", "26", "--capture", "6:" + Path( "w6.png" ), "--capture",
		"12:" + Path( "w12.png" ), "--capture", "18:" + Path( "w18.png" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "nativeweb.log" ), r.out );
	EXPECT_EQ( std::string::npos, r.err.find( "did not finish loading" ) ) << r.err;
	struct Shot { const char* file; const char* inside; const char* what; };
	const Shot shots[] = {
		{ "w6.png", "0,255,128", "the page it navigated to" },
		{ "w12.png", kBlue, "closed by the listener's refusal" },
		{ "w18.png", kWhite, "a failed load kept open: the view's own background" },
	};
	for ( const Shot& s : shots )
	{
		SCOPED_TRACE( s.what );
		const Frame f = Decode( Path( s.file ) );
		EXPECT_EQ( s.inside, f.At( 100, 90 ) );
		EXPECT_EQ( kBlue, f.At( 5, 5 ) );
	}
}

} // namespace

namespace
{

// The constructors' first two numbers are the top-left corner in graphics-compatibility
// mode and the centre otherwise.
TEST_F( LumoraProgram, TextWidgetsArePlacedByCornerOnlyInCompatibilityMode )
{
	const char kMain[] = "local f = native.newTextField( 10, 20, 100, 30 )\n"
		"local b = f.contentBounds\n"
		"print( b.xMin, b.yMin, b.xMax, b.yMax )\n";
	struct Case { const char* config; const char* bounds; };
	const Case cases[] = {
		{ "application = { content = { graphicsCompatibility = 1 } }\n", "10\t20\t110\t50\n" },
		{ "application = { content = {} }\n", "-40\t5\t60\t35\n" },
	};
	int n = 0;
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.config );
		const std::string dir = MakeDir( "compat" + std::to_string( n++ ) );
		WriteText( dir + "/config.lua", c.config );
		WriteText( dir + "/main.lua", kMain );
		Result r = Lumora( { "--headless", "--frames", "2", dir } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( c.bounds, r.out );
	}
}

} // namespace
