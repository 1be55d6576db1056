// A game run in a window under a virtual X display and driven from outside the process by
// xdotool: the fixture of the window tests.
#ifndef _WindowGame_H__
#define _WindowGame_H__

#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace ProgramRunner
{

// The lines of out that begin with one of prefixes, in order.
inline std::vector< std::string >
LinesStartingWith( const std::string& out, std::initializer_list< const char* > prefixes )
{
	std::vector< std::string > lines;
	std::istringstream in( out );
	std::string line;
	while ( std::getline( in, line ) )
	{
		for ( const char* prefix : prefixes )
		{
			if ( 0 == line.rfind( prefix, 0 ) ) { lines.push_back( line ); break; }
		}
	}
	return lines;
}

// What an X window shows (python3 over Xlib, no other tool). "window.py grab WINDOW FILE"
// saves it as a PNG once its content stays the same over two reads, so that a frame still
// being presented is not taken. "window.py shows WINDOW 'X Y RRGGBB' ..." waits until it
// shows those colours at those points (each channel within 48): status 0 once they all
// match, 1 after 30 s.
const char kWindowScript[] = R"(
import ctypes, struct, sys, time, zlib
x = ctypes.CDLL( "libX11.so.6" )
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ ctypes.c_char_p ]
x.XGetImage.argtypes = [ ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int ]
x.XGetImage.restype = ctypes.c_void_p
x.XGetPixel.argtypes = [ ctypes.c_void_p, ctypes.c_int, ctypes.c_int ]
x.XGetPixel.restype = ctypes.c_ulong
x.XSync.argtypes = [ ctypes.c_void_p, ctypes.c_int ]
class Attributes( ctypes.Structure ):
	_fields_ = [ ( "x", ctypes.c_int ), ( "y", ctypes.c_int ), ( "width", ctypes.c_int ), ( "height", ctypes.c_int ) ] + [ ( "rest", ctypes.c_char * 256 ) ]
x.XGetWindowAttributes.argtypes = [ ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER( Attributes ) ]
d = x.XOpenDisplay( None )
win = int( sys.argv[2] )
def read():
	a = Attributes()
	x.XGetWindowAttributes( d, win, ctypes.byref( a ) )
	x.XSync( d, 0 )
	image = x.XGetImage( d, win, 0, 0, a.width, a.height, 0xFFFFFFFF, 2 )
	rows = []
	for py in range( a.height ):
		row = bytearray( b"\0" )
		for px in range( a.width ):
			v = x.XGetPixel( image, px, py )
			row += bytes( ( ( v >> 16 ) & 255, ( v >> 8 ) & 255, v & 255 ) )
		rows.append( bytes( row ) )
	return a.width, a.height, b"".join( rows )
def grab( name ):
	last = None
	for i in range( 20 ):
		shot = read()
		if shot == last: break
		last = shot
		time.sleep( 0.2 )
	w, h, raw = last
	def chunk( kind, data ):
		return struct.pack( ">I", len( data ) ) + kind + data + struct.pack( ">I", zlib.crc32( kind + data ) & 0xFFFFFFFF )
	with open( name, "wb" ) as f:
		f.write( b"\x89PNG\r\n\x1a\n" + chunk( b"IHDR", struct.pack( ">IIBBBBB", w, h, 8, 2, 0, 0, 0 ) )
			+ chunk( b"IDAT", zlib.compress( raw ) ) + chunk( b"IEND", b"" ) )
def matches( px, py, colour ):
	image = x.XGetImage( d, win, px, py, 1, 1, 0xFFFFFFFF, 2 )
	if not image: return False
	v = x.XGetPixel( image, 0, 0 )
	return all( abs( ( ( v >> s ) & 255 ) - ( ( colour >> s ) & 255 ) ) <= 48 for s in ( 16, 8, 0 ) )
def shows( points ):
	wanted = []
	for point in points:
		px, py, colour = point.split()
		wanted.append( ( int( px ), int( py ), int( colour, 16 ) ) )
	end = time.time() + 30
	while time.time() < end:
		if all( matches( *w ) for w in wanted ): return 0
		time.sleep( 0.05 )
	return 1
if sys.argv[1] == "grab": grab( sys.argv[3] )
else: sys.exit( shows( sys.argv[3:] ) )
)";

class WindowGame : public LumoraProgram
{
	protected:
		// The game's first frame writes "ready" and the first pointer move it sees writes
		// "pointer" (then calls pointerSeen when the game defines it), both in its sandbox's
		// Documents folder, where a confined game may write; sign( name ) writes another.
		static std::string Game( const std::string& body )
		{
			return R"(
				local function sign( name )
					local f = assert( io.open( system.pathForFile( name, system.DocumentsDirectory ), "w" ) )
					f:write( name, "\n" )
					f:close()
				end
				local function ready()
					Runtime:removeEventListener( "enterFrame", ready )
					sign( "ready" )
				end
				Runtime:addEventListener( "enterFrame", ready )
				local pointerSeen
				local function firstMove( e )
					if e.type ~= "move" then return end
					Runtime:removeEventListener( "mouse", firstMove )
					sign( "pointer" )
					if pointerSeen then pointerSeen() end
				end
				Runtime:addEventListener( "mouse", firstMove )
			)" + body;
		}

		// Runs the game (200 x 200 content in a 200 x 200 window) under a virtual display;
		// once it is ready and has seen the pointer, the driver's lines run in a shell where
		// $pid is lumora's process, $w its window, $signs the folder of the signs, $out its
		// standard output, wait_for FILE [TEXT] waits for a sign (or a line of $out),
		// end_or_stop gives lumora 10 seconds to end and then stops it, and
		// grab NAME saves what the window shows as NAME.png in the test's folder (Path) once
		// it stays the same, and shows "X Y RRGGBB" ... waits until the window shows those
		// colours at those points (python3 is needed for both: NeedTools). The game's sandbox is
		// $1/data/lumora/game (Path( "data/lumora/game" )). Any process may connect to the
		// display (its DISPLAY is $DISPLAY). Answers lumora's exit status, or -1 when the
		// driver failed.
		int Run( const std::string& body, const std::string& driver, bool ownSession = false )
		{
			std::string game = MakeDir( "game" );
			WriteText( game + "/main.lua", Game( body ) );
			WriteText( game + "/config.lua", "application = { content = { width = 200, height = 200, fps = 30 } }\n" );
			WriteText( Path( "window.py" ), kWindowScript );
			WriteText( Path( "drive.sh" ), std::string( R"(
				dir="$1"
				signs="$1/data/lumora/game/Documents"
				out="$1/out"
				wait_for() {
					i=0
					while [ $i -lt 300 ] && kill -0 $pid 2>/dev/null; do
						if [ -z "$2" ] && [ -e "$signs/$1" ]; then return 0; fi
						if [ -n "$2" ] && grep -qF "$2" "$out"; then return 0; fi
						sleep 0.1
						i=$(( i + 1 ))
					done
					echo "gave up waiting for $1 $2" >&2
					return 1
				}
				grab() {
					python3 "$dir/window.py" grab "$w" "$dir/$1.png"
				}
				shows() {
					python3 "$dir/window.py" shows "$w" "$@" || { echo "the window never showed $*" >&2; return 1; }
				}
				end_or_stop() {
					i=0
					while kill -0 $pid 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$(( i + 1 )); done
					kill $pid 2>/dev/null
				}
				)" ) + ( ownSession ? "setsid " : "" ) + R"(env XDG_CACHE_HOME="$1/cache" XDG_DATA_HOME="$1/data" )"
				+ fGameEnvironment + R"( "$2" --size 200x200 )" + fOptions + R"( "$1/game" >"$out" 2>"$1/err" &
				pid=$!
				wait_for ready || exit 1
				w=$( xdotool search --sync --onlyvisible --pid $pid | head -n 1 )
				i=0
				while [ ! -e "$signs/pointer" ] && [ $i -lt 100 ] && kill -0 $pid 2>/dev/null; do
					xdotool mousemove --window "$w" $(( 150 + i % 2 )) 150
					sleep 0.1
					i=$(( i + 1 ))
				done
				)" + driver + R"(
				wait $pid
				echo $? >"$1/status"
			)" );
			std::string command = LeakCheck::ShellWords() + "env -u SDL_VIDEODRIVER timeout 90 "
				"'" + XvfbRun() + "' -a -s '-screen 0 " + fScreen + " -ac' sh '" + Path( "drive.sh" ) + "' '" + fDir + "' '" + LumoraPath() + "'";
			int status = system( command.c_str() );
			fOut = ReadText( Path( "out" ) );
			fErr = ReadText( Path( "err" ) );
			if ( ! WIFEXITED( status ) || 0 != WEXITSTATUS( status ) ) { return -1; }
			std::string code = ReadText( Path( "status" ) );
			return code.empty() ? -1 : std::stoi( code );
		}

		// The lines of the output that begin with one of prefixes, in order.
		std::vector< std::string > Lines( std::initializer_list< const char* > prefixes ) const
		{
			return LinesStartingWith( fOut, prefixes );
		}

		std::string fOut;
		std::string fErr;
		// Variables set for lumora alone ("NAME=value ...", shell words), before Run.
		std::string fGameEnvironment;
		// More options of lumora (shell words), before Run.
		std::string fOptions;
		// The virtual display's screen (WxHxDEPTH), before Run.
		std::string fScreen = "640x480x24";
};

} // namespace ProgramRunner

#endif // _WindowGame_H__
