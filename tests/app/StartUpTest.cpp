// How lumora starts, through the program: with standard descriptors its caller closed, what
// of lumora's own start-up the game's process shows, and a Ctrl-C pending as it starts.
#include "LeakCheck.h"
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ProgramRunner;

namespace
{

class StartUp : public LumoraProgram
{
	protected:
		// How a test starts lumora: the words before lumora's path on its command line.
		struct Mode
		{
			const char* name;
			std::vector< std::string > before;
		};

		// As started here (root on CI) and as an unprivileged user in a user namespace (lumora
		// then makes one of its own as well), where the kernel lets it make one.
		static std::vector< Mode > Modes()
		{
			std::vector< Mode > modes = { Mode{ "as started", {} } };
			if ( 0 == system( "unshare --user --map-root-user true >/dev/null 2>&1" ) )
			{
				modes.push_back( Mode{ "unprivileged", { "/usr/bin/unshare", "--user", "--map-user=1000", "--map-group=1000" } } );
			}
			else
			{
				std::cout << "[ SKIPPED  ] unprivileged: no user namespaces here\n";
			}
			return modes;
		}

		// Runs lumora as the mode starts it with the variables set, through a shell command
		// line that ends with the redirections.
		Result Run( const Mode& mode, const std::vector< std::string >& variables, const std::string& redirections,
			const std::vector< std::string >& args, const std::string& tag )
		{
			std::vector< std::string > command = { "-c", "exec /usr/bin/env \"$@\" " + redirections, "sh" };
			command.insert( command.end(), variables.begin(), variables.end() );
			command.insert( command.end(), mode.before.begin(), mode.before.end() );
			command.push_back( LumoraPath() );
			command.insert( command.end(), args.begin(), args.end() );
			return Finish( Start( command, tag, "/bin/sh" ), tag );
		}
};

// Descriptors 0 to 2 that the caller closed are open on /dev/null for the run: the game's
// output goes nowhere rather than into the launcher's channel. The game prints the bytes of
// the launcher's "finish" request (which would remove the private bundle mid-run), a frame is
// captured through the launcher afterwards, and at frame 3 the game ends with status 4 when
// its bundle's file is still there (5 when not).
TEST_F( StartUp, ClosedStandardDescriptorsReachNothingOfTheRun )
{
	std::string game = MakeDir( "closed" );
	WriteText( game + "/data.txt", "kept" );
	WriteText( game + "/main.lua", R"(
		print( "\3\0\0\0" .. string.rep( "\0", 20 ) )
		io.stdout:flush()
		local frames = 0
		Runtime:addEventListener( "enterFrame", function()
			frames = frames + 1
			if 3 == frames then
				local f = io.open( system.pathForFile( "data.txt", system.ResourceDirectory ) )
				os.exit( f and 4 or 5 )
			end
		end )
	)" );
	struct Case
	{
		const char* name;
		const char* redirections;
	};
	for ( const Mode& mode : Modes() )
	{
		for ( const Case& c : { Case{ "stdout", ">&-" }, Case{ "all three", "<&- >&- 2>&-" }, Case{ "stdin", "<&-" } } )
		{
			SCOPED_TRACE( std::string( mode.name ) + ", " + c.name );
			std::string tag = std::string( mode.name ) + "-" + c.name, frame = Path( "frame-" + tag + ".png" );
			Result r = Run( mode, {}, c.redirections, { "--headless", "--frames", "10", "--capture", "2:" + frame, game }, tag );
			EXPECT_EQ( 4, r.status ) << r.err;
			struct stat st;
			EXPECT_EQ( 0, stat( frame.c_str(), &st ) ) << r.err;
			EXPECT_THAT( Names( Path( "cache/lumora/bundles" ) ), testing::IsEmpty() );
		}
	}
}

// What the game's process shows of the environment lumora was started with (its
// /proc/self/environ, read from Lua) holds nothing of lumora's own: neither the mark of a
// restart nor the tunables lumora set for it, nor the session bus address that os.getenv
// hides; the caller's variables stay. A caller's own restart mark means nothing: it renames
// no process and removes none of the caller's tunables, also when lumora starts again.
TEST_F( StartUp, TheGamesEnvironmentHoldsNothingOfLumorasOwn )
{
	const std::string bus = "unix:path=" + Path( "user-bus" );
	std::string game = MakeDir( "environ" );
	WriteText( game + "/main.lua", R"(
		local f = assert( io.open( "/proc/self/environ", "rb" ) )
		local shown = {}
		for variable in f:read( "*a" ):gmatch( "[^%z]+" ) do
			local name, value = variable:match( "^([^=]*)=(.*)$" )
			if name then shown[name] = value end
		end
		f:close()
		local comm = io.open( "/proc/self/comm" )
		print( "mark", shown.LUMORA_STARTED_AGAIN, os.getenv( "LUMORA_STARTED_AGAIN" ) )
		print( "bus", shown.DBUS_SESSION_BUS_ADDRESS == ")" + bus + R"(" )
		print( "tunables", shown.GLIBC_TUNABLES, os.getenv( "GLIBC_TUNABLES" ) )
		print( "caller", shown.LUMORA_CALLER, os.getenv( "LUMORA_CALLER" ) )
		print( "name", comm:read( "*l" ) )
	)" );
	const std::string kept = "caller\tkept\tkept\nname\tlumora\n";
	struct Case
	{
		const char* name;
		std::vector< std::string > variables;
		std::string shown;
	};
	const std::string theirs = "glibc.malloc.hugetlb=1";
	for ( const Mode& mode : Modes() )
	{
		for ( const Case& c : {
			Case{ "started again", { "LD_LIBRARY_PATH=:/nonexistent" }, "mark\tnil\tnil\nbus\tfalse\ntunables\tnil\tnil\n" + kept },
			Case{ "a caller's mark", { "LUMORA_STARTED_AGAIN=100forged", "GLIBC_TUNABLES=" + theirs },
				"mark\tnil\tnil\nbus\tfalse\ntunables\t" + theirs + "\t" + theirs + "\n" + kept },
			Case{ "a caller's mark, started again", { "LUMORA_STARTED_AGAIN=177forged", "GLIBC_TUNABLES=" + theirs, "LD_LIBRARY_PATH=:/nonexistent" },
				"mark\tnil\tnil\nbus\tfalse\ntunables\t" + theirs + "\t" + theirs + "\n" + kept } } )
		{
			SCOPED_TRACE( std::string( mode.name ) + ", " + c.name );
			std::vector< std::string > variables = { "DBUS_SESSION_BUS_ADDRESS=" + bus, "LUMORA_CALLER=kept" };
			variables.insert( variables.end(), c.variables.begin(), c.variables.end() );
			std::string tag = std::string( mode.name ) + "-" + c.name;
			Result r = Run( mode, variables, "", { "--headless", "--frames", "2", "--sandbox", Path( "sandbox" ), game }, tag );
			EXPECT_EQ( 0, r.status ) << r.err;
			EXPECT_EQ( c.shown, r.out ) << r.err;
		}
	}
}

// A Ctrl-C that is pending as lumora starts (its caller blocked SIGINT, ignoring it, and the
// signal came) ends the run with 130 once lumora unblocks it, as lumora starts and as it
// starts itself again (a relative LD_LIBRARY_PATH entry has it do so): the restart does not
// lose it.
TEST_F( StartUp, APendingCtrlCEndsTheRun )
{
	std::string game = MakeDir( "pending" );
	WriteText( game + "/main.lua", "print( 'ran' )\n" );
	struct Case
	{
		const char* name;
		const char* libraryPath;
	};
	for ( const Case& c : { Case{ "as lumora starts", "/nonexistent" }, Case{ "as lumora starts again", ":/nonexistent" } } )
	{
		SCOPED_TRACE( c.name );
		const std::string tag = c.name, program = LumoraPath(), sandbox = Path( "sandbox" );
		const std::string out = Path( tag + ".out" ), err = Path( tag + ".err" ), cache = Path( "cache" ), data = Path( "data" );
		pid_t pid = fork();
		if ( 0 == pid )
		{
			int outFd = open( out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 );
			int errFd = open( err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 );
			if ( outFd < 0 || errFd < 0 ) { _exit( 126 ); }
			dup2( outFd, STDOUT_FILENO );
			dup2( errFd, STDERR_FILENO );
			setenv( "XDG_CACHE_HOME", cache.c_str(), 1 );
			setenv( "XDG_DATA_HOME", data.c_str(), 1 );
			setenv( "LD_LIBRARY_PATH", c.libraryPath, 1 );
			LeakCheck::Apply();
			alarm( 240 ); // a hung run ends the child, not the test
			signal( SIGINT, SIG_IGN );
			sigset_t interrupt;
			sigemptyset( &interrupt );
			sigaddset( &interrupt, SIGINT );
			sigprocmask( SIG_BLOCK, &interrupt, nullptr );
			raise( SIGINT );
			execl( program.c_str(), program.c_str(), "--headless", "--frames", "3", "--sandbox", sandbox.c_str(), game.c_str(), (char*)nullptr );
			_exit( 127 );
		}
		Result r = Finish( pid, tag );
		EXPECT_EQ( 128 + SIGINT, r.status ) << r.err;
		EXPECT_EQ( "", r.out ) << "the game never ran";
	}
}

} // namespace
