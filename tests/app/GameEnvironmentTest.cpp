// What the game reads of its environment (os.getenv, /proc/self/environ) names neither the
// user nor the user's runtime folder, and its caches folder once, headless and in a window.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace GameEnvironmentTest
{

// Prints what os.getenv answers for each variable and whether /proc/self/environ holds it,
// then whether the caches folder os.getenv names is a folder, and the sandbox's path.
const char kEnvironmentGame[] = R"(
	local lfs = require "lfs"
	local f = io.open( "/proc/self/environ", "rb" )
	local environ = "\0" .. ( f and f:read( "*a" ) or "" )
	if f then f:close() end
	print( "environ read", #environ > 1 )
	print( "marked", environ:find( "lumora-test-login", 1, true ) ~= nil )
	for _, name in ipairs{ "USER", "LOGNAME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME" } do
		print( "getenv", name, os.getenv( name ) or "-" )
		print( "environ", name, environ:find( "\0" .. name .. "=", 1, true ) ~= nil )
	end
	print( "caches folder", lfs.attributes( os.getenv( "XDG_CACHE_HOME" ) or "", "mode" ) )
	print( "sandbox", system.pathForFile( "", system.DocumentsDirectory ):match( "^(.*)/Documents/?$" ) )
)";

class GameEnvironment : public LumoraProgram
{
	protected:
		// Checks what the game printed.
		void Check( const Result& r ) const
		{
			EXPECT_EQ( 0, r.status ) << r.err;
			const size_t at = r.out.find( "sandbox\t" );
			ASSERT_NE( std::string::npos, at ) << r.out << r.err;
			const std::string sandbox = r.out.substr( at + 8, r.out.find( '\n', at ) - at - 8 );
			EXPECT_EQ( "environ read\ttrue\nmarked\tfalse\n"
				"getenv\tUSER\t-\nenviron\tUSER\tfalse\n"
				"getenv\tLOGNAME\t-\nenviron\tLOGNAME\tfalse\n"
				"getenv\tXDG_RUNTIME_DIR\t-\nenviron\tXDG_RUNTIME_DIR\tfalse\n"
				"getenv\tXDG_CACHE_HOME\t" + sandbox + "/Library/Caches\nenviron\tXDG_CACHE_HOME\tfalse\n"
				"caches folder\tdirectory\n"
				"sandbox\t" + sandbox + "\n", r.out ) << r.err;
			EXPECT_THAT( r.err, Not( HasSubstr( "ERROR" ) ) );
		}
};

// The user's login name and runtime folder, given to lumora as a desktop session gives them.
std::vector< std::string >
SessionVariables( const std::string& runtime )
{
	return { "USER=lumora-test-login", "LOGNAME=lumora-test-login", "XDG_RUNTIME_DIR=" + runtime };
}

TEST_F( GameEnvironment, HeadlessTheGameReadsNoUserNameNorRuntimeFolderAndItsCachesFolderOnce )
{
	const std::string game = MakeDir( "game" );
	WriteText( game + "/main.lua", kEnvironmentGame );
	std::vector< std::string > args = SessionVariables( MakeDir( "run" ) );
	for ( const std::string& word : { LumoraPath(), std::string( "--headless" ), std::string( "--frames" ), std::string( "2" ),
		std::string( "--sandbox" ), Path( "sandbox" ), game } )
	{
		args.push_back( word );
	}
	Check( Finish( Start( args, "run", "/usr/bin/env" ) ) );
}

TEST_F( GameEnvironment, InAWindowTheGameReadsNoUserNameNorRuntimeFolderAndItsCachesFolderOnce )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	const std::string game = MakeDir( "game" );
	WriteText( game + "/main.lua", kEnvironmentGame );
	std::vector< std::string > args = { "-u", "SDL_VIDEODRIVER" };
	for ( const std::string& word : SessionVariables( MakeDir( "run" ) ) ) { args.push_back( word ); }
	for ( const std::string& word : { std::string( "timeout" ), std::string( "120" ), XvfbRun(), std::string( "-a" ), LumoraPath(),
		std::string( "--frames" ), std::string( "3" ), std::string( "--sandbox" ), Path( "sandbox" ), game } )
	{
		args.push_back( word );
	}
	Check( Finish( Start( args, "window", "/usr/bin/env" ), "window" ) );
}

} // namespace GameEnvironmentTest
