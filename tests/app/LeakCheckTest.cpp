// The leak check of the lumora runs that tests start (LeakCheck.h) reports a leak: a game's
// plug-in forgets memory on purpose in a headless run, in a window and before os.exit, and
// each run fails with LeakSanitizer's report of that memory. The sanitizer settings every
// run gets (intercept_tls_get_addr=0 among them) must never hide one.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using ::testing::HasSubstr;
using ProgramRunner::Result;
using ProgramRunner::WriteText;

class LeakReports : public ProgramRunner::LumoraProgram
{
};

TEST_F( LeakReports, ADeliberateLeakIsReported )
{
#if ! defined( __SANITIZE_ADDRESS__ )
	GTEST_SKIP() << "leaks are checked in sanitizer builds only";
#endif
	struct Case
	{
		const char* name;
		bool window;
		const char* main;
	};
	const Case cases[] = {
		{ "headless", false, "require( 'plugin.sotest' ).leakOnPurpose( 4321 )\nprint( 'leaked' )\n" },
		{ "window", true, "require( 'plugin.sotest' ).leakOnPurpose( 4321 )\nprint( 'leaked' )\n" },
		{ "os.exit", false, "require( 'plugin.sotest' ).leakOnPurpose( 4321 )\nprint( 'leaked' )\nos.exit( 0 )\n" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		if ( c.window )
		{
			NeedTools( { "xvfb-run" } );
			if ( HasFatalFailure() || IsSkipped() ) { return; }
		}
		std::string game = MakeDir( std::string( "game-" ) + c.name );
		MakeDir( std::string( "game-" ) + c.name + "/lumora-plugins" );
		WriteText( game + "/lumora-plugins/Lumora_plugin_sotest.so", ProgramRunner::ReadText( LUMORA_TEST_PLUGIN ) );
		WriteText( game + "/main.lua", c.main );
		Result r;
		if ( c.window )
		{
			r = Finish( Start( { "-u", "SDL_VIDEODRIVER", "timeout", "120", ProgramRunner::XvfbRun(), "-a", "-s", "-screen 0 640x480x24",
				ProgramRunner::LumoraPath(), "--frames", "3", game }, "window", "/usr/bin/env" ), "window" );
			EXPECT_THAT( r.err, ::testing::Not( HasSubstr( "running headless" ) ) );
		}
		else
		{
			r = Lumora( { "--headless", "--frames", "3", game } );
		}
		EXPECT_EQ( "leaked\n", r.out );
		EXPECT_NE( 0, r.status ) << r.err;
		EXPECT_THAT( r.err, HasSubstr( "ERROR: LeakSanitizer: detected memory leaks" ) );
		EXPECT_THAT( r.err, HasSubstr( "Direct leak of 4321 byte(s) in 1 object(s) allocated from:" ) );
		// Allocated from the plug-in (frames are not named: the confined game starts no symbolizer).
		EXPECT_THAT( r.err, HasSubstr( "/Lumora_plugin_sotest.so+" ) );
		EXPECT_THAT( r.err, ::testing::Not( HasSubstr( "LeakSanitizer has encountered a fatal error" ) ) );
	}
}

} // namespace
