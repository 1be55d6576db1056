// Native views in a window, driven from outside the process by xdotool under a virtual X
// display: a hidden or fully transparent view lets clicks and typing through to the game, the
// map pans under a drag and zooms under the wheel, and the wheel scrolls a text box; the game
// hears none of the input a view takes.
#include "FrameProbe.h"
#include "WindowGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ProgramRunner;
using FrameProbe::Decode;
using FrameProbe::Frame;

namespace
{

class WindowNativeViews : public WindowGame
{
};

// The game's side of every test here: touches that reach the game's scene, its key presses
// and wheel events are printed; Escape ends the run.
const char kGameInput[] = R"(
	display.setDefault( "background", 0, 0, 1 )
	local back = display.newRect( 100, 100, 200, 200 )
	back:setFillColor( 0, 0, 1 )
	back:addEventListener( "touch", function( e )
		if e.phase == "began" then print( "touch", math.floor( e.x + 0.5 ), math.floor( e.y + 0.5 ) ) end
		return true
	end )
	Runtime:addEventListener( "key", function( e )
		if e.phase == "down" then print( "key", e.keyName ) end
		if e.keyName == "escape" and e.phase == "up" then os.exit( 0 ) end
	end )
	Runtime:addEventListener( "mouse", function( e )
		if e.type == "scroll" then print( "scroll", math.floor( e.x + 0.5 ), math.floor( e.y + 0.5 ), e.scrollY > 0 ) end
	end )
)";

// A text field that is fully transparent and one that is hidden take no click: the game's
// scene below them has it. A field that had the keyboard and turned transparent takes no
// typing either: the keys go to the game.
TEST_F( WindowNativeViews, AHiddenOrTransparentViewTakesNoInput )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	int status = Run( std::string( kGameInput ) + R"(
		local function fieldAt( name, y )
			local field = native.newTextField( 100, y, 160, 40 )
			field:addEventListener( "userInput", function( e ) print( "userInput", name, e.phase ) end )
			return field
		end
		local clear = fieldAt( "clear", 40 )
		clear.alpha = 0
		local hidden = fieldAt( "hidden", 100 )
		hidden.isVisible = false
		local focused = fieldAt( "focused", 160 )
		native.setKeyboardFocus( focused )
		focused.alpha = 0
	)", R"(
		xdotool mousemove --window "$w" 100 40 sleep 0.2 click 1 sleep 0.3
		xdotool mousemove --window "$w" 100 100 sleep 0.2 click 1 sleep 0.3
		xdotool mousemove --window "$w" 100 160 sleep 0.2 click 1 sleep 0.3
		xdotool key --delay 50 a b Escape
		# Should the field still take the keys, the game never hears Escape: it ends here.
		i=0
		while kill -0 $pid 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$(( i + 1 )); done
		kill $pid 2>/dev/null
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	const std::vector< std::string > expected =
	{
		"userInput\tfocused\tbegan",
		"touch\t100\t40",
		"touch\t100\t100",
		"touch\t100\t160",
		"key\ta",
		"key\tb",
		"key\tescape",
	};
	EXPECT_EQ( expected, Lines( { "userInput", "touch", "key" } ) ) << fOut << fErr;
}

// The map (160 x 160 at the window's middle, one degree across) pans under a drag and zooms
// about the pointer under the wheel; a click without movement reports the coordinate under it
// (mapLocation), a drag none; the game hears neither the drag nor the wheel. With scrolling
// and zooming switched off (key "d") a drag and the wheel change nothing.
TEST_F( WindowNativeViews, TheMapPansUnderADragAndZoomsUnderTheWheel )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	int status = Run( std::string( kGameInput ) + R"(
		local map = native.newMapView( 100, 100, 160, 160 )
		map:setRegion( 10, 20, 1, 1 )
		print( "enabled", map.isScrollEnabled, map.isZoomEnabled )
		map:addEventListener( "mapLocation", function( e )
			print( "mapLocation", string.format( "%.4f %.4f", e.latitude, e.longitude ) )
		end )
		Runtime:addEventListener( "key", function( e )
			if e.keyName == "d" and e.phase == "down" then
				map.isScrollEnabled = false
				map.isZoomEnabled = false
				print( "enabled", map.isScrollEnabled, map.isZoomEnabled )
			end
		end )
	)", R"(
		click_at() { xdotool mousemove --window "$w" $1 $2 sleep 0.2 click 1 sleep 0.4; }
		drag() {
			xdotool mousemove --window "$w" 100 100 sleep 0.2 mousedown 1 sleep 0.2
			for p in "110 90" "120 80" "130 70" "140 60"; do xdotool mousemove --window "$w" $p sleep 0.1; done
			xdotool mouseup 1 sleep 0.4
		}
		click_at 100 100
		drag
		click_at 100 100
		xdotool mousemove --window "$w" 140 100 sleep 0.2 click 4 sleep 0.4
		click_at 100 100
		xdotool mousemove --window "$w" 100 100 sleep 0.2 click 5 sleep 0.2 click 5 sleep 0.4
		click_at 140 100
		xdotool key d
		sleep 0.3
		drag
		xdotool mousemove --window "$w" 100 100 sleep 0.2 click 4 sleep 0.4
		click_at 140 100
		xdotool key Escape
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	const std::vector< std::string > expected =
	{
		"enabled\ttrue\ttrue",
		// The middle at first.
		"mapLocation\t10.0000 20.0000",
		// Dragged 40 pixels right and up: the middle is a quarter of a degree west and south.
		"mapLocation\t9.7500 19.7500",
		// One notch up at a quarter of the way right halves the span about that point.
		"mapLocation\t9.7500 19.8750",
		// Two notches down about the middle: a span of two degrees.
		"mapLocation\t9.7500 20.3750",
		"enabled\tfalse\tfalse",
		// Neither the drag nor the wheel moved it.
		"mapLocation\t9.7500 20.3750",
	};
	EXPECT_EQ( expected, Lines( { "enabled", "mapLocation", "touch", "scroll" } ) ) << fOut << fErr;
}

// The wheel over a long text box scrolls its lines (the wide first line leaves the top of
// the box, and a notch up brings it back), and the game does not hear it; the wheel
// outside the box is the game's.
TEST_F( WindowNativeViews, TheWheelScrollsATextBox )
{
	NeedTools( { "xvfb-run", "xdotool", "python3" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	int status = Run( std::string( kGameInput ) + R"(
		local box = native.newTextBox( 100, 90, 160, 120 )
		box.font = native.newFont( native.systemFont, 16 )
		local lines = { "WWWWWWWW" }
		for i = 2, 40 do lines[i] = "i" end
		box.text = table.concat( lines, "\n" )
	)", R"(
		grab top
		xdotool mousemove --window "$w" 100 90 sleep 0.2 click 5 sleep 0.2 click 5 sleep 0.4
		grab down
		xdotool click 4 sleep 0.2 click 4 sleep 0.4
		grab up
		xdotool mousemove --window "$w" 100 185 sleep 0.2 click 5 sleep 0.4
		xdotool key Escape
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	EXPECT_EQ( std::vector< std::string >{ "scroll\t100\t185\ttrue" }, Lines( { "scroll", "touch" } ) ) << fOut << fErr;
	// The box covers 20..180 x 30..150; its first line's Ws stand in its top 30 pixels, right
	// of the short lines' "i".
	const Frame top = Decode( Path( "top.png" ) ), down = Decode( Path( "down.png" ) ), up = Decode( Path( "up.png" ) );
	using FrameProbe::IsDark;
	EXPECT_GT( top.Count( 40, 32, 178, 60, IsDark ), 50 ) << "the first line at first";
	EXPECT_EQ( 0, down.Count( 40, 32, 178, 148, IsDark ) ) << "only short lines once scrolled down";
	EXPECT_GT( down.Count( 22, 32, 40, 148, IsDark ), 10 ) << "the short lines in view";
	EXPECT_GT( up.Count( 40, 32, 178, 60, IsDark ), 50 ) << "the first line back";
}

} // namespace
