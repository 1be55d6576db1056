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
		// standard output, and wait_for FILE [TEXT] waits for a sign (or a line of $out).
		// The game's sandbox is $1/data/lumora/game (Path( "data/lumora/game" )). Any
		// process may connect to the display (its DISPLAY is $DISPLAY). Answers lumora's
		// exit status, or -1 when the driver failed.
		int Run( const std::string& body, const std::string& driver, bool ownSession = false )
		{
			std::string game = MakeDir( "game" );
			WriteText( game + "/main.lua", Game( body ) );
			WriteText( game + "/config.lua", "application = { content = { width = 200, height = 200, fps = 30 } }\n" );
			WriteText( Path( "drive.sh" ), std::string( R"(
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
				)" ) + ( ownSession ? "setsid " : "" ) + R"(env XDG_CACHE_HOME="$1/cache" XDG_DATA_HOME="$1/data" )"
				+ fGameEnvironment + R"( "$2" --size 200x200 "$1/game" >"$out" 2>"$1/err" &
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
			std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" env -u SDL_VIDEODRIVER timeout 90 "
				"xvfb-run -a -s '-screen 0 640x480x24 -ac' sh '" + Path( "drive.sh" ) + "' '" + fDir + "' '" + LumoraPath() + "'";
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
};

} // namespace ProgramRunner

#endif // _WindowGame_H__
