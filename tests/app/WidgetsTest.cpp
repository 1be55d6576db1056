// The widget library end to end: games make buttons, scroll views and a table view and drive
// them with scripted touches; their logs tell what the callbacks heard, and captured frames
// show the buttons' looks and the scroll bar.
#include "FrameProbe.h"
#include "ProgramRunner.h"
#include "WindowGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;

class Widgets : public ProgramRunner::LumoraProgram
{
	protected:
		Result Run( const std::string& name, const char* frames, const std::vector< std::string >& captures )
		{
			const std::string game = ProgramRunner::kGames + name;
			std::vector< std::string > args = { "--headless", "--frames", frames, "--script", game + "/input.jsonl" };
			for ( const std::string& c : captures ) { args.insert( args.end(), { "--capture", c } ); }
			args.push_back( game );
			return Lumora( args );
		}
};

// Buttons of every kind: pressed, dragged off and back, lifted inside and outside; a disabled
// one; construction errors; widgets removed with the groups that hold them.
TEST_F( Widgets, ButtonsFollowTheFingerAndReportEachPhase )
{
	const std::string pressed = Path( "f2.png" ), off = Path( "f3.png" ), back = Path( "f4.png" );
	const std::string idle = Path( "f23.png" ), nine = Path( "f24.png" ), two = Path( "f26.png" ), file = Path( "f28.png" );
	Result r = Run( "widgetbuttons", "30", { "2:" + pressed, "3:" + off, "4:" + back, "23:" + idle,
		"24:" + nine, "26:" + two, "28:" + file } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "widgetbuttons.log" ), r.out );
	EXPECT_EQ( "", r.err );

	// Button A is red in its default look and green when over.
	const Frame f2 = Decode( pressed ), f3 = Decode( off ), f4 = Decode( back );
	EXPECT_EQ( "0,255,0", f2.At( 100, 60 ) ) << "pressed: over";
	EXPECT_EQ( "255,0,0", f3.At( 100, 60 ) ) << "dragged off: default";
	EXPECT_EQ( "0,255,0", f4.At( 100, 60 ) ) << "back inside: over";

	// The image buttons: each shows its over look only while pressed; the one-image button
	// shows its image (red left half, green right half) in both states.
	const Frame f23 = Decode( idle ), f24 = Decode( nine ), f26 = Decode( two ), f28 = Decode( file );
	struct Case { const char* what; const Frame& frame; unsigned x, y; const char* expected; };
	const Case cases[] = {
		{ "nine slices, idle", f23, 40, 300, "255,0,0" },
		{ "nine slices, pressed", f24, 40, 300, "0,255,0" },
		{ "two frames, idle", f23, 120, 300, "255,0,0" },
		{ "two frames, pressed", f26, 120, 300, "0,255,0" },
		{ "two frames, another pressed", f24, 120, 300, "255,0,0" },
		{ "one image, idle", f23, 180, 300, "255,0,0" },
		{ "one image, pressed", f28, 180, 300, "255,0,0" },
		{ "one image's right half, pressed", f28, 220, 300, "0,255,0" },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.expected, c.frame.At( c.x, c.y ) ) << c.what;
	}
}

// A button's and a segment's labels too wide for them keep their start and their end with
// an ellipsis between them, fitting inside; setLabel fits the new label too, and getLabel and
// segmentLabel answer the labels whole; a label that fits is left alone.
TEST_F( Widgets, LongLabelsKeepTheirStartAndTheirEnd )
{
	const std::string dir = MakeDir( "game" );
	WriteText( dir + "/main.lua", R"(
		local widget = require "widget"
		local long = "Start" .. string.rep( "Unbreakable", 4 ) .. "End"
		-- The texts of a group's text objects, and whether each fits the width.
		local function shown( what, group, width )
			for i = 1, group.numChildren do
				local child = group[i]
				if child.text then print( what, child.text, child.width <= width ) end
				if child.numChildren then shown( what, child, width ) end
			end
		end
		local button = widget.newButton( { x = 160, y = 100, width = 120, height = 40, shape = "rect", label = long } )
		shown( "button", button, 120 )
		print( "getLabel", button:getLabel() == long )
		button:setLabel( "Start" .. string.rep( "Unbreakable", 2 ) .. "Later" )
		shown( "setLabel", button, 120 )
		button:setLabel( "OK" )
		shown( "short", button, 120 )
		local control = widget.newSegmentedControl( { x = 160, y = 200, segmentWidth = 70, segments = { long, "B" },
			onPress = function( e ) print( "pressed", e.target.segmentLabel == long ) end } )
		shown( "segment", control, 70 )
	)" );
	WriteText( Path( "input.jsonl" ), "{\"frame\":2,\"type\":\"touch\",\"phase\":\"began\",\"x\":130,\"y\":200,\"id\":1}\n"
		"{\"frame\":3,\"type\":\"touch\",\"phase\":\"ended\",\"x\":130,\"y\":200,\"id\":1}\n" );
	Result r = Lumora( { "--headless", "--frames", "4", "--script", Path( "input.jsonl" ), dir } );
	ASSERT_EQ( 0, r.status ) << r.err;
	const std::vector< std::string > lines =
		ProgramRunner::LinesStartingWith( r.out, { "button", "getLabel", "setLabel", "short", "segment" } );
	ASSERT_EQ( 6u, lines.size() ) << r.out << r.err;
	const std::string ellipsis = "\xE2\x80\xA6";
	struct Case
	{
		const char* what;
		const char* start;
		const char* end;
	};
	const Case cases[] = { { "button\t", "Sta", "End\ttrue" }, { "setLabel\t", "Sta", "ater\ttrue" }, { "segment\t", "St", "nd\ttrue" } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		auto it = std::find_if( lines.begin(), lines.end(), [&]( const std::string& l ) { return 0 == l.rfind( c.what, 0 ); } );
		ASSERT_NE( lines.end(), it );
		const std::string text = it->substr( strlen( c.what ) );
		EXPECT_EQ( 0u, text.rfind( c.start, 0 ) ) << text;
		EXPECT_NE( std::string::npos, text.find( ellipsis ) ) << text;
		EXPECT_EQ( text.size() - strlen( c.end ), text.rfind( c.end ) ) << text;
	}
	EXPECT_NE( lines.end(), std::find( lines.begin(), lines.end(), "getLabel\ttrue" ) );
	EXPECT_NE( lines.end(), std::find( lines.begin(), lines.end(), "short\tOK\ttrue" ) );
	EXPECT_NE( std::string::npos, r.out.find( "pressed\ttrue" ) ) << r.out;
}

// Flings, held releases, short content with and without bounce, a timed scroll, and a table
// view's rows: rendered as they come into view, touched, flung to the end of the list; a view
// sized by what is inserted, scrolled to its bottom, taking a touch over from a button inside
// it, and locked; padding kept clear at both ends; a horizontal fling into the left end.
TEST_F( Widgets, ScrollViewsCoastStopAndKeepTheirLimits )
{
	const std::string dragging = Path( "f4.png" ), stopped = Path( "f190.png" );
	Result r = Run( "widgetscrolling", "340", { "4:" + dragging, "190:" + stopped } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "widgetscrolling.log" ), r.out );
	EXPECT_EQ( "", r.err );

	// The first view's scroll bar (grey, at its right edge) shows while the finger drags and
	// has faded once coasting ended.
	const Frame f4 = Decode( dragging ), f190 = Decode( stopped );
	const FrameProbe::Probe probes[] =
	{
		{ "scroll bar", 316, 10, "128,128,128", "51,102,204" },
		{ "below the bar", 316, 40, "51,102,204", "51,102,204" },
		{ "content", 300, 10, "51,102,204", "51,102,204" },
	};
	FrameProbe::ExpectProbes( f4, f190, probes );
}

// Scroll areas run from the view's top left corner to the content's far edge and keep the size
// the game asked for: content from y = 200 to 1100 scrolls to its blue end (also by a drag
// past it, which springs back there), sideways too, with and without a top margin; an asked
// 1200 x 1000 area over 1190 x 990 of content keeps its margin. A touch cancelled inside a
// button releases it; misuse of scroll and table views gets errors that name the widget.
TEST_F( Widgets, ScrollAreasReachTheContentsEndAndMisuseIsNamed )
{
	const std::string shot = Path( "f12.png" );
	Result r = Run( "widgetfixes", "40", { "12:" + shot } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "widgetfixes.log" ), r.out );
	EXPECT_EQ( "", r.err );

	const Frame f = Decode( shot );
	struct Case { const char* what; unsigned x, y; const char* expected; };
	const Case cases[] = {
		{ "A at its end: the last row", 75, 150, "0,0,255" },
		{ "B (top margin) at its end: the last row", 235, 150, "0,0,255" },
		{ "B above its last row", 235, 50, "128,128,128" },
		{ "C at its right end: the content", 140, 240, "0,255,0" },
		{ "D past the content's right edge: the background", 305, 250, "255,255,255" },
		{ "D inside the content", 290, 250, "255,0,0" },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.expected, f.At( c.x, c.y ) ) << c.what;
	}
}

// 20 000 rows inserted in one go cost the same per row: the run (scrolled to the end, a row
// deleted there, a row touched) ends in seconds; a layout of every row per insert would take
// hours. The log tells which rows are drawn, where the content stops and which row the
// touch found.
TEST_F( Widgets, TableViewsOfManyRowsInsertInConstantTimePerRow )
{
	const auto started = std::chrono::steady_clock::now();
	Result r = Run( "widgetrows", "10", {} );
	const double seconds = std::chrono::duration< double >( std::chrono::steady_clock::now() - started ).count();
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "widgetrows.log" ), r.out );
	EXPECT_EQ( "", r.err );
	EXPECT_LT( seconds, 60.0 );
}

// Colours of one grey value, or a grey and its alpha, in fill, label and background tables
// are greys, as setFillColor's numbers are.
TEST_F( Widgets, ColoursOfOneGreyValueAreGrey )
{
	const std::string idle = Path( "f1.png" ), pressed = Path( "f2.png" );
	Result r = Run( "widgetgrey", "3", { "1:" + idle, "2:" + pressed } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );

	const Frame f1 = Decode( idle ), f2 = Decode( pressed );
	EXPECT_EQ( "204,204,204", f1.At( 80, 60 ) ) << "A: fill { 0.8 }";
	EXPECT_EQ( "102,102,102", f1.At( 80, 160 ) ) << "C: setFillColor{ default = { 0.4 } }";
	EXPECT_EQ( "153,153,153", f1.At( 240, 160 ) ) << "D: background { 0.6 }";
	// A pressed: half-transparent white over the black background, a mid grey.
	const unsigned char* over = &f2.pixels[( (size_t)60 * f2.width + 80 ) * f2.channels];
	for ( int c = 0; c < 3; c++ ) { EXPECT_NEAR( 127, over[c], 3 ) << "A: over { 1, 0.5 }: " << f2.At( 80, 60 ); }

	// B's label: white strokes on blue, nothing red.
	int white = 0, red = 0;
	for ( unsigned y = 25; y < 95; ++y )
	{
		for ( unsigned x = 185; x < 295; ++x )
		{
			const unsigned char* p = &f1.pixels[( (size_t)y * f1.width + x ) * f1.channels];
			if ( p[0] > 240 && p[1] > 240 && p[2] > 240 ) { ++white; }
			if ( p[0] > 100 && p[1] < 60 ) { ++red; }
		}
	}
	EXPECT_GT( white, 50 );
	EXPECT_EQ( 0, red );
}

// Every kind of widget refuses its methods once removed, by its own removeSelf or with the
// group holding it, with the error scroll and table views give; removing it again does
// nothing.
TEST_F( Widgets, ARemovedWidgetsMethodsSaySo )
{
	const std::string game = MakeDir( "removed" );
	ProgramRunner::WriteText( game + "/main.lua", R"(
local widget = require( "widget" )
local cases = {
	{ "button", function() return widget.newButton{ label = "x" } end, "setLabel", "y" },
	{ "slider", function() return widget.newSlider{} end, "setValue", 5 },
	{ "switch", function() return widget.newSwitch{} end, "setState", { isOn = true } },
	{ "stepper", function() return widget.newStepper{} end, "getValue" },
	{ "segmented", function() return widget.newSegmentedControl{ segments = { "a", "b" } } end, "setActiveSegment", 2 },
	{ "progress", function() return widget.newProgressView{} end, "setProgress", 0.5 },
	{ "spinner", function() return widget.newSpinner{} end, "start" },
	{ "tab bar", function() return widget.newTabBar{ buttons = { { label = "a" } } } end, "setSelected", 1 },
	{ "picker", function() return widget.newPickerWheel{ columns = { { labels = { "a", "b" } } } } end, "getValues" },
	{ "search", function() return widget.newSearchField{} end, "setText", "x" },
	{ "scroll view", function() return widget.newScrollView{ width = 10, height = 10 } end, "scrollTo", "top" },
	{ "table view", function() return widget.newTableView{ width = 10, height = 10 } end, "getNumRows" },
}
for _, c in ipairs( cases ) do
	local alone = c[2]()
	alone:removeSelf()
	print( c[1], pcall( alone[c[3]], alone, c[4] ) )
	print( c[1] .. " again", pcall( alone.removeSelf, alone ) )
	local group = display.newGroup()
	local held = c[2]()
	group:insert( held )
	group:removeSelf()
	print( c[1] .. " in a group", select( 2, pcall( held[c[3]], held, c[4] ) ) )
end
)" );
	Result r = Lumora( { "--headless", "--frames", "1", game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	struct Case { const char* name; const char* widget; const char* method; };
	const Case cases[] = {
		{ "button", "newButton", "setLabel" }, { "slider", "newSlider", "setValue" }, { "switch", "newSwitch", "setState" },
		{ "stepper", "newStepper", "getValue" }, { "segmented", "newSegmentedControl", "setActiveSegment" },
		{ "progress", "newProgressView", "setProgress" }, { "spinner", "newSpinner", "start" },
		{ "tab bar", "newTabBar", "setSelected" }, { "picker", "newPickerWheel", "getValues" },
		{ "search", "newSearchField", "setText" }, { "scroll view", "newScrollView", "scrollTo" },
		{ "table view", "newTableView", "getNumRows" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		const std::string error = std::string( "main.lua:20: ERROR: widget." ) + c.widget + ": " + c.method + "() called after the widget was removed";
		EXPECT_NE( std::string::npos, r.out.find( std::string( c.name ) + "\tfalse\t" + error + "\n" ) ) << r.out;
		EXPECT_NE( std::string::npos, r.out.find( std::string( c.name ) + " again\ttrue" ) ) << r.out;
		const std::string grouped = std::string( "main.lua:26: ERROR: widget." ) + c.widget + ": " + c.method + "() called after the widget was removed";
		EXPECT_NE( std::string::npos, r.out.find( std::string( c.name ) + " in a group\t" + grouped + "\n" ) ) << r.out;
	}
}

// A widget whose options are refused raises its error and leaves nothing on the stage: each
// kind's checks fail in turn (the ones made before anything is drawn and the ones made
// while drawing, an image file that does not load among them) and the stage's children are
// counted after each (and anything left behind removed, so that each case counts alone); the
// game's own object stays.
TEST_F( Widgets, ARefusedWidgetLeavesNothingBehind )
{
	struct Case { const char* constructor; const char* options; const char* error; };
	const Case cases[] = {
		{ "newButton", "{ overFrame = 1 }", "defaultFrame definition expected, got nil" },
		{ "newButton", "{ label = 'x', fontSize = 'big' }", "fontSize must be a number, got big" },
		{ "newSlider", "{ value = 'x' }", "value must be a number, got x" },
		{ "newSlider", "{ handleFrame = 'x' }", "handleFrame definition expected, got nil" },
		{ "newSwitch", "{ style = 'x' }", "style expected \"onOff\", \"radio\" or \"checkbox\", got x" },
		{ "newSwitch", "{ onOffHandleOverFrame = 'x' }", "onOffHandleOverFrame definition expected, got nil" },
		{ "newSwitch", "{ style = 'radio', frameOn = 'x' }", "frameOn definition expected, got nil" },
		{ "newStepper", "{ x = 160, y = 200, minimumValue = 10, maximumValue = 5 }", "maximumValue must not be below minimumValue" },
		{ "newStepper", "{ initialValue = 'x' }", "initialValue must be a number, got x" },
		{ "newStepper", "{ defaultFrame = 'x' }", "defaultFrame definition expected, got nil" },
		{ "newSegmentedControl", "{ segments = {} }", "segments expected, a list of at least one label" },
		{ "newSegmentedControl", "{ dividerFrame = 'x' }", "dividerFrame definition expected, got nil" },
		{ "newProgressView", "{ fillOuterLeftFrame = 'x' }", "fillOuterLeftFrame definition expected, got nil" },
		{ "newSpinner", "{ startFrame = 'x' }", "startFrame definition expected, got nil" },
		{ "newTabBar", "{ buttons = {} }", "buttons expected, a list of at least one button" },
		{ "newTabBar", "{ buttons = { { label = 'a' }, { defaultFile = 'missing.png' } } }", "cannot load the button image missing.png" },
		{ "newTabBar", "{ buttons = { { label = 'a' }, { defaultFile = 'damaged.png' } } }", "cannot load the button image damaged.png" },
		{ "newPickerWheel", "{ columns = {} }", "columns expected, a list of at least one column" },
		{ "newPickerWheel", "{ columns = { { labels = { 'a' } }, { labels = {} } } }", "column 2: labels expected, a list of at least one label" },
		{ "newPickerWheel", "{ overlayFrame = 'x', columns = { { labels = { 'a' } } } }", "overlayFrame definition expected, got nil" },
		{ "newSearchField", "{ cancelFrame = 'x' }", "cancelFrame definition expected, got nil" },
		{ "newScrollView", "{ width = -1 }", "width must be a number not below 0, got -1" },
		{ "newTableView", "{ maxVelocity = -1 }", "maxVelocity must be a number not below 0, got -1" },
	};
	const std::string game = MakeDir( "refused" );
	WriteText( game + "/damaged.png", "not a picture\n" );
	std::string lua = "local widget = require( 'widget' )\n"
		"local stage = display.getCurrentStage()\n"
		"local own = display.newRect( 10, 10, 5, 5 )\n"
		"local function try( n, make, options )\n"
		"\tlocal ok, message = pcall( make, options )\n"
		"\tprint( n, ok, message, stage.numChildren, stage[1] == own )\n"
		"\tfor i = stage.numChildren, 2, -1 do stage[i]:removeSelf() end\n"
		"end\n";
	for ( size_t i = 0; i < sizeof( cases ) / sizeof( cases[0] ); ++i )
	{
		lua += "try( " + std::to_string( i ) + ", widget." + cases[i].constructor + ", " + cases[i].options + " )\n";
	}
	WriteText( game + "/main.lua", lua );
	Result r = Lumora( { "--headless", "--frames", "1", game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	for ( size_t i = 0; i < sizeof( cases ) / sizeof( cases[0] ); ++i )
	{
		const Case& c = cases[i];
		SCOPED_TRACE( std::string( c.constructor ) + " " + c.options );
		const std::string line = std::to_string( i ) + "\tfalse\tmain.lua:5: ERROR: widget." + c.constructor + ": " + c.error + "\t1\ttrue\n";
		EXPECT_NE( std::string::npos, r.out.find( line ) ) << r.out;
	}
}

// Flings into each end of a scroll view (down and sideways) and of a table view: once the
// content has come to rest there, getVelocity answers 0, as it does for a view never touched.
TEST_F( Widgets, AViewAtRestAfterAFlingHasNoVelocity )
{
	const std::string game = MakeDir( "velocity" );
	WriteText( game + "/main.lua", R"(
local widget = require( "widget" )
local function filled( view, across )
	for i = 1, 20 do
		local x, y = across and ( i - 0.5 ) * 100 or 160, across and 200 or ( i - 0.5 ) * 100
		view:insert( display.newRect( x, y, 90, 90 ) )
	end
	return view
end
local views = {
	down = filled( widget.newScrollView{ x = 160, y = 240, width = 320, height = 400, scrollHeight = 2000,
		horizontalScrollDisabled = true } ),
	across = filled( widget.newScrollView{ x = 160, y = 240, width = 320, height = 400, scrollWidth = 2000,
		verticalScrollDisabled = true }, true ),
	table = widget.newTableView{ x = 160, y = 240, width = 320, height = 400 },
}
for _ = 1, 20 do views.table:insertRow{ rowHeight = 100 } end
local order = { "down", "across", "table" }
-- One view at a time takes the touches: the others are hidden.
local showing = { [1] = "down", [150] = "across", [300] = "table" }
local resting = { [149] = "down", [299] = "across", [449] = "table" }
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if showing[frame] then
		for _, name in ipairs( order ) do views[name].isVisible = name == showing[frame] end
	end
	local name = resting[frame]
	if name then
		local x, y = views[name]:getContentPosition()
		print( name, views[name]:getVelocity(), math.floor( x + 0.5 ), math.floor( y + 0.5 ) )
	end
end )
)" );
	// A fling upwards, leftwards, then upwards again, each one's content coasting into its end.
	std::string script;
	const struct { int frame; int dx, dy; } flings[] = { { 10, 0, -1 }, { 160, -1, 0 }, { 310, 0, -1 } };
	for ( const auto& f : flings )
	{
		const char* phases[] = { "began", "moved", "moved", "ended" };
		const int steps[] = { 0, 1, 2, 2 };
		for ( int i = 0; i < 4; ++i )
		{
			script += "{\"frame\":" + std::to_string( f.frame + i ) + ",\"type\":\"touch\",\"phase\":\"" + phases[i]
				+ "\",\"x\":" + std::to_string( 200 + f.dx * 50 * steps[i] ) + ",\"y\":" + std::to_string( 400 + f.dy * 50 * steps[i] )
				+ ",\"id\":1}\n";
		}
	}
	WriteText( Path( "input.jsonl" ), script );
	Result r = Lumora( { "--headless", "--frames", "450", "--script", Path( "input.jsonl" ), game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );
	const std::vector< std::string > lines = ProgramRunner::LinesStartingWith( r.out, { "down", "across", "table" } );
	const std::vector< std::string > expected = { "down\t0\t0\t-1600", "across\t0\t-1680\t0", "table\t0\t0\t-1600" };
	EXPECT_EQ( expected, lines ) << r.out;
}

// A search field takes the keyboard from a native text box that has it, when it is tapped and
// when the game calls setEditing( true ): the box hears "ended", and what is typed next goes
// into the search field, not into the box.
TEST_F( Widgets, ASearchFieldTakesTheKeyboardFromATextBox )
{
	const std::string game = MakeDir( "searchfocus" );
	WriteText( game + "/main.lua", R"(
local widget = require( "widget" )
local frame = 0
local box = native.newTextBox( 160, 100, 200, 80 )
box.isEditable = true
box:addEventListener( "userInput", function( e ) print( frame, "box", e.phase, e.target.text ) end )
local search = widget.newSearchField{ x = 160, y = 300, width = 200,
	listener = function( e ) print( frame, "search", e.phase, e.text ) end }
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 16 then search:setEditing( false ) end
	if frame == 20 then search:setEditing( true ) end
	if frame == 26 then print( frame, "texts", box.text, search:getText() ) end
end )
)" );
	WriteText( Path( "input.jsonl" ),
		"{\"frame\":3,\"type\":\"tap\",\"x\":160,\"y\":100}\n"
		"{\"frame\":5,\"type\":\"text\",\"text\":\"a\"}\n"
		"{\"frame\":10,\"type\":\"touch\",\"phase\":\"began\",\"x\":160,\"y\":300,\"id\":1}\n"
		"{\"frame\":11,\"type\":\"touch\",\"phase\":\"ended\",\"x\":160,\"y\":300,\"id\":1}\n"
		"{\"frame\":13,\"type\":\"text\",\"text\":\"b\"}\n"
		"{\"frame\":18,\"type\":\"tap\",\"x\":160,\"y\":100}\n"
		"{\"frame\":22,\"type\":\"text\",\"text\":\"c\"}\n" );
	Result r = Lumora( { "--headless", "--frames", "27", "--script", Path( "input.jsonl" ), game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );
	EXPECT_EQ( "2\tbox\tbegan\t\n"
		"6\tbox\tediting\ta\n"
		"10\tbox\tended\ta\n"
		"10\tsearch\tbegan\t\n"
		"12\tsearch\tediting\tb\n"
		"16\tsearch\tended\tb\n"
		"17\tbox\tbegan\ta\n"
		"20\tbox\tended\ta\n"
		"20\tsearch\tbegan\tb\n"
		"21\tsearch\tediting\tbc\n"
		"26\ttexts\ta\tbc\n", r.out );
}

// A slider's and a stepper's setValue given no number (a word, nil, a table, NaN) keep the
// value, and the slider its handle, where they were; a number, or a string of one, moves
// them (kept within their ranges).
TEST_F( Widgets, ASliderKeepsItsValueForWhatIsNotANumber )
{
	const std::string game = MakeDir( "slider" );
	WriteText( game + "/main.lua", R"(
local widget = require( "widget" )
local slider = widget.newSlider{ x = 160, y = 100, width = 200, value = 40 }
local stepper = widget.newStepper{ x = 160, y = 200, maximumValue = 100, initialValue = 40 }
local handle = slider._handle
for _, v in ipairs{ { "word", "abc" }, { "nil" }, { "nan", 0 / 0 }, { "table", {} }, { "string number", "75" },
	{ "above", 130 }, { "below", -5 }, { "number", 62.4 } } do
	slider:setValue( v[2] )
	stepper:setValue( v[2] )
	print( v[1], slider.value, handle.x, stepper:getValue() )
end
)" );
	Result r = Lumora( { "--headless", "--frames", "1", game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );
	const std::vector< std::string > lines = ProgramRunner::LinesStartingWith( r.out,
		{ "word", "nil", "nan", "table", "string number", "above", "below", "number" } );
	const std::vector< std::string > expected = {
		"word\t40\t80\t40", "nil\t40\t80\t40", "nan\t40\t80\t40", "table\t40\t80\t40",
		"string number\t75\t150\t75", "above\t100\t200\t100", "below\t0\t0\t0", "number\t62\t124\t62.4",
	};
	EXPECT_EQ( expected, lines ) << r.out;
}

} // namespace
