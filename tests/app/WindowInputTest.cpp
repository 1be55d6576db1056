// Input in a window end to end: lumora runs a game in a window under a virtual X display,
// and a pointer and a keyboard driven from outside the process (through the X test
// extension) reach the game as touches, taps, mouse, key and character events.
#include "WindowGame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

using namespace ProgramRunner;

namespace
{

// The games here run through the window-test fixture (WindowGame.h): it starts the game under a
// virtual display, waits for its first frame and for the pointer over its window, then runs
// each test's driver lines.
class WindowInput : public WindowGame
{
};

// A 200 x 200 game with a 100 x 100 rectangle in the middle that logs its touches and taps;
// the runtime logs mouse presses, keys and characters, and the game ends when escape is
// released.
const char kGame[] = R"(
	local r = display.newRect( 100, 100, 100, 100 )
	r:setFillColor( 1, 0, 0 )
	r:addEventListener( "touch", function( e )
		print( "touch", e.phase, math.floor( e.x + 0.5 ), math.floor( e.y + 0.5 ), e.target == r )
		return true
	end )
	r:addEventListener( "tap", function( e )
		print( "tap", e.numTaps, math.floor( e.x + 0.5 ), math.floor( e.y + 0.5 ) )
		return true
	end )
	Runtime:addEventListener( "mouse", function( e )
		if e.type == "down" or e.type == "up" then
			print( "mouse", e.type, math.floor( e.x + 0.5 ), math.floor( e.y + 0.5 ), e.isPrimaryButtonDown )
		end
	end )
	Runtime:addEventListener( "key", function( e )
		print( "key", e.phase, e.keyName, e.isShiftDown, e.isCtrlDown )
		if e.keyName == "escape" and e.phase == "up" then os.exit( 0 ) end
	end )
	Runtime:addEventListener( "character", function( e ) print( "character", e.character ) end )
)";

TEST_F( WindowInput, PointerAndKeysReachTheGame )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	// The driver presses and releases the pointer over the rectangle and outside it, then types
	// keys: xdotool key names.
	int status = Run( kGame, R"(
		xdotool mousemove --window "$w" 100 100 sleep 0.3 click 1 sleep 0.3
		xdotool mousemove --window "$w" 20 20 sleep 0.2 click 1 sleep 0.3
		xdotool mousemove --window "$w" 100 100 sleep 0.2
		for k in a 7 Return Up Down Left Right space shift+b ctrl+c Escape; do xdotool key --delay 50 $k; sleep 0.15; done
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;

	// The press over the rectangle is a touch that begins and ends there and a tap; the one
	// outside it touches nothing, but the mouse sees both.
	std::vector< std::string > pointer =
	{
		"touch\tbegan\t100\t100\ttrue",
		"mouse\tdown\t100\t100\ttrue",
		"touch\tended\t100\t100\ttrue",
		"tap\t1\t100\t100",
		"mouse\tup\t100\t100\tfalse",
		"mouse\tdown\t20\t20\ttrue",
		"mouse\tup\t20\t20\tfalse",
	};
	EXPECT_EQ( pointer, Lines( { "touch", "tap", "mouse" } ) ) << fOut << fErr;

	std::vector< std::string > keys =
	{
		"key\tdown\ta\tfalse\tfalse", "character\ta", "key\tup\ta\tfalse\tfalse",
		"key\tdown\t7\tfalse\tfalse", "character\t7", "key\tup\t7\tfalse\tfalse",
		"key\tdown\tenter\tfalse\tfalse", "key\tup\tenter\tfalse\tfalse",
		"key\tdown\tup\tfalse\tfalse", "key\tup\tup\tfalse\tfalse",
		"key\tdown\tdown\tfalse\tfalse", "key\tup\tdown\tfalse\tfalse",
		"key\tdown\tleft\tfalse\tfalse", "key\tup\tleft\tfalse\tfalse",
		"key\tdown\tright\tfalse\tfalse", "key\tup\tright\tfalse\tfalse",
		"key\tdown\tspace\tfalse\tfalse", "character\t ", "key\tup\tspace\tfalse\tfalse",
		// xdotool lets the modifier go before the key
		"key\tdown\tleftShift\ttrue\tfalse", "key\tdown\tb\ttrue\tfalse", "character\tB",
		"key\tup\tleftShift\tfalse\tfalse", "key\tup\tb\tfalse\tfalse",
		"key\tdown\tleftControl\tfalse\ttrue", "key\tdown\tc\tfalse\ttrue",
		"key\tup\tleftControl\tfalse\tfalse", "key\tup\tc\tfalse\tfalse",
		"key\tdown\tescape\tfalse\tfalse", "key\tup\tescape\tfalse\tfalse",
	};
	EXPECT_EQ( keys, Lines( { "key", "character" } ) ) << fOut << fErr;
}

} // namespace

namespace
{

// A text field in a window: a click makes it the first responder, typed keys edit it (the
// game's key listener hears nothing meanwhile), return submits; once the field lets go of the
// keyboard, keys reach the game again and escape ends it. The game leaves a sign in its
// Documents folder for each phase, and the driver waits for the sign of the state it needs.
const char kFieldGame[] = R"(
	local field = native.newTextField( 100, 100, 160, 40 )
	field:addEventListener( "userInput", function( e )
		print( "userInput", e.phase, e.newCharacters or "", e.text or "" )
		if e.phase == "submitted" then native.setKeyboardFocus( nil ) end
		if e.phase == "began" or e.phase == "ended" then sign( e.phase ) end
	end )
	Runtime:addEventListener( "key", function( e )
		if e.phase == "down" then print( "key", e.keyName ) end
		if e.keyName == "escape" and e.phase == "up" then os.exit( 0 ) end
	end )
)";

// The field game's driver: it clicks the field until it has the focus, types keys (xdotool
// names), and once the field let go, the keys after.
std::string
FieldDriver( const std::string& keys, const std::string& after )
{
	return R"(
		i=0
		while [ ! -e "$signs/began" ] && [ $i -lt 100 ] && kill -0 $pid 2>/dev/null; do
			xdotool mousemove --window "$w" 100 100 click 1
			sleep 0.2
			i=$(( i + 1 ))
		done
		xdotool key --delay 50 )" + keys + R"(
		wait_for ended
		xdotool key --delay 50 )" + after + "\n";
}

TEST_F( WindowInput, AClickedFieldTakesTheTyping )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	ASSERT_EQ( 0, Run( kFieldGame, FieldDriver( "h i Return", "x Escape" ) ) ) << fOut << fErr;
	std::vector< std::string > expected =
	{
		"userInput\tbegan\t\t",
		"userInput\tediting\th\th",
		"userInput\tediting\ti\thi",
		"userInput\tsubmitted\t\t",
		"userInput\tended\t\t",
		"key\tx",
		"key\tescape",
	};
	EXPECT_EQ( expected, Lines( { "userInput", "key" } ) ) << fOut;
}

// The desktop's editing keys in a window: Home and End, Shift+Left selecting, Ctrl+A, and
// Ctrl+C then Ctrl+V through the clipboard; typed text and each edit arrive in order.
TEST_F( WindowInput, EditingKeysWorkAsOnADesktop )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	ASSERT_EQ( 0, Run( kFieldGame, FieldDriver( "h e l l o Home X End Y shift+Left shift+Left Z ctrl+a ctrl+c End ctrl+v BackSpace Return",
		"Escape" ) ) ) << fOut << fErr;
	std::vector< std::string > expected =
	{
		"userInput\tbegan\t\t",
		"userInput\tediting\th\th",
		"userInput\tediting\te\the",
		"userInput\tediting\tl\thel",
		"userInput\tediting\tl\thell",
		"userInput\tediting\to\thello",
		"userInput\tediting\tX\tXhello",
		"userInput\tediting\tY\tXhelloY",
		"userInput\tediting\tZ\tXhellZ",
		"userInput\tediting\tXhellZ\tXhellZXhellZ",
		"userInput\tediting\t\tXhellZXhell",
		"userInput\tsubmitted\t\t",
		"userInput\tended\t\t",
		"key\tescape",
	};
	EXPECT_EQ( expected, Lines( { "userInput", "key" } ) ) << fOut;
}

} // namespace

namespace
{

// In a window the mail pop-up starts the desktop's composer through the launcher, each field
// a separate argument, the attachment from the game's own folder; a stand-in composer
// records what it was given.
TEST_F( WindowInput, TheMailPopUpStartsTheComposerWithItsFields )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = MakeDir( "game" );
	WriteText( game + "/main.lua", R"(
		print( "can", native.canShowPopup( "mail" ), native.canShowPopup( "sms" ) )
		print( "shown", native.showPopup( "mail", { to = "a@example.com", cc = { "c@example.com", 5, "d@example.com" },
			subject = "Hi there", body = "one; two", attachment = { baseDir = system.ResourceDirectory, filename = "note.txt" } } ) )
		timer.performWithDelay( 500, function() os.exit( 0 ) end )
	)" );
	WriteText( game + "/note.txt", "attached\n" );
	std::string bin = MakeDir( "bin" );
	WriteText( bin + "/xdg-email", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + Path( "mail.txt" ) + "\"\n" );
	ASSERT_EQ( 0, chmod( ( bin + "/xdg-email" ).c_str(), 0755 ) );
	std::string command = LeakCheck::ShellWords() + "env -u SDL_VIDEODRIVER "
		"PATH='" + bin + "':\"$PATH\" XDG_CACHE_HOME='" + Path( "cache" ) + "' XDG_DATA_HOME='" + Path( "data" ) + "' "
		"TMPDIR='" + MakeDir( "tmp" ) + "' "
		"timeout 60 '" + XvfbRun() + "' -a -s '-screen 0 640x480x24' '" + LumoraPath() + "' --size 100x100 '" + game + "' >'"
		+ Path( "out" ) + "' 2>'" + Path( "err" ) + "'";
	int status = system( command.c_str() );
	std::string out = ReadText( Path( "out" ) ), err = ReadText( Path( "err" ) );
	ASSERT_TRUE( WIFEXITED( status ) ) << err;
	ASSERT_EQ( 0, WEXITSTATUS( status ) ) << out << err;
	EXPECT_EQ( ( std::vector< std::string >{ "can\ttrue\tfalse", "shown\ttrue" } ), LinesStartingWith( out, { "can", "shown" } ) ) << err;
	std::string recorded;
	for ( int i = 0; i < 50 && ( recorded = ReadText( Path( "mail.txt" ) ) ).empty(); i++ ) { usleep( 100000 ); }
	// The attachment is the launcher's copy of the file the game opened, in a folder of its
	// own in the temporary directory.
	size_t end = recorded.find( "/note.txt\n" );
	ASSERT_NE( std::string::npos, end ) << recorded;
	std::string attach = recorded.substr( 0, end + 9 );
	attach = attach.substr( attach.rfind( '\n' ) + 1 );
	EXPECT_EQ( 0u, attach.rfind( Path( "tmp" ) + "/lumora-mail-", 0 ) ) << attach;
	EXPECT_EQ( "attached\n", ReadText( attach ) );
	EXPECT_EQ( "--cc\nc@example.com\n--cc\nd@example.com\n--subject\nHi there\n--body\none; two\n--attach\n" + attach + "\na@example.com\n",
		recorded );
}

} // namespace

namespace
{

// Web views in a window: a click on a page's form field gives the page the keyboard, so text
// typed with the real keyboard fills the field and Return sends it; the mouse wheel over a
// tall page scrolls it (its scroll handler then navigates, once: each wheel step scrolls, and
// a second navigation would cancel the first). The game leaves a sign when both
// pages loaded, when the form was sent and when the page scrolled; the driver waits for each.
const char kWebGame[] = R"(
	local function name( url ) return url and url:match( "[^/]*$" ) or "nil" end
	local loaded = 0
	local function listener( e )
		print( "urlRequest", name( e.url ), e.type )
		if e.type == "loaded" then
			loaded = loaded + 1
			if loaded == 2 then sign( "loaded" ) end
		elseif name( e.url ):find( "^next.html" ) then
			sign( "sent" )
		elseif name( e.url ):find( "^scrolled.html" ) then
			sign( "scrolled" )
		end
	end
	local form = native.newWebView( 100, 50, 180, 80 )
	form:addEventListener( "urlRequest", listener )
	form:request( "form.html", system.ResourceDirectory )
	local tall = native.newWebView( 100, 150, 180, 80 )
	tall:addEventListener( "urlRequest", listener )
	tall:request( "tall.html", system.ResourceDirectory )
	Runtime:addEventListener( "key", function( e ) print( "key", e.phase, e.keyName ) end )
)";

TEST_F( WindowInput, AClickedWebPageTakesTheKeyboardAndTheWheel )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = MakeDir( "game" );
	WriteText( game + "/form.html", "<html><body style='margin:0;background:#00ff80'><form action='next.html' method='get'>"
		"<input name='q' style='position:absolute;left:0;top:0;width:170px;height:70px;font-size:30px;border:0'>"
		"</form></body></html>" );
	WriteText( game + "/next.html", "<html><body>sent</body></html>" );
	WriteText( game + "/scrolled.html", "<html><body>scrolled</body></html>" );
	WriteText( game + "/tall.html", "<html><body style='margin:0;height:3000px;background:#ff0080'>"
		"<script>var gone = false; window.onscroll = function() {"
		" if ( !gone && window.scrollY > 0 ) { gone = true; location.href = 'scrolled.html'; } };</script>"
		"</body></html>" );
	int status = Run( kWebGame, R"(
		wait_for loaded
		xdotool mousemove --window "$w" 100 40 click 1
		sleep 0.5
		xdotool type --delay 50 abc
		xdotool key Return
		wait_for sent
		xdotool mousemove --window "$w" 100 150 click --repeat 5 --delay 100 5
		wait_for scrolled
		kill $pid
	)" );
	ASSERT_NE( -1, status ) << fOut << fErr;
	// The form sent with the typed text, the scroll's navigation, and no key for the game.
	EXPECT_EQ( ( std::vector< std::string >{ "urlRequest\tnext.html?q=abc\tform", "urlRequest\tscrolled.html\tother" } ),
		Lines( { "urlRequest\tnext.html?q=abc\tform", "urlRequest\tscrolled.html\tother", "key" } ) ) << fOut << fErr;
}

} // namespace

namespace
{

// A touch listener that keeps the frame loop for seconds (until the driver signs "moved"),
// while the pointer moves over the window many times: the window's events are taken in
// meanwhile (the ending watch looks for the window's close), and they reach the game in the
// frames after, in order, up to the pointer's release, which ends the game.
const char kSlowTouchGame[] = R"(
	local socket = require "socket"
	local frame = 0
	Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )
	local r = display.newRect( 100, 100, 200, 200 )
	r:addEventListener( "touch", function( e )
		print( "touch", e.phase, math.floor( e.x + 0.5 ), math.floor( e.y + 0.5 ), frame )
		if e.phase == "began" then
			sign( "slow" )
			local start, moved = socket.gettime(), false
			local path = system.pathForFile( "moved", system.DocumentsDirectory )
			while ( socket.gettime() - start < 2 or not moved ) and socket.gettime() - start < 20 do
				local wait = socket.gettime()
				while socket.gettime() - wait < 0.05 do end
				local f = io.open( path )
				if f then f:close() moved = true end
			end
		elseif e.phase == "ended" then
			os.exit( 0 )
		end
		return true
	end )
)";

TEST_F( WindowInput, InputThatArrivesWhileAListenerRunsReachesTheNextFrame )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	// 150 moves in one xdotool call while the button is held, then one to (60, 60).
	int status = Run( kSlowTouchGame, R"drive(
		xdotool mousemove --window "$w" 100 100 sleep 0.2 mousedown 1
		wait_for slow || exit 1
		moves=""
		i=0
		while [ $i -lt 150 ]; do moves="$moves mousemove --window $w $(( 20 + i )) $(( 30 + i % 7 ))"; i=$(( i + 1 )); done
		xdotool $moves
		xdotool mousemove --window "$w" 60 60
		sleep 0.3
		: >"$signs/moved"
		sleep 0.5
		xdotool mouseup 1
		end_or_stop
	)drive" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	EXPECT_EQ( std::string::npos, fErr.find( "Sanitizer" ) ) << fErr;
	std::vector< std::string > began = Lines( { "touch\tbegan\t" } );
	ASSERT_EQ( 1u, began.size() ) << fOut;
	int beganFrame = -1;
	ASSERT_EQ( 1, sscanf( began[0].c_str(), "touch\tbegan\t100\t100\t%d", &beganFrame ) ) << began[0];
	std::vector< std::string > moved = Lines( { "touch\tmoved\t" } );
	EXPECT_GE( moved.size(), 100u ) << fOut;
	for ( const std::string& line : moved )
	{
		int x = 0, y = 0, frame = -1;
		ASSERT_EQ( 3, sscanf( line.c_str(), "touch\tmoved\t%d\t%d\t%d", &x, &y, &frame ) ) << line;
		EXPECT_GT( frame, beganFrame ) << "delivered in the frame whose listener was running: " << line;
	}
	ASSERT_FALSE( moved.empty() );
	EXPECT_EQ( 0u, moved.back().rfind( "touch\tmoved\t60\t60\t", 0 ) ) << moved.back();
	EXPECT_EQ( 1u, Lines( { "touch\tended\t60\t60\t" } ).size() ) << fOut;
}

} // namespace
