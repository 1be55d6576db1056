// Alerts and resizing in a window, end to end: lumora runs a game in a window under a
// virtual X display, driven from outside the process by xdotool. Alerts are panels drawn in
// the game's own window that take the clicks and keys while they show; a runtime error
// suspends the game under one alert; native views follow a resized window.
#include "WindowGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ProgramRunner;

namespace
{

// The whole view is a rectangle that logs its touches and taps; the runtime logs mouse
// presses, keys and characters.
const char kLoggedInput[] = R"(
	local r = display.newRect( 100, 100, 200, 200 )
	r:setFillColor( 0.8, 0.2, 0.2 )
	r:addEventListener( "touch", function( e ) print( "touch", e.phase ) return true end )
	r:addEventListener( "tap", function( e ) print( "tap", e.numTaps ) return true end )
	Runtime:addEventListener( "mouse", function( e )
		if e.type == "down" or e.type == "up" then print( "mouse", e.type ) end
	end )
	Runtime:addEventListener( "key", function( e )
		print( "key", e.phase, e.keyName )
		if e.keyName == "escape" and e.phase == "up" then os.exit( 0 ) end
	end )
	Runtime:addEventListener( "character", function( e ) print( "character", e.character ) end )
)";

// Three alerts in turn, in the game's window: a click on the second button of the first (its
// long message fills the view, so its buttons lie along the box's bottom edge, 12 pixels
// above the view's), Escape on the second (its last button) and Return on the third (its
// first). While they show, clicks beside them and typed keys reach nobody, and neither do
// the keys going up that answered them; afterwards the game gets its input again.
TEST_F( WindowGame, AlertsAreAnsweredInTheWindowAndTakeTheInput )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	int status = Run( std::string( kLoggedInput ) + R"(
		local long = string.rep( "A long message that does not fit. ", 20 )
		local alerts = {
			{ "Save?", long, { "Yes", "No" } },
			{ "Pick", "One of three", { "A", "B", "C" } },
			{ "Done", "Return answers", { "OK", "Later" } },
		}
		local n = 0
		local function nextAlert()
			n = n + 1
			local a = alerts[n]
			if not a then
				print( "all answered" )
				sign( "answered" )
				return
			end
			native.showAlert( a[1], a[2], a[3], function( e ) print( "completion", e.index, e.action ) nextAlert() end )
		end
		pointerSeen = nextAlert
	)", R"(
		wait_for - '[alert] "Save?"' || exit 1
		xdotool mousemove --window "$w" 5 5 sleep 0.2 click 1 sleep 0.2
		xdotool key --delay 50 x
		xdotool mousemove --window "$w" 150 173 sleep 0.2 click 1
		wait_for - '[alert] "Pick"' || exit 1
		xdotool key --delay 50 Escape
		wait_for - '[alert] "Done"' || exit 1
		xdotool key --delay 50 Return
		wait_for answered || exit 1
		xdotool mousemove --window "$w" 100 100 sleep 0.2 click 1 sleep 0.3
		xdotool key --delay 50 Escape
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	std::vector< std::string > expected =
	{
		"[alert] \"Save?\"", "[alert] button 2 \"No\"", "completion\t2\tclicked",
		"[alert] \"Pick\": \"One of three\" buttons [\"A\", \"B\", \"C\"]", "[alert] button 3 \"C\"", "completion\t3\tclicked",
		"[alert] \"Done\": \"Return answers\" buttons [\"OK\", \"Later\"]", "[alert] button 1 \"OK\"", "completion\t1\tclicked",
		"all answered",
		"touch\tbegan", "mouse\tdown", "touch\tended", "tap\t1", "mouse\tup",
		"key\tdown\tescape", "key\tup\tescape",
	};
	std::vector< std::string > lines = Lines( { "[alert]", "completion", "all", "touch", "tap", "mouse", "key", "character" } );
	if ( ! lines.empty() && 0 == lines[0].rfind( expected[0], 0 ) ) { lines[0] = expected[0]; } // its long message
	EXPECT_EQ( expected, lines ) << fErr;
}

// An error in every frame, in a window: the game suspends under one alert (title, message,
// "OK"); the frames' errors stop, a click on the game reaches nobody, and OK ends the run
// (the title names an error), with status 1 for the unhandled error.
TEST_F( WindowGame, ARuntimeErrorSuspendsTheGameUnderOneAlert )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	int status = Run( std::string( kLoggedInput ) + R"(
		Runtime:addEventListener( "system", function( e ) print( "system", e.type ) end )
		local failing = false
		pointerSeen = function() failing = true end
		Runtime:addEventListener( "enterFrame", function()
			if failing then error( "the frame broke", 0 ) end
		end )
	)", R"(
		wait_for - '[alert] "Runtime error"' || exit 1
		xdotool mousemove --window "$w" 30 30 sleep 0.2 click 1 sleep 1
		xdotool key --delay 50 Return
	)" );
	EXPECT_EQ( 1, status ) << fOut << fErr;
	std::vector< std::string > expected =
	{
		"[alert] \"Runtime error\": \"the frame broke\" buttons [\"OK\"]",
		"system\tapplicationSuspend",
		"[alert] button 1 \"OK\"",
		"system\tapplicationExit",
	};
	EXPECT_EQ( expected, Lines( { "[alert]", "system\tapplicationSuspend", "system\tapplicationExit", "touch", "tap", "mouse" } ) )
		<< fOut << fErr;
}

// An input script's alert line presses the runtime-error alert's OK as a click would: the
// run ends with status 1. The game fails in its third frame, and signs "pointer" itself:
// under the alert it hears no pointer.
TEST_F( WindowGame, AScriptLinePressesTheRuntimeErrorAlert )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	WriteText( Path( "input.jsonl" ), "{\"frame\":30,\"type\":\"alert\",\"button\":1}\n" );
	fOptions = "--script '" + Path( "input.jsonl" ) + "'";
	int status = Run( R"(
		Runtime:addEventListener( "system", function( e ) print( "system", e.type ) end )
		local frames = 0
		Runtime:addEventListener( "enterFrame", function()
			frames = frames + 1
			if frames == 3 then
				sign( "pointer" )
				error( "the third frame broke", 0 )
			end
		end )
	)", R"(
		wait_for - '[alert] button 1' || kill $pid
	)" );
	EXPECT_EQ( 1, status ) << fOut << fErr;
	std::vector< std::string > expected =
	{
		"[alert] \"Runtime error\": \"the third frame broke\" buttons [\"OK\"]",
		"system\tapplicationSuspend",
		"[alert] button 1 \"OK\"",
		"system\tapplicationExit",
	};
	EXPECT_EQ( expected, Lines( { "[alert]", "system\tapplicationSuspend", "system\tapplicationExit" } ) ) << fOut << fErr;
	EXPECT_EQ( std::string::npos, fErr.find( "no alert is showing" ) ) << fErr;
}

// One modal view at a time: a photo pick asked for while an alert shows is refused (logged,
// its listener hears completed = false) and nothing covers the alert; once the alert is
// answered, a pick shows the library panel, which Escape cancels before the game hears it.
TEST_F( WindowGame, APickerIsRefusedWhileAnAlertShows )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	int status = Run( R"(
		-- A photo in the library, so that a pick has something to show.
		local dot = display.newRect( 2, 2, 4, 4 )
		display.save( dot, { filename = "dot.png", baseDir = system.TemporaryDirectory } )
		dot:removeSelf()
		media.save( "dot.png", system.TemporaryDirectory )
		Runtime:addEventListener( "key", function( e )
			print( "key", e.phase, e.keyName )
			if e.keyName == "escape" and e.phase == "up" then os.exit( 0 ) end
		end )
		local function pick( n )
			media.selectPhoto( { mediaSource = media.PhotoLibrary, listener = function( e )
				print( "picker", n, e.completed )
				if n == 2 then sign( "cancelled" ) end
			end } )
		end
		pointerSeen = function()
			native.showAlert( "Save?", "Sure", { "OK" }, function()
				pick( 2 )
				print( "asked 2" )
			end )
			pick( 1 )
		end
	)", R"(
		wait_for - 'picker	1' || exit 1
		xdotool key --delay 50 Return
		wait_for - 'asked 2' || exit 1
		xdotool key --delay 50 Escape
		wait_for cancelled || exit 1
		xdotool key --delay 50 Escape
	)" );
	EXPECT_EQ( 0, status ) << fOut << fErr;
	std::vector< std::string > expected =
	{
		"[alert] \"Save?\": \"Sure\" buttons [\"OK\"]",
		"picker\t1\tfalse",
		"[alert] button 1 \"OK\"",
		"asked 2",
		"picker\t2\tfalse",
		"key\tdown\tescape",
		"key\tup\tescape",
	};
	EXPECT_EQ( expected, Lines( { "[alert]", "picker", "asked", "key" } ) ) << fOut << fErr;
	const std::string refusal = "ERROR: There is already a native modal interface being displayed. The 'selectPhoto' popup will not be shown.";
	const size_t at = fOut.find( refusal );
	EXPECT_NE( std::string::npos, at ) << fOut;
	EXPECT_EQ( std::string::npos, fOut.find( refusal, at + 1 ) ) << "refused once\n" << fOut;
}

// A game showing an alert in a window, ended with Ctrl-C (SIGINT): nothing it started is
// left running in its session.
TEST_F( WindowGame, AnAlertLeavesNoProcessBehindCtrlC )
{
	NeedTools( { "xvfb-run", "xdotool", "setsid", "ps" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	int status = Run( R"(
		pointerSeen = function() native.showAlert( "Quit?", "Really", { "Quit", "Stay" } ) end
	)", R"(
		wait_for - '[alert] "Quit?"' || exit 1
		sleep 0.5
		kill -INT $pid
		wait $pid
		sleep 0.5
		ps -o pid=,args= -s $pid >"$1/left"
		true
	)", true );
	EXPECT_NE( -1, status ) << fOut << fErr;
	EXPECT_EQ( "", ReadText( Path( "left" ) ) ) << fOut << fErr;
}

// A text field at 50..150 x 80..120 of the 200 x 200 content; the window grows to
// 400 x 400: a click where the field was reaches the game, one where it is now drawn gives
// the field the keyboard.
TEST_F( WindowGame, NativeViewsFollowAResizedWindow )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	int status = Run( R"(
		local r = display.newRect( 100, 100, 200, 200 )
		r:addEventListener( "touch", function( e )
			if e.phase == "began" then print( "touch", math.floor( e.x + 0.5 ), math.floor( e.y + 0.5 ) ) end
			return true
		end )
		local field = native.newTextField( 100, 100, 100, 40 )
		field:addEventListener( "userInput", function( e )
			print( "userInput", e.phase )
			if e.phase == "began" then os.exit( 0 ) end
		end )
		Runtime:addEventListener( "resize", function() sign( "resized" ) end )
	)", R"(
		xdotool windowsize "$w" 400 400
		wait_for resized || exit 1
		sleep 0.3
		xdotool mousemove --window "$w" 60 90 sleep 0.2 click 1 sleep 0.3
		xdotool mousemove --window "$w" 200 200 sleep 0.2 click 1
	)" );
	EXPECT_EQ( 0, status ) << fOut << fErr;
	EXPECT_EQ( ( std::vector< std::string >{ "touch\t30\t45", "userInput\tbegan" } ), Lines( { "touch", "userInput" } ) )
		<< fOut << fErr;
}

// A window covered by another one and uncovered again is drawn again, though its scene did
// not change: its pixel is the scene's blue, not what covered it (read with Xlib).
TEST_F( WindowGame, AnUncoveredWindowIsDrawnAgain )
{
	NeedTools( { "xvfb-run", "xdotool", "python3" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	WriteText( Path( "cover.py" ), R"(
import ctypes, sys, time
x = ctypes.CDLL( "libX11.so.6" )
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ ctypes.c_char_p ]
x.XDefaultRootWindow.argtypes = [ ctypes.c_void_p ]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ ctypes.c_void_p, ctypes.c_ulong ] + [ ctypes.c_int ] * 2 + [ ctypes.c_uint ] * 3 + [ ctypes.c_ulong ] * 2
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XGetImage.argtypes = [ ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int ]
x.XGetImage.restype = ctypes.c_void_p
x.XGetPixel.argtypes = [ ctypes.c_void_p, ctypes.c_int, ctypes.c_int ]
x.XGetPixel.restype = ctypes.c_ulong
for f in ( "XMapRaised", "XUnmapWindow" ):
	getattr( x, f ).argtypes = [ ctypes.c_void_p, ctypes.c_ulong ]
x.XSync.argtypes = [ ctypes.c_void_p, ctypes.c_int ]
x.XTranslateCoordinates.argtypes = [ ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
	ctypes.POINTER( ctypes.c_int ), ctypes.POINTER( ctypes.c_int ), ctypes.POINTER( ctypes.c_ulong ) ]
d = x.XOpenDisplay( None )
root = x.XDefaultRootWindow( d )
win = int( sys.argv[1] )
def pixel():
	x.XSync( d, 0 )
	image = x.XGetImage( d, win, 100, 100, 1, 1, 0xFFFFFFFF, 2 )
	return "%06x" % ( x.XGetPixel( image, 0, 0 ) & 0xFFFFFF ) if image else "none"
def wait_for( colour ):
	for i in range( 100 ):
		if pixel() == colour: return
		time.sleep( 0.1 )
wait_for( "0000ff" )
rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
x.XTranslateCoordinates( d, win, root, 0, 0, ctypes.byref( rx ), ctypes.byref( ry ), ctypes.byref( child ) )
cover = x.XCreateSimpleWindow( d, root, rx.value, ry.value, 300, 300, 0, 0, 0xFFFFFF )
x.XMapRaised( d, cover )
x.XSync( d, 0 )
time.sleep( 0.5 )
x.XUnmapWindow( d, cover )
wait_for( "0000ff" )
print( pixel() )
)" );
	int status = Run( R"(
		display.setDefault( "background", 0, 0, 1 )
		Runtime:addEventListener( "key", function( e ) if e.keyName == "escape" then os.exit( 0 ) end end )
	)", R"(
		python3 "$1/cover.py" "$w" >"$1/pixel"
		xdotool key Escape
	)" );
	EXPECT_EQ( 0, status ) << fOut << fErr;
	EXPECT_EQ( "0000ff\n", ReadText( Path( "pixel" ) ) );
}

// Every view a service presents in a window closes as documented and gives the input back
// to the game: the game-centre sign-in (twice: Escape, then a click inside its box), its
// leaderboards (a click outside the box), achievements (Escape) and matchmaker (a click
// inside), and the store's offer-code sheet (Escape), each drawn as a box over the game
// until closed; a full-screen ad once its time is up. After each, a key and a click reach the game, and the click presents the next view.
TEST_F( WindowGame, EveryPresentedViewClosesAndGivesTheInputBack )
{
	NeedTools( { "xvfb-run", "xdotool", "python3" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	WriteText( MakeDir( "game" ) + "/services.json", R"({ "gameCenter": { "authentication": "signIn" },
		"ads": { "initDelay": 0, "defaults": { "loadDelay": 0, "duration": 0.5 } } })" );
	int status = Run( R"(
		local back = display.newRect( 100, 100, 200, 200 )
		back:setFillColor( 0.8, 0.2, 0.2 )
		local gameNetwork = {}
		package.loaded.gameNetwork = gameNetwork
		require( "LumoraProvider.gameNetwork.gamecenter" )
		local applovin = require( "plugin.applovinMax" )
		local iap = require( "plugin.apple.iap" )
		applovin.init( function( e )
			if e.phase == "init" then applovin.load( "interstitial", { iOSUnitId = "unit" } ) end
			if e.phase == "displayed" or e.phase == "hidden" then print( "ad", e.phase ) end
		end, { sdkKey = "key" } )
		local function heard( e ) print( "heard", e.type, e.errorCode ) end
		local steps = {
			function() gameNetwork.init( "gamecenter", heard ) end,
			function() gameNetwork.init( "gamecenter" ) end,
			function() gameNetwork.show( "leaderboards", { listener = heard } ) end,
			function() gameNetwork.show( "achievements", heard ) end,
			function() gameNetwork.show( "matches", { listener = heard } ) end,
			function() print( "sheet", iap.presentCodeRedemptionSheet() ) end,
			function() applovin.show( "interstitial" ) end,
		}
		local step = 0
		local function nextStep()
			step = step + 1
			print( "step", step )
			if steps[step] then steps[step]() else native.requestExit() end
		end
		back:addEventListener( "touch", function( e )
			if e.phase == "began" then
				print( "touch" )
				nextStep()
			end
			return true
		end )
		Runtime:addEventListener( "key", function( e ) if e.phase == "down" then print( "key", e.keyName ) end end )
		pointerSeen = nextStep
	)", R"(
		for close in key "click 30 75" "click 100 180" key "click 30 75" key; do
			# The box (33333f) over the game's red (cc3333), then gone.
			shows "30 75 33333f" || exit 1
			if [ "$close" = key ]; then xdotool key Escape; else xdotool mousemove --window "$w" ${close#click } click 1; fi
			shows "30 75 cc3333" || exit 1
			xdotool key a mousemove --window "$w" 100 180 click 1
		done
		wait_for - "ad	hidden" || exit 1
		xdotool key a mousemove --window "$w" 100 180 click 1
		end_or_stop
	)" );
	ASSERT_EQ( 0, status ) << fOut << fErr;
	const std::vector< std::string > expected =
	{
		// The sign-in view closed by the player cancels the sign-in (error 2).
		"step\t1", "heard\tshowSignIn\tnil", "heard\tinit\t2", "key\ta", "touch",
		"step\t2", "heard\tshowSignIn\tnil", "heard\tinit\t2", "key\ta", "touch",
		"step\t3", "heard\tleaderboards\tnil", "key\ta", "touch",
		"step\t4", "heard\tachievements\tnil", "key\ta", "touch",
		// A cancelled matchmaker's listener hears nothing.
		"step\t5", "key\ta", "touch",
		"step\t6", "sheet\ttrue", "key\ta", "touch",
		"step\t7", "ad\tdisplayed", "ad\thidden", "key\ta", "touch",
		"step\t8",
	};
	EXPECT_EQ( expected, Lines( { "step", "heard", "sheet", "key", "touch", "ad" } ) ) << fOut << fErr;
}

} // namespace
