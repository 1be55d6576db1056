// The platform's own user interface end to end: alerts answered by the input script, the
// activity indicator and native text widgets in captured frames, text typed into widgets
// reaching the game as "userInput" events, keyboard avoidance moving the captured frame,
// the system pop-ups and the request to exit.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <sstream>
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
// answered as clicked, a second alert refused while one shows (logged as any modal view
// refused, and a userdata whose cancel does nothing), a cancel reported once with the index after the one given; pop-ups refused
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

namespace
{

// Focus moved from inside an "ended" listener: to another field, to nothing, and to the field
// that is being focused. Each widget hears one "ended" per "began" and the run goes on.
TEST_F( LumoraProgram, FocusMovedInsideAnEndedListenerEndsEachWidgetOnce )
{
	const std::string dir = MakeDir( "focus" );
	WriteText( dir + "/main.lua", R"LUA(
local a = native.newTextField( 100, 50, 150, 30 )
local b = native.newTextField( 100, 150, 150, 30 )
local c = native.newTextField( 100, 250, 150, 30 )
local onEnded = {}
for name, w in pairs( { a = a, b = b, c = c } ) do
	w:addEventListener( "userInput", function( e )
		print( name, e.phase )
		if e.phase == "ended" and onEnded[name] then
			local target = onEnded[name]
			if target ~= "none" then onEnded[name] = nil end
			native.setKeyboardFocus( target ~= "none" and target or nil )
		end
	end )
end
local steps = {
	function() native.setKeyboardFocus( a ) end,
	function() onEnded.a = b; print( "-- nil, a's ended focuses b" ); native.setKeyboardFocus( nil ) end,
	function() onEnded.b = "none"; print( "-- a, b's ended focuses nothing" ); native.setKeyboardFocus( a ) end,
	function() onEnded.a = c; print( "-- b, a's ended focuses c" ); native.setKeyboardFocus( b ) end,
	function() onEnded.c = c; print( "-- a, c's ended focuses c again" ); native.setKeyboardFocus( a ) end,
	function() print( "-- a" ); native.setKeyboardFocus( a ) end,
	function() onEnded.a = a; print( "-- nil, a's ended focuses a" ); native.setKeyboardFocus( nil ) end,
	function() print( "-- nil" ); native.setKeyboardFocus( nil ); print( "done" ) end,
}
local n = 0
Runtime:addEventListener( "enterFrame", function()
	n = n + 1
	if steps[n] then steps[n]() end
end )
)LUA" );
	Result r = Lumora( { "--headless", "--frames", "12", dir } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "a\tbegan\n"
		"-- nil, a's ended focuses b\n" "a\tended\n" "b\tbegan\n"
		"-- a, b's ended focuses nothing\n" "b\tended\n" "a\tbegan\n"
		// The listener's own choice stands: c, not b.
		"-- b, a's ended focuses c\n" "a\tended\n" "c\tbegan\n"
		"-- a, c's ended focuses c again\n" "c\tended\n" "c\tbegan\n"
		"-- a\n" "c\tended\n" "a\tbegan\n"
		"-- nil, a's ended focuses a\n" "a\tended\n" "a\tbegan\n"
		"-- nil\n" "a\tended\n" "done\n", r.out );
	EXPECT_EQ( "", r.err );
}

// A key the game heard go down comes up to the game when an alert took the keyboard while
// it was held; a key pressed while the alert shows is the alert's, down and up.
TEST_F( LumoraProgram, AKeyHeldAcrossAPopupComesUpToTheGame )
{
	const std::string game = MakeDir( "game" );
	MakeDir( "sandbox/Media/Photos" );
	WriteText( Path( "input.jsonl" ),
		"{\"frame\":2,\"type\":\"key\",\"phase\":\"down\",\"name\":\"a\"}\n"
		"{\"frame\":4,\"type\":\"key\",\"phase\":\"down\",\"name\":\"b\"}\n"
		"{\"frame\":5,\"type\":\"key\",\"phase\":\"up\",\"name\":\"a\"}\n"
		"{\"frame\":5,\"type\":\"key\",\"phase\":\"up\",\"name\":\"b\"}\n" );
	// (A headless run shows the library panel only once a "picker" line asks: the alert stands
	// for the modal panels here.)
	for ( const char* popup : { "native.showAlert( 'Held', 'A key is down', { 'OK' } )" } )
	{
		SCOPED_TRACE( popup );
		WriteText( game + "/main.lua", std::string( R"(
			Runtime:addEventListener( "key", function( e )
				print( "key", e.phase, e.keyName )
				if e.phase == "down" and e.keyName == "a" then )" ) + popup + R"( end
			end )
		)" );
		Result r = Lumora( { "--headless", "--frames", "7", "--sandbox", Path( "sandbox" ), "--script", Path( "input.jsonl" ), game } );
		ASSERT_EQ( 0, r.status ) << r.out << r.err;
		std::string keys;
		std::istringstream lines( r.out );
		for ( std::string line; std::getline( lines, line ); )
		{
			if ( 0 == line.rfind( "key\t", 0 ) ) { keys += line + "\n"; }
		}
		EXPECT_EQ( "key\tdown\ta\nkey\tup\ta\n", keys ) << r.out << r.err;
	}
}

// Labels too long for their place keep their start and their end, an ellipsis between them:
// alerts whose one long button label differs only in its first or only in its last digit
// look different, and so do two rows of the library panel whose long file names differ only
// before the ending.
TEST_F( LumoraProgram, LongLabelsKeepTheirStartAndTheirEnd )
{
	const std::string dir = MakeDir( "game" ), album = MakeDir( "sandbox/Media/Photos" );
	const std::string middle( 60, 'm' );
	for ( const char* last : { "1", "2" } )
	{
		WriteText( album + "/Start" + middle + last + ".png", ReadText( kGames + "pickers/picks/a.png" ) );
	}
	WriteText( dir + "/config.lua", "application = { content = { width = 200, height = 200 } }\n" );
	WriteText( dir + "/main.lua", R"(
		-- Digits are all as wide: the labels are too.
		local middle = string.rep( "0", 80 )
		local labels = { "1" .. middle .. "2", "3" .. middle .. "2", "1" .. middle .. "4" }
		local function show( n )
			if not labels[n] then
				media.selectPhoto( { listener = function() end } )
				return
			end
			native.showAlert( "Title", "Message", { labels[n] }, function() show( n + 1 ) end )
		end
		show( 1 )
	)" );
	// Each alert pressed two frames after it showed; the panel after the third.
	WriteText( Path( "input.jsonl" ),
		"{\"frame\":3,\"type\":\"alert\",\"button\":1}\n"
		"{\"frame\":5,\"type\":\"alert\",\"button\":1}\n"
		"{\"frame\":7,\"type\":\"alert\",\"button\":1}\n" );
	Result r = Lumora( { "--headless", "--frames", "9", "--size", "200x200", "--sandbox", Path( "sandbox" ), "--script",
		Path( "input.jsonl" ), "--capture", "2:" + Path( "start.png" ), "--capture", "4:" + Path( "xstart.png" ),
		"--capture", "6:" + Path( "xend.png" ), "--capture", "8:" + Path( "panel.png" ), dir } );
	ASSERT_EQ( 0, r.status ) << r.err;
	const Frame start = Decode( Path( "start.png" ) );
	ASSERT_EQ( 200u, start.width );
	struct Case
	{
		const char* what;
		const char* other;
	};
	const Case alerts[] = { { "the first digit shows", "xstart.png" }, { "the last digit shows", "xend.png" } };
	for ( const Case& c : alerts )
	{
		EXPECT_NE( start.pixels, Decode( Path( c.other ) ).pixels ) << c.what;
	}
	// The panel's rows are 30 pixels high from y = 40: the title, the two files, Cancel.
	const Frame panel = Decode( Path( "panel.png" ) );
	int differ = 0;
	for ( unsigned y = 70; y < 100; y++ )
	{
		for ( unsigned x = 0; x < panel.width; x++ ) { differ += panel.At( x, y ) != panel.At( x, y + 30 ) ? 1 : 0; }
	}
	EXPECT_GT( differ, 0 ) << "the file names' endings show";
}

// The font scaling default comes from display.setDefault for fields and boxes alike; a
// widget fits its font to its height, or its height to its font: one line of the font plus
// the inner margins, in content units whether or not sizes are scaled (half a pixel per
// content unit here).
TEST_F( LumoraProgram, TextWidgetsTakeTheScalingDefaultAndFitFontAndHeight )
{
	const std::string dir = MakeDir( "fit" );
	WriteText( dir + "/config.lua", "application = { content = { width = 320, height = 480 } }\n" );
	WriteText( dir + "/main.lua", R"LUA(
local function line( w )
	-- One line of the widget's font in content units.
	local size = w.isFontSizeScaled and w.size or w.size * display.contentScaleY
	return graphics.getFontMetrics( native.systemFont, size ).height
end
local pad = 2 * 4 * display.contentScaleY
local made = {}
for _, default in ipairs( { "unset", false, true } ) do
	if default ~= "unset" then
		display.setDefault( "isNativeTextFieldFontSizeScaled", default )
		display.setDefault( "isNativeTextBoxFontSizeScaled", default )
	end
	local f = native.newTextField( 160, 100, 200, 40 )
	local b = native.newTextBox( 160, 300, 200, 100 )
	print( "default", tostring( default ), "field", f.isFontSizeScaled, "box", b.isFontSizeScaled,
		type( f.resizeFontToFitHeight ), type( f.resizeHeightToFitFont ),
		type( b.resizeFontToFitHeight ), type( b.resizeHeightToFitFont ) )
	made[#made + 1] = f
	made[#made + 1] = b
end
for i, w in ipairs( made ) do
	w.height = 60
	w:resizeFontToFitHeight()
	local fitted = w.size
	print( i, "font fits 60", math.abs( line( w ) + pad - 60 ) < 0.5, fitted > 17 * ( w.isFontSizeScaled and 1 or 2 ) )
	w.size = w.isFontSizeScaled and 10 or 20
	w:resizeHeightToFitFont()
	print( i, "height fits", math.abs( w.height - line( w ) - pad ) < 0.5, w.height < 30 )
end
)LUA" );
	Result r = Lumora( { "--headless", "--frames", "2", "--size", "640x960", dir } );
	EXPECT_EQ( 0, r.status ) << r.err;
	std::string expected = "default\tunset\tfield\ttrue\tbox\ttrue\tfunction\tfunction\tfunction\tfunction\n"
		"default\tfalse\tfield\tfalse\tbox\tfalse\tfunction\tfunction\tfunction\tfunction\n"
		"default\ttrue\tfield\ttrue\tbox\ttrue\tfunction\tfunction\tfunction\tfunction\n";
	for ( int i = 1; i <= 6; i++ )
	{
		expected += std::to_string( i ) + "\tfont fits 60\ttrue\ttrue\n";
		expected += std::to_string( i ) + "\theight fits\ttrue\ttrue\n";
	}
	EXPECT_EQ( expected, r.out );
	EXPECT_EQ( "", r.err );
}

} // namespace

namespace
{

// Desktop editing from script lines: Home, End, Shift+arrows, Ctrl+A/C/X/V, Delete and
// Backspace in a field; a tap that places the caret; Up in a box; a pending "editing" before
// "submitted" and each "editing" with its own text. Captured frames show the selection, the
// caret, a box scrolled to its caret line and a field scrolled sideways.
TEST_F( LumoraProgram, TextWidgetsEditAsOnADesktopAndShowTheirCaret )
{
	const std::string dir = MakeDir( "editing" );
	WriteText( dir + "/config.lua", "application = { content = { width = 320, height = 480 } }\n" );
	WriteText( dir + "/main.lua", R"LUA(
display.setDefault( "background", 0, 0, 1 )
local function show( name )
	return function( e )
		if e.phase == "editing" then
			print( name, e.phase, string.format( "%q", e.text ) )
		else
			print( name, e.phase, string.format( "%q", e.target.text ) )
		end
	end
end
local a = native.newTextField( 160, 40, 300, 40 )
local b = native.newTextField( 160, 100, 300, 40 )
b.text = "WWWWWWWWWW"
local c = native.newTextBox( 160, 190, 300, 80 )
c.isEditable = true
local d = native.newTextField( 160, 280, 300, 40 )
for name, w in pairs( { a = a, b = b, c = c, d = d } ) do w:addEventListener( "userInput", show( name ) ) end
)LUA" );
	struct Line { int frame; std::string json; };
	const std::string wide = "WWWWWWWWWWWW" + std::string( 60, ' ' ) + "W";
	const Line lines[] = {
		{ 2, R"("type":"tap","x":160,"y":40)" },
		{ 3, R"("type":"text","text":"hello")" },
		{ 4, R"("type":"key","phase":"down","code":74)" }, // Home
		{ 4, R"("type":"text","text":"X")" },
		{ 5, R"("type":"key","phase":"down","code":77)" }, // End
		{ 5, R"("type":"text","text":"Y")" },
		{ 6, R"("type":"key","phase":"down","code":80,"shift":true)" }, // Shift+Left twice
		{ 6, R"("type":"key","phase":"down","code":80,"shift":true)" },
		{ 6, R"("type":"text","text":"Z")" },
		{ 7, R"("type":"key","phase":"down","code":4,"ctrl":true)" }, // select all, copy, paste at the end
		{ 7, R"("type":"key","phase":"down","code":6,"ctrl":true)" },
		{ 7, R"("type":"key","phase":"down","code":77)" },
		{ 7, R"("type":"key","phase":"down","code":25,"ctrl":true)" },
		{ 8, R"("type":"key","phase":"down","code":4,"ctrl":true)" },
		{ 9, R"("type":"key","phase":"down","code":27,"ctrl":true)" }, // cut all (both copies), paste back
		{ 10, R"("type":"key","phase":"down","code":25,"ctrl":true)" },
		{ 10, R"("type":"key","phase":"down","code":74)" }, // Home, Delete, Backspace (nothing before)
		{ 10, R"("type":"key","phase":"down","code":76)" },
		{ 10, R"("type":"key","phase":"down","code":42)" },
		{ 11, R"("type":"text","text":"q")" }, // typed and submitted in one frame
		{ 11, R"("type":"key","phase":"down","code":40)" },
		{ 13, R"("type":"tap","x":15,"y":100)" }, // the caret goes where the tap lands: the start
		{ 14, R"("type":"text","text":"i")" },
		{ 16, R"("type":"tap","x":160,"y":190)" },
		{ 17, R"("type":"text","text":"ab")" },
		{ 17, R"("type":"key","phase":"down","code":40)" },
		{ 17, R"("type":"text","text":"cd")" },
		{ 18, R"("type":"key","phase":"down","code":82)" }, // Up: after "ab"
		{ 18, R"("type":"text","text":"X")" },
		{ 19, R"("type":"key","phase":"down","code":4,"ctrl":true)" },
		{ 19, R"("type":"text","text":"WWWW\n\n\n\n\n\n")" },
		{ 22, R"("type":"key","phase":"down","code":74,"ctrl":true)" }, // Ctrl+Home: the text's start
		{ 24, R"("type":"tap","x":160,"y":280)" },
		{ 26, "\"type\":\"text\",\"text\":\"" + wide + "\"" },
		{ 29, R"("type":"key","phase":"down","code":74)" },
	};
	std::string script;
	for ( const Line& l : lines ) { script += "{\"frame\":" + std::to_string( l.frame ) + "," + l.json + "}\n"; }
	WriteText( dir + "/input.jsonl", script );
	const int shots[] = { 8, 21, 23, 25, 28, 30 };
	std::vector< std::string > args = { "--headless", "--frames", "32", "--size", "320x480", "--script", dir + "/input.jsonl" };
	for ( int frame : shots )
	{
		args.push_back( "--capture" );
		args.push_back( std::to_string( frame ) + ":" + Path( "e" + std::to_string( frame ) + ".png" ) );
	}
	args.push_back( dir );
	Result r = Lumora( args );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "a\tbegan\t\"\"\n"
		"a\tediting\t\"hello\"\n"
		"a\tediting\t\"Xhello\"\n"
		"a\tediting\t\"XhelloY\"\n"
		"a\tediting\t\"XhellZ\"\n"
		"a\tediting\t\"XhellZXhellZ\"\n"
		"a\tediting\t\"\"\n"
		"a\tediting\t\"XhellZXhellZ\"\n"
		"a\tediting\t\"hellZXhellZ\"\n"
		"a\tediting\t\"qhellZXhellZ\"\n"
		"a\tsubmitted\t\"qhellZXhellZ\"\n"
		"a\tended\t\"qhellZXhellZ\"\n"
		"b\tbegan\t\"WWWWWWWWWW\"\n"
		"b\tediting\t\"iWWWWWWWWWW\"\n"
		"b\tended\t\"iWWWWWWWWWW\"\n"
		"c\tbegan\t\"\"\n"
		"c\tediting\t\"ab\"\n"
		"c\tediting\t\"ab\\\n\"\n"
		"c\tediting\t\"ab\\\ncd\"\n"
		"c\tediting\t\"abX\\\ncd\"\n"
		"c\tediting\t\"WWWW\\\n\\\n\\\n\\\n\\\n\\\n\"\n"
		"c\tended\t\"WWWW\\\n\\\n\\\n\\\n\\\n\\\n\"\n"
		"d\tbegan\t\"\"\n"
		"d\tediting\t\"" + wide + "\"\n", r.out );
	EXPECT_EQ( "", r.err );

	// Pixels of the colour (or, for "dark", every channel below 100) in a rectangle.
	auto count = []( const Frame& f, unsigned x0, unsigned y0, unsigned x1, unsigned y1, const std::string& colour )
	{
		int n = 0;
		for ( unsigned y = y0; y < y1; y++ )
		{
			for ( unsigned x = x0; x < x1; x++ )
			{
				int r = 255, g = 255, b = 255;
				sscanf( f.At( x, y ).c_str(), "%d,%d,%d", &r, &g, &b );
				n += "dark" == colour ? ( r < 100 && g < 100 && b < 100 ) : colour == f.At( x, y );
			}
		}
		return n;
	};
	const Frame all = Decode( Path( "e8.png" ) ), scrolledDown = Decode( Path( "e21.png" ) ), top = Decode( Path( "e23.png" ) ),
		caret = Decode( Path( "e25.png" ) ), tail = Decode( Path( "e28.png" ) ), head = Decode( Path( "e30.png" ) );
	EXPECT_GT( count( all, 14, 24, 150, 56, "179,209,255" ), 100 ) << "the selection behind the field's text";
	EXPECT_EQ( 0, count( top, 14, 24, 150, 56, "179,209,255" ) ) << "no selection once the field let go";
	// The box's first line is out of view while the caret is on its seventh, and back at the start.
	EXPECT_EQ( 0, count( scrolledDown, 14, 154, 200, 174, "dark" ) ) << "the box's top line scrolled away";
	EXPECT_GT( count( top, 14, 154, 200, 174, "dark" ), 20 ) << "the box's first line in view";
	// The focused empty field's caret: a dark bar at the inner edge, nothing before the focus.
	EXPECT_GE( count( caret, 14, 262, 15, 298, "dark" ), 12 ) << "the caret";
	EXPECT_EQ( 0, count( caret, 15, 262, 300, 298, "dark" ) ) << "only the caret";
	EXPECT_EQ( 0, count( top, 14, 262, 15, 298, "dark" ) ) << "no caret before the focus";
	// The wide line scrolled to its end shows blanks on the left; Home brings its start back.
	EXPECT_EQ( 0, count( tail, 14, 262, 200, 298, "dark" ) ) << "the line scrolled sideways to the caret";
	EXPECT_GT( count( tail, 200, 262, 306, 298, "dark" ), 12 ) << "its last W and the caret";
	EXPECT_GT( count( head, 14, 262, 200, 298, "dark" ), 100 ) << "its first Ws after Home";
}

} // namespace

namespace
{

// What a game changes on a text field or box after its text is set shows in the next frame,
// without the text changing: the text's colour (set twice, red then green) and a selection
// made from Lua.
TEST_F( LumoraProgram, TextWidgetChangesShowInTheNextFrame )
{
	const std::string dir = MakeDir( "colours" );
	WriteText( dir + "/config.lua", "application = { content = { width = 320, height = 480 } }\n" );
	WriteText( dir + "/main.lua", R"LUA(
local field = native.newTextField( 160, 60, 300, 60 )
local box = native.newTextBox( 160, 200, 300, 120 )
for _, w in ipairs( { field, box } ) do
	w.font = native.newFont( native.systemFontBold, 36 )
	w.text = "WWWWWW"
end
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	for _, w in ipairs( { field, box } ) do
		if frame == 3 then w:setTextColor( 1, 0, 0 ) end
		if frame == 5 then w:setTextColor( 0, 0.8, 0 ) end
		if frame == 7 then w:setSelection( 0, 6 ) end
	end
end )
)LUA" );
	Result run = Lumora( { "--headless", "--frames", "9", "--size", "320x480", "--capture", "2:" + Path( "black.png" ),
		"--capture", "4:" + Path( "red.png" ), "--capture", "6:" + Path( "green.png" ), "--capture",
		"8:" + Path( "selected.png" ), dir } );
	EXPECT_EQ( 0, run.status ) << run.err;
	const Frame black = Decode( Path( "black.png" ) ), redFrame = Decode( Path( "red.png" ) ),
		greenFrame = Decode( Path( "green.png" ) ), selected = Decode( Path( "selected.png" ) );
	auto red = []( int r, int g, int b ) { return r > 150 && g < 90 && b < 90; };
	auto green = []( int r, int g, int b ) { return g > 100 && r < 90 && b < 90; };
	auto selection = []( int r, int g, int b ) { return 179 == r && 209 == g && 255 == b; };
	struct Widget { const char* what; unsigned x0, y0, x1, y1; };
	const Widget widgets[] = { { "field", 12, 32, 308, 88 }, { "box", 12, 142, 308, 258 } };
	for ( const Widget& w : widgets )
	{
		SCOPED_TRACE( w.what );
		auto count = [&w]( const Frame& f, bool ( *test )( int, int, int ) ) { return f.Count( w.x0, w.y0, w.x1, w.y1, test ); };
		EXPECT_GT( count( black, FrameProbe::IsDark ), 200 ) << "black text at first";
		EXPECT_EQ( 0, count( black, red ) );
		EXPECT_GT( count( redFrame, red ), 200 ) << "red once set";
		EXPECT_EQ( 0, count( redFrame, FrameProbe::IsDark ) ) << "no black text left";
		EXPECT_GT( count( greenFrame, green ), 200 ) << "green once set again";
		EXPECT_EQ( 0, count( greenFrame, red ) );
		EXPECT_EQ( 0, count( greenFrame, selection ) ) << "no selection yet";
		EXPECT_GT( count( selected, selection ), 200 ) << "the selection from Lua";
	}
}

} // namespace
