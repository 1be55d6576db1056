// Runs lumora on a game for a benchmark: its standard output goes to a file of the work
// folder, the run is ended after a time limit, and the output comes back as text. The
// work folder (game, sandbox, output) is removed afterwards.
#ifndef _LumoraRun_H__
#define _LumoraRun_H__

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace LumoraRun
{

// Lua defining threadClock(): the processor time in seconds of the thread that calls it
// (the game's main thread), so that what other threads do meanwhile (the services' writer)
// is left out of a measurement.
inline const char kThreadClockLua[] = R"LUA(
local function threadClock()
	local f = assert( io.open( "/proc/thread-self/schedstat", "r" ) )
	local ns = f:read( "*n" )
	f:close()
	return ns / 1e9
end
)LUA";

// lumora GAME ARGS... --sandbox WORK/sandbox, with WORK/game as GAME; status is waitpid's.
inline std::string
Run( const std::string& lumora, const std::string& work, const std::vector< std::string >& args, unsigned limitSeconds,
	int& status )
{
	const std::string out = work + "/out.txt";
	const std::string game = work + "/game";
	const std::string sandbox = work + "/sandbox";
	std::vector< const char* > argv = { lumora.c_str(), game.c_str() };
	for ( const std::string& a : args ) { argv.push_back( a.c_str() ); }
	argv.push_back( "--sandbox" );
	argv.push_back( sandbox.c_str() );
	argv.push_back( nullptr );
	pid_t pid = fork();
	if ( 0 == pid )
	{
		if ( ! freopen( out.c_str(), "w", stdout ) ) { _exit( 126 ); }
		alarm( limitSeconds );
		execv( lumora.c_str(), const_cast< char* const* >( argv.data() ) );
		_exit( 127 );
	}
	status = 0;
	waitpid( pid, &status, 0 );
	std::ifstream in( out );
	std::string text( ( std::istreambuf_iterator< char >( in ) ), std::istreambuf_iterator< char >() );
	const std::string command = "rm -rf '" + work + "'";
	if ( 0 != system( command.c_str() ) ) {}
	return text;
}

// The program a benchmark runs: its first argument, else the build's bin/lumora (under
// binaryDir). Empty, with the reason on standard error, when there is none.
inline std::string
Program( int argc, char** argv, const char* bench, const std::string& binaryDir )
{
	std::string lumora = argc > 1 ? argv[1] : binaryDir + "/bin/lumora";
	if ( 0 != access( lumora.c_str(), X_OK ) )
	{
		fprintf( stderr, "%s: no program at '%s'\n", bench, lumora.c_str() );
		return std::string();
	}
	return lumora;
}

} // namespace LumoraRun

#endif // _LumoraRun_H__
