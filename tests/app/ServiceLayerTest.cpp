// The simulated services end to end: the plug-in context a shared-object plug-in gets, the
// test-only control module, services.json warnings and script lines naming services.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

TEST_F( LumoraProgram, ASharedObjectPluginGetsTheRuntimeContextWithTheMainState )
{
	MakeDir( "game/lumora-plugins" );
	WriteText( Path( "game/lumora-plugins/Lumora_plugin_sotest.so" ), ReadText( LUMORA_TEST_PLUGIN ) );
	WriteText( Path( "game/config.lua" ), "application = { content = { width = 160, height = 240, scale = 'letterbox' } }" );
	WriteText( Path( "game/main.lua" ), R"(
		local sotest = require( "plugin.sotest" )
		print( "main", sotest.context() )
		local co = coroutine.create( function() print( "coroutine", sotest.context() ) end )
		assert( coroutine.resume( co ) )
	)" );
	Result r = Lumora( { "--headless", "--frames", "2", "--size", "320x480", Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	// The context's L is the main state from both; the presented record knows what is up;
	// content points are doubled on a surface twice the content's size.
	EXPECT_THAT( r.out, HasSubstr( "main\ttrue\ttrue\ttrue\tsotest.view\t2\ttrue\t20\t40\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "coroutine\ttrue\ttrue\tfalse\tsotest.view\t2\ttrue\t20\t40\n" ) );
}

TEST_F( LumoraProgram, TheServiceControlModuleExistsOnlyWithItsOption )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		local ok, services = pcall( require, "lumora.services" )
		print( "control", ok, type( services ) == "string" and services:match( "module 'lumora.services' not found" ) or type( services ) )
		if ok then
			print( "unknown", services.state( "nothing" ), services.reset( "nothing" ) )
			services.post( "nothing", "approve" )
			print( "posted" )
		end
	)" );
	Result r = Lumora( { "--headless", "--frames", "2", Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "control\tfalse\tmodule 'lumora.services' not found\n", r.out );

	r = Lumora( { "--headless", "--frames", "2", "--service-control", Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "control\ttrue\ttable\nunknown\tnil\tfalse\nposted\n", r.out );
	EXPECT_THAT( r.err, HasSubstr( "lumora: lumora.services.post: no simulated service \"nothing\"\n" ) );
}

TEST_F( LumoraProgram, AMalformedServicesFileAndAnUnknownServiceAreReportedAndTheRunGoesOn )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), "print( 'main' )" );
	WriteText( Path( "game/services.json" ), "{ \"store\": { \"available\": false }, }" );
	MakeDir( "sandbox/Documents" );
	WriteText( Path( "sandbox/Documents/services.json" ), "{ \"osVersion\": 13 }" );
	WriteText( Path( "script.jsonl" ), "{\"frame\":2,\"type\":\"service\",\"service\":\"nothing\",\"event\":\"approve\"}\n" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), "--script", Path( "script.jsonl" ), Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "main\n", r.out );
	EXPECT_THAT( r.err, HasSubstr( "lumora: warning: the game's services.json: not valid JSON (line 1); its service settings are not used\n" ) );
	EXPECT_THAT( r.err, HasSubstr( "lumora: warning: " + Path( "sandbox/Documents/services.json" ) +
		": \"osVersion\" must be a version such as \"17.0\"; its service settings are not used\n" ) );
	EXPECT_THAT( r.err, HasSubstr( "lumora: script line 1: no simulated service \"nothing\"\n" ) );

	// A service line without its service does not parse: the run does not start.
	WriteText( Path( "script.jsonl" ), "{\"frame\":2,\"type\":\"service\",\"event\":\"approve\"}\n" );
	r = Lumora( { "--headless", "--frames", "3", "--script", Path( "script.jsonl" ), Path( "game" ) } );
	EXPECT_EQ( 2, r.status );
	EXPECT_THAT( r.err, HasSubstr( "line 1: missing \"service\"" ) );
}

} // namespace
