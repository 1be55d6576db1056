// Native views in a window, driven from outside the process by xdotool under a virtual X
// display: a hidden or fully transparent view lets clicks and typing through to the game, the
// map pans under a drag and zooms under the wheel, and the wheel scrolls a text box; the game
// hears none of the input a view takes; the first views of a run find the layer's drawing
// prepared.
#include "FrameProbe.h"
#include "WindowGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace ProgramRunner;
using FrameProbe::Decode;
using FrameProbe::Frame;

namespace
{

class WindowNativeViews : public WindowGame
{
	protected:
		// Runs a game whose web view, made by the Lua code `view` as `web`, loads page.html
		// (html) from the game's folder; each of the linked pages named in `linked` is a page
		// of its own. Each urlRequest event is printed with its page's name and type, and the
		// run ends once a page other than page.html has loaded. The driver's lines start once
		// page.html has loaded. Answers lumora's exit status (see Run).
		int RunWebPage( const std::string& html, std::initializer_list< const char* > linked, const std::string& view,
			const std::string& driver )
		{
			NeedTools( { "xvfb-run", "xdotool", "python3" } );
			if ( HasFatalFailure() || IsSkipped() ) { return -1; }
			const std::string game = MakeDir( "game" );
			WriteText( game + "/page.html", html );
			for ( const char* name : linked ) { WriteText( game + "/" + name, std::string( "<html><body>" ) + name + "</body></html>" ); }
			return Run( view + R"(
				web:addEventListener( "urlRequest", function( e )
					local page = e.url:match( "[^/]*$" )
					print( "urlRequest", page, e.type )
					if e.type == "loaded" and not page:find( "^page.html" ) then os.exit( 0 ) end
				end )
				web:request( "page.html", system.ResourceDirectory )
			)", "wait_for page \"page.html\tloaded\" || exit 1\n" + driver );
		}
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
		end_or_stop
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

// The native layer's drawing is prepared while the game starts, on a thread of its own: its
// GL program is linked there and drawn with (nothing) each way the layer draws, which has the
// driver compile the code of those draws there. The main thread does no work of the layer's
// until the game shows its first native views (a video and a text field): no frame before
// then links, draws or compiles for the layer, and those views are drawn with the prepared
// program and the prepared code, linking and compiling nothing (the driver compiles for each
// context: the layer draws in the one it was prepared in). The game asks for the views once
// the thread's compile was seen (a key the driver presses then): how soon the thread gets
// there depends on the machine's load.
TEST_F( WindowNativeViews, TheFirstViewsFindTheLayersDrawingPrepared )
{
	NeedTools( { "xvfb-run", "xdotool", "python3" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	fGameEnvironment = std::string( "LD_PRELOAD='" ) + LUMORA_TEST_LINK_REPORT
		+ "' ASAN_OPTIONS='" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ) + "'";
	int status = Run( std::string( kGameInput ) + R"(
		local frames
		Runtime:addEventListener( "key", function( e )
			if e.keyName ~= "v" or e.phase ~= "down" or frames then return end
			frames = 0
			print( "views" )
			native.newVideo( 100, 40, 80, 40 )
			local field = native.newTextField( 100, 130, 160, 40 )
			field.text = "WWWWWW"
			Runtime:addEventListener( "enterFrame", function()
				frames = frames + 1
				if frames == 10 then print( "shown" ) end
			end )
		end )
	)", R"(
		wait_for out "gl draw on another thread compiles with the program it linked" || exit 1
		xdotool key v
		wait_for out shown
		grab views
		xdotool key Escape
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	const std::vector< std::string > lines = Lines( { "gl ", "views", "shown" } );
	const auto views = std::find( lines.begin(), lines.end(), "views" );
	ASSERT_NE( lines.end(), views ) << fOut << fErr;
	EXPECT_NE( views, std::find( lines.begin(), views, "gl link on another thread" ) ) << fOut;
	EXPECT_NE( views, std::find( lines.begin(), views, "gl draw on another thread compiles with the program it linked" ) ) << fOut;
	for ( auto line = lines.begin(); line != views; ++line )
	{
		EXPECT_NE( 0u, line->find( "gl draw on the main thread" ) ) << "before the views: " << *line << "\n" << fOut;
	}
	// Once the views were asked for, the main thread draws them with the program prepared,
	// linking nothing.
	std::vector< std::string > after;
	for ( auto line = views; line != lines.end(); ++line )
	{
		if ( std::string::npos == line->find( "on another thread" ) ) { after.push_back( *line ); }
	}
	EXPECT_EQ( "views", after.front() );
	EXPECT_EQ( "shown", after.back() );
	EXPECT_NE( after.end(), std::find( after.begin(), after.end(), "gl draw on the main thread with a program linked on another" ) ) << fOut;
	EXPECT_EQ( after.end(), std::find_if( after.begin(), after.end(), []( const std::string& l ) { return 0 == l.find( "gl link" ); } ) ) << fOut;
	EXPECT_EQ( after.end(), std::find( after.begin(), after.end(), "gl draw on the main thread compiles with a program linked on another" ) )
		<< fOut;
	// The field (20..180 x 110..150) shows its text.
	const Frame shot = Decode( Path( "views.png" ) );
	EXPECT_GT( shot.Count( 24, 112, 176, 148, FrameProbe::IsDark ), 50 ) << "the text field's text";
}

// In a window, the scene's drawing is compiled at its first frame only: neither the frames
// that move it nor those that show the run's first native views (a video and a text field)
// have the driver compile on the main thread (the layer's drawing was prepared elsewhere,
// and the scene draws nothing for a view).
TEST_F( WindowNativeViews, TheSceneDrawnAgainAndTheFirstViewsCompileNothingOnTheMainThread )
{
	NeedTools( { "xvfb-run", "xdotool", "python3" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	fGameEnvironment = std::string( "LD_PRELOAD='" ) + LUMORA_TEST_LINK_REPORT
		+ "' ASAN_OPTIONS='" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ) + "'";
	int status = Run( R"(
		display.setDefault( "background", 0, 0, 1 )
		Runtime:addEventListener( "key", function( e )
			if e.keyName == "escape" and e.phase == "up" then os.exit( 0 ) end
		end )
		local square = display.newRect( 40, 80, 30, 30 )
		square:setFillColor( 1, 1, 0 )
		local frames = 0
		Runtime:addEventListener( "enterFrame", function()
			frames = frames + 1
			if frames == 20 then print( "moving" ) end
			if frames >= 20 and frames < 28 then square.x = square.x + 1 end
			if frames == 30 then
				print( "views" )
				native.newVideo( 100, 40, 80, 40 )
				local field = native.newTextField( 100, 130, 160, 40 )
				field.text = "WWWWWW"
			end
			if frames == 45 then print( "shown" ) end
		end )
	)", R"(
		wait_for out shown
		grab views
		xdotool key Escape
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	// One compile (or load from the driver's cache), at the first frame: the scene draws with
	// one program and one state all along.
	const std::vector< std::string > expected = { "scene draw on the main thread compiles", "moving", "views", "shown" };
	EXPECT_EQ( expected, Lines( { "scene draw", "moving", "views", "shown" } ) ) << fOut;
	// The square moved 8 pixels right (33..63 x 65..95, clear of the video above and the
	// field below: unmoved, none of the 182 pixels probed is yellow), the field shows its text.
	const Frame shot = Decode( Path( "views.png" ) );
	const auto yellow = []( int r, int g, int b ) { return r > 200 && g > 200 && b < 60; };
	EXPECT_GT( shot.Count( 56, 67, 63, 93, yellow ), 160 ) << "the moved square";
	EXPECT_GT( shot.Count( 24, 112, 176, 148, FrameProbe::IsDark ), 50 ) << "the text field's text";
}

// The first web view of a window run: the web engine's libraries load on a thread of their
// own while the frames go on, and what the game asked of the view meanwhile happens in order
// once the engine is at hand (the second request replaces the first; "back" has no page to
// go back to). A pop-up shown meanwhile opens too (its page then goes to another, which its
// listener hears). The view's page is drawn.
TEST_F( WindowNativeViews, TheFirstWebViewLoadsTheEngineOffTheMainThread )
{
	NeedTools( { "xvfb-run", "xdotool", "python3" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = MakeDir( "game" );
	WriteText( game + "/first.html", "<html><body style='margin:0;background:#ff0000'>first</body></html>" );
	WriteText( game + "/second.html", "<html><body style='margin:0;background:#00ff00'></body></html>" );
	WriteText( game + "/popup.html", "<html><body><script>location.href = 'shown.html';</script></body></html>" );
	WriteText( game + "/shown.html", "<html><body>shown</body></html>" );
	fGameEnvironment = std::string( "LD_PRELOAD='" ) + LUMORA_TEST_MODULE_REPORT
		+ "' ASAN_OPTIONS='" + LeakCheck::AsanOptions( "verify_asan_link_order=0" ) + "'";
	int status = Run( R"(
		local function name( url ) return url and url:match( "[^/]*$" ) or "nil" end
		local loads = 0
		local frames = 0
		pointerSeen = function()
			print( "views" )
			local web = native.newWebView( 100, 50, 180, 80 )
			web:addEventListener( "urlRequest", function( e )
				if e.type == "loaded" then
					print( "loaded", name( e.url ) )
					loads = loads + 1
					if loads == 2 then sign( "loaded" ) end
				end
			end )
			web:request( "first.html", system.ResourceDirectory )
			web:request( "second.html", system.ResourceDirectory )
			print( "back", web:back() )
			native.showWebPopup( 10, 120, 180, 70, "popup.html", { baseUrl = system.ResourceDirectory,
				urlRequest = function( e )
					if e.errorCode == nil and name( e.url ) == "shown.html" then
						loads = loads + 1
						print( "popup", name( e.url ) )
						if loads == 2 then sign( "loaded" ) end
					end
					return true
				end } )
			Runtime:addEventListener( "enterFrame", function() frames = frames + 1 end )
		end
		Runtime:addEventListener( "key", function( e )
			if e.keyName == "escape" and e.phase == "up" then
				print( "frames", frames > 0 )
				os.exit( 0 )
			end
		end )
	)", R"(
		wait_for loaded
		grab page
		xdotool key Escape
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	EXPECT_EQ( ( std::vector< std::string >{ "views", "back\tfalse", "loaded\tsecond.html", "frames\ttrue" } ),
		Lines( { "views", "back", "loaded", "frames" } ) ) << fOut << fErr;
	// The loading thread may open the module before or after the game's next line.
	EXPECT_EQ( std::vector< std::string >{ "web module opened on another thread" }, Lines( { "web module" } ) )
		<< fOut << fErr;
	EXPECT_EQ( std::vector< std::string >{ "popup\tshown.html" }, Lines( { "popup" } ) ) << fOut << fErr;
	// The view (10..190 x 10..90) shows the second page's green.
	const Frame page = Decode( Path( "page.png" ) );
	EXPECT_GT( page.Count( 20, 20, 180, 80, []( int r, int g, int ) { return g > 200 && r < 60; } ), 5000 )
		<< "the second page";
}

// Keys held down in a window: Backspace held in a focused field deletes a character at each
// repeat of the keyboard, Left held moves the caret a place at each (Y typed then lands
// places before the end); once the field gave the
// keyboard back, a held key goes down and up once for the game's key listener while its
// repeats still type characters.
TEST_F( WindowNativeViews, HeldKeysRepeatInATextFieldAndOnlyTypeForTheGame )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	int status = Run( R"(
		local field = native.newTextField( 100, 100, 180, 40 )
		field.text = string.rep( "x", 40 )
		field:setSelection( 40, 40 )
		native.setKeyboardFocus( field )
		field:addEventListener( "userInput", function( e )
			if e.phase == "editing" then print( "length " .. #e.text ) end
			if e.phase == "editing" and e.newCharacters == "Y" then print( "after Y " .. #e.text - e.startPosition ) end
			if e.phase == "submitted" then
				native.setKeyboardFocus( nil )
				print( "unfocused" )
			end
		end )
		local moved = false
		Runtime:addEventListener( "enterFrame", function()
			if not moved and #field.text - field:getSelection() >= 3 then
				moved = true
				print( "moved back" )
			end
		end )
		Runtime:addEventListener( "key", function( e )
			print( "key " .. e.phase .. " " .. e.keyName )
			if e.keyName == "escape" and e.phase == "up" then os.exit( 0 ) end
		end )
		local typed = 0
		Runtime:addEventListener( "character", function( e )
			typed = typed + 1
			print( "character " .. typed .. " " .. e.character )
		end )
	)", R"(
		xdotool keydown BackSpace
		wait_for - "length 35" || exit 1
		xdotool keyup BackSpace
		xdotool keydown Left
		wait_for - "moved back" || exit 1
		xdotool keyup Left
		xdotool type Y
		wait_for - "after Y" || exit 1
		xdotool key Return
		wait_for - "unfocused" || exit 1
		xdotool keydown a
		wait_for - "character 3 a" || exit 1
		xdotool keyup a
		xdotool key Escape
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	const std::vector< std::string > deleted = Lines( { "length" } ), typed = Lines( { "after Y" } );
	ASSERT_GE( deleted.size(), 5u ) << fOut;
	EXPECT_EQ( ( std::vector< std::string >{ "length 39", "length 38", "length 37", "length 36", "length 35" } ),
		std::vector< std::string >( deleted.begin(), deleted.begin() + 5 ) ) << "a character at each repeat";
	ASSERT_EQ( 1u, typed.size() ) << fOut;
	EXPECT_GE( std::stoi( typed[0].substr( 8 ) ), 3 ) << "Y typed three places or more from the end";
	EXPECT_EQ( ( std::vector< std::string >{ "key down a", "key up a", "key down escape", "key up escape" } ), Lines( { "key" } ) )
		<< "the game hears a held key go down once, and none of the field's keys";
}

// The rows of the frame's band [y0, y1) x [x0, x1) (fractions of its size) holding a dark
// pixel: the height of the text drawn there.
int
DarkRows( const Frame& frame, float x0, float y0, float x1, float y1 )
{
	int rows = 0;
	const unsigned left = (unsigned)( x0 * frame.width ), right = (unsigned)( x1 * frame.width );
	for ( unsigned y = (unsigned)( y0 * frame.height ); y < (unsigned)( y1 * frame.height ); y++ )
	{
		rows += frame.Count( left, y, right, y + 1, FrameProbe::IsDark ) > 0 ? 1 : 0;
	}
	return rows;
}

// A field and a box whose font the game set to 24 content units, in a window shrunk to half,
// grown to twice and brought back to its size: "size" answers 24 at every size, the text's
// height in pixels follows the window, and the window back at its size shows the text as at
// first.
TEST_F( WindowNativeViews, TextFontsFollowAResizedWindow )
{
	NeedTools( { "xvfb-run", "xdotool", "python3" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	int status = Run( std::string( kGameInput ) + R"(
		local field = native.newTextField( 100, 50, 180, 60 )
		field.size = 24
		field.text = "WWW"
		local box = native.newTextBox( 100, 150, 180, 60 )
		box.font = native.newFont( native.systemFont, 24 )
		box.text = "WWW"
		local function report( what )
			print( string.format( "%s %g size %g %g", what, display.contentScaleY, field.size, box.size ) )
		end
		report( "start" )
		Runtime:addEventListener( "resize", function() report( "resize" ) end )
	)", R"(
		grab at200
		xdotool windowsize "$w" 100 100
		wait_for - "resize 2 " || exit 1
		grab at100
		xdotool windowmove --sync "$w" 0 0 windowsize "$w" 400 400
		wait_for - "resize 0.5 " || exit 1
		grab at400
		xdotool windowsize "$w" 200 200
		wait_for - "resize 1 " || exit 1
		grab back200
		xdotool key Escape
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	const std::vector< std::string > expected =
	{
		"start 1 size 24 24", "resize 2 size 24 24", "resize 0.5 size 24 24", "resize 1 size 24 24",
	};
	EXPECT_EQ( expected, Lines( { "start", "resize" } ) ) << fOut << fErr;
	// Inside the field (content 10..190 x 20..80) and the box (10..190 x 120..180).
	struct Band
	{
		const char* what;
		float y0, y1;
	};
	const Band bands[] = { { "field", 0.12f, 0.38f }, { "box", 0.62f, 0.88f } };
	const Frame at200 = Decode( Path( "at200.png" ) ), at100 = Decode( Path( "at100.png" ) ), at400 = Decode( Path( "at400.png" ) ),
		back200 = Decode( Path( "back200.png" ) );
	for ( const Band& band : bands )
	{
		SCOPED_TRACE( band.what );
		const int rows = DarkRows( at200, 0.1f, band.y0, 0.9f, band.y1 );
		ASSERT_GT( rows, 10 ) << "the text at first";
		const int half = DarkRows( at100, 0.1f, band.y0, 0.9f, band.y1 ), twice = DarkRows( at400, 0.1f, band.y0, 0.9f, band.y1 );
		EXPECT_NEAR( rows * 0.5, half, rows * 0.15 ) << "half as high in a window half as large";
		EXPECT_NEAR( rows * 2.0, twice, rows * 0.2 ) << "twice as high in a window twice as large";
		EXPECT_EQ( rows, DarkRows( back200, 0.1f, band.y0, 0.9f, band.y1 ) ) << "as at first once the window is back";
	}
}

// A web page over the whole content after the window grew from 320 x 480 to 600 x 900 (the
// content fills the window): the page is laid out again at the view's size in window pixels,
// so the link at its top right corner and the field at its bottom right one, drawn where the
// page puts them, take the clicks there: typing reaches the field (Return sends its form to
// the page again) and the link navigates.
TEST_F( WindowNativeViews, AWebPageTakesClicksWhereItIsDrawnAfterAResize )
{
	fOptions = "--size 320x480";
	fScreen = "800x1000x24";
	int status = RunWebPage( "<html><body style='margin:0;background:#00ff80'>"
		"<a href='linked.html' style='position:absolute;right:0;top:0;width:200px;height:100px;display:block;background:#ff0080'></a>"
		"<form action='page.html' method='get'><input name='q' style='position:absolute;right:0;bottom:0;width:200px;"
		"height:100px;border:0;font-size:40px'></form></body></html>", { "linked.html" }, R"(
		local web = native.newWebView( 100, 100, 200, 200 )
		Runtime:addEventListener( "resize", function() print( "resize", display.pixelWidth, display.pixelHeight ) end )
	)", R"(
		xdotool windowmove "$w" 0 0 windowsize "$w" 600 900
		wait_for resized "resize	600	900" || exit 1
		# A frame of the page laid out at 600 x 900: the link and the field at its right edge,
		# the page's green left of them (the old layout drawn larger reaches further left).
		shows "300 50 00ff80" "500 50 ff0080" "300 850 00ff80" "500 850 ffffff" || exit 1
		xdotool mousemove --window "$w" 500 850 sleep 0.3 click 1 sleep 0.5
		xdotool type --delay 50 abc
		xdotool key Return
		wait_for sent "page.html?q=abc	form"
		xdotool mousemove --window "$w" 500 50 sleep 0.3 click 1
		end_or_stop
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	const std::vector< std::string > expected =
	{
		"urlRequest\tpage.html\tother",
		"urlRequest\tpage.html\tloaded",
		"urlRequest\tpage.html?q=abc\tform",
		"urlRequest\tlinked.html\tlink",
		"urlRequest\tlinked.html\tloaded",
	};
	EXPECT_EQ( expected, Lines( { "urlRequest" } ) ) << fOut << fErr;
}

// A web view turned 30 degrees (160 x 100 at the window's middle) takes clicks where its page
// is drawn: a click on blank page drawn where the unturned view would show the link at the
// bottom right follows nothing, and a click on the drawn link at the top left follows it.
TEST_F( WindowNativeViews, ATurnedWebViewTakesClicksWhereItsPageIsDrawn )
{
	int status = RunWebPage( "<html><body style='margin:0;background:#00ff80'>"
		"<a href='a.html' style='position:absolute;left:0;top:0;width:50px;height:50px;display:block;background:#ff0080'></a>"
		"<a href='b.html' style='position:absolute;left:110px;top:60px;width:50px;height:40px;display:block;background:#8000ff'></a>"
		"</body></html>", { "a.html", "b.html" }, R"(
		local web = native.newWebView( 100, 100, 160, 100 )
		web.rotation = 30
	)", R"(
		# Blank page (the frame's point 128, 43) drawn where the unturned frame's 125, 68 lies
		# (link b); then the middle of link a (the frame's 25, 25).
		xdotool mousemove --window "$w" 145 118 click 1 mousemove --window "$w" 65 51 click 1
		end_or_stop
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	const std::vector< std::string > expected =
	{
		"urlRequest\tpage.html\tother",
		"urlRequest\tpage.html\tloaded",
		"urlRequest\ta.html\tlink",
		"urlRequest\ta.html\tloaded",
	};
	EXPECT_EQ( expected, Lines( { "urlRequest" } ) ) << fOut << fErr;
}

// Text fields turned a quarter turn, scaled by 1.5 and in a group turned back a quarter turn
// put the caret where they are clicked: a click on each at the point drawn for its frame's
// point 30, 12 places the caret where the same click puts it in an unturned field (somewhere
// inside the text, not at its end).
TEST_F( WindowNativeViews, TurnedAndScaledTextFieldsPutTheCaretWhereTheyAreClicked )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	int status = Run( R"(
		local function field( name, x, y, parent )
			local f = native.newTextField( x, y, 100, 24 )
			if parent then parent:insert( f ) end
			f.size = 12
			f.text = "012345"
			f:addEventListener( "userInput", function( e )
				if e.phase == "began" then
					print( "caret", name, ( f:getSelection() ) )
					if name == "group" then os.exit( 0 ) end
				end
			end )
			return f
		end
		field( "plain", 60, 16 )
		field( "turned", 30, 95 ).rotation = 90
		local scaled = field( "scaled", 100, 175 )
		scaled.xScale, scaled.yScale = 1.5, 1.5
		local group = display.newGroup()
		group.x, group.y, group.rotation = 170, 95, -90
		field( "group", 0, 0, group )
	)", R"(
		for p in "40 16" "30 75" "70 175" "170 115"; do
			xdotool mousemove --window "$w" $p click 1
		done
		end_or_stop
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	const std::vector< std::string > carets = Lines( { "caret" } );
	ASSERT_EQ( 4u, carets.size() ) << fOut << fErr;
	const std::string plain = carets[0].substr( carets[0].rfind( '\t' ) + 1 );
	EXPECT_NE( "0", plain ) << fOut;
	EXPECT_NE( "6", plain ) << fOut;
	const std::vector< std::string > expected =
	{
		"caret\tplain\t" + plain, "caret\tturned\t" + plain, "caret\tscaled\t" + plain, "caret\tgroup\t" + plain,
	};
	EXPECT_EQ( expected, carets ) << fOut << fErr;
}

} // namespace

// A window run whose scene draws nothing ends without a leak under LeakSanitizer although the
// native layer prepared its drawing on a thread of its own: with a font only, and with a text
// field. The run's suppressions leave out the GL driver's, so that what the driver was left
// holding is reported.
TEST_F( WindowNativeViews, ARunWithNativeViewsLeavesNothingInTheGLDriver )
{
	NeedTools( { "xvfb-run", "xdotool", "python3" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	const char* driverLibraries[] = { "libEGL_mesa", "libGLX_mesa", "libgallium", "swrast_dri", "libLLVM",
		"libglapi", "libEGL.so", "libGLdispatch", "libGLESv2" };
	std::istringstream all( ReadText( LUMORA_SOURCE_DIR "/tests/host/lsan.supp" ) );
	std::string kept, line;
	while ( std::getline( all, line ) )
	{
		const bool driver = std::any_of( std::begin( driverLibraries ), std::end( driverLibraries ),
			[&line]( const char* name ) { return std::string::npos != line.find( name ); } );
		if ( ! driver ) { kept += line + "\n"; }
	}
	ASSERT_NE( std::string::npos, kept.find( "leak:libfontconfig" ) );
	const struct { const char* name; const char* made; } cases[] = {
		{ "a font", "local font = native.newFont( native.systemFont, 12 )" },
		{ "a text field", "local field = native.newTextField( 100, 60, 160, 40 )" },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.name );
		WriteText( Path( "lsan.supp" ), kept );
		ASSERT_EQ( 0, system( ( "rm -rf '" + Path( "data" ) + "'" ).c_str() ) ); // the last run's signs
		fGameEnvironment = "LSAN_OPTIONS='suppressions=" + Path( "lsan.supp" ) + ":print_suppressions=0'";
		const int status = Run( std::string( c.made ) + R"(
			local frames = 0
			pointerSeen = function()
				Runtime:addEventListener( "enterFrame", function()
					frames = frames + 1
					if frames == 10 then native.requestExit() end
				end )
			end
		)", "" );
		EXPECT_EQ( 0, status ) << fErr;
		EXPECT_EQ( std::string::npos, fErr.find( "LeakSanitizer" ) ) << fErr;
	}
}
