// How lumora starts, through the program: with standard descriptors its caller closed, and
// what of lumora's own start-up the game's process shows.
#include "LeakCheck.h"
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

using namespace ProgramRunner;

namespace
{

class StartUp : public LumoraProgram
{
	protected:
		// Runs lumora through a shell command line: "$0" "$@" is lumora with the arguments.
		Result Shell( const std::string& line, const std::vector< std::string >& args, const std::string& tag )
		{
			std::vector< std::string > command = { "-c", line, LumoraPath() };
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
	for ( const Case& c : { Case{ "stdout", ">&-" }, Case{ "all three", "<&- >&- 2>&-" }, Case{ "stdin", "<&-" } } )
	{
		SCOPED_TRACE( c.name );
		std::string frame = Path( std::string( "frame-" ) + c.name + ".png" );
		Result r = Shell( std::string( "exec \"$0\" \"$@\" " ) + c.redirections, { "--headless", "--frames", "10", "--capture",
			"2:" + frame, game }, c.name );
		EXPECT_EQ( 4, r.status ) << r.err;
		struct stat st;
		EXPECT_EQ( 0, stat( frame.c_str(), &st ) ) << r.err;
		EXPECT_THAT( Names( Path( "cache/lumora/bundles" ) ), testing::IsEmpty() );
	}
}

} // namespace
