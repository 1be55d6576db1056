// The in-app purchase plug-in through the lumora program on the simulated store: a game
// whose printed events (product lists, scripted purchase outcomes, restores) are compared
// with its expected log, the system version's part in the library's properties, and the
// simulator path where every function only warns.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;
using ProgramRunner::kExpected;
using ProgramRunner::kGames;
using testing::HasSubstr;

class AppleIAP : public ProgramRunner::LumoraProgram
{
	protected:
		Result RunStoreGame()
		{
			return Lumora( { "--headless", "--frames", "20", "--service-control", "--sandbox", Path( "sandbox" ), "--script",
				kGames + "iap/input.jsonl", kGames + "iap" } );
		}
};

TEST_F( AppleIAP, TheStoreGameDoesWhatItsLogSays )
{
	Result r = RunStoreGame();
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "iap.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

TEST_F( AppleIAP, OffersStorePagePurchasesReceiptsAndTheCodeSheet )
{
	// Subscription fields of product tables, a promotional discount recorded with its
	// payment, a store-page purchase handed to the game and one that proceeds by itself,
	// the receipt file, scripted refresh outcomes and the offer-code sheet's record.
	MakeDir( "sandbox/Documents" );
	WriteText( Path( "sandbox/Documents/offers" ), "" );
	Result r = Lumora( { "--headless", "--frames", "20", "--service-control", "--sandbox", Path( "sandbox" ), "--script",
		kGames + "iap/offers.jsonl", kGames + "iap" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "iapoffers.log" ), r.out );
	EXPECT_EQ( "lumora: script line 9: the catalogue has no product \"nothing\"\n"
		"lumora: script line 10: no receipt refresh is waiting\n", r.err );
}

TEST_F( AppleIAP, TheCodeSheetStandsOnTheRootViewControllerUntilTheStoreDismissesIt )
{
	// The test plug-in presents two views of its own, then dismisses them, and says how many
	// views were up and whether none was left: the sheet is one more until it is dismissed.
	MakeDir( "game/lumora-plugins" );
	ASSERT_EQ( 0, system( ( "cp '" + std::string( LUMORA_TEST_PLUGIN ) + "' '" + Path( "game/lumora-plugins/Lumora_plugin_sotest.so" ) + "'" ).c_str() ) );
	WriteText( Path( "game/main.lua" ), R"(
		local iap = require "plugin.apple.iap"
		local sotest = require "plugin.sotest"
		local function record( when )
			local _, _, _, top, count, none = sotest.context()
			print( when, top, count, none )
		end
		record( "before" )
		print( "sheet", iap.presentCodeRedemptionSheet() )
		record( "sheet up" )
		timer.performWithDelay( 100, function() record( "dismissed" ) end )
	)" );
	WriteText( Path( "input.jsonl" ), "{\"frame\":2,\"type\":\"service\",\"service\":\"store\",\"event\":\"dismissCodeRedemptionSheet\"}\n" );
	Result r = Lumora( { "--headless", "--frames", "6", "--sandbox", Path( "sandbox" ), "--script", Path( "input.jsonl" ), Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "before\tsotest.view\t2\ttrue\n"
		"lumora: store (simulated): the offer-code redemption sheet is presented\n"
		"sheet\ttrue\n"
		"sheet up\tsotest.view\t3\tfalse\n"
		"lumora: store (simulated): the offer-code redemption sheet is dismissed\n"
		"dismissed\tsotest.view\t2\ttrue\n", r.out );
	EXPECT_EQ( "", r.err );
}

// The store game under settings of the sandbox's services.json, and lines its output holds.
TEST_F( AppleIAP, TheStoreGameFollowsTheServiceSettings )
{
	struct Case { const char* name; const char* settings; std::vector< std::string > lines; };
	const Case cases[] = {
		// A failed product request gives an error event.
		{ "failed product request", "{ \"store\": { \"productRequest\": { \"outcome\": \"fail\" } } }",
			{ "frame 1\tproductList\tisError=true name=productList\n" } },
		// Before version 14 the queue is active and there is no code sheet.
		{ "system version 13", "{ \"osVersion\": \"13.0\" }",
			{ "frame 1\tproperties\tapple\ttrue\ttrue\ttrue\tnil\n", "\tcode sheet\tfalse\t" } },
	};
	MakeDir( "sandbox/Documents" );
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		WriteText( Path( "sandbox/Documents/services.json" ), c.settings );
		Result r = RunStoreGame();
		EXPECT_EQ( 0, r.status ) << r.err;
		for ( const std::string& line : c.lines ) { EXPECT_THAT( r.out, HasSubstr( line ) ); }
	}
}

TEST_F( AppleIAP, AnUnfinishedTransactionIsReportedAgainInTheNextRunAndAFinishedOneIsNot )
{
	const std::string kHeard = "storeTransaction\ta\tpurchased\t1000000000000001\n";
	struct Step { const char* file; std::string out; };
	const Step steps[] = {
		// Bought and left unfinished; then heard again at the next start.
		{ "buy", "lumora: store (simulated): payment 1000000000000001: 1 x a\n"
			"lumora: store (simulated): payment 1000000000000001: purchased\n" + kHeard },
		{ nullptr, kHeard },
		// Heard once more, now finished; then never again.
		{ "finish", kHeard + "finished\n" },
		{ nullptr, "" },
	};
	MakeDir( "sandbox/Documents" );
	for ( const Step& s : steps )
	{
		SCOPED_TRACE( s.out );
		remove( Path( "sandbox/Documents/buy" ).c_str() );
		if ( s.file ) { WriteText( Path( std::string( "sandbox/Documents/" ) + s.file ), "" ); }
		Result r = Lumora( { "--headless", "--frames", "10", "--sandbox", Path( "sandbox" ), kGames + "iapunfinished" } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( s.out, r.out );
		EXPECT_EQ( "", r.err );
	}
}

// A restore asked for in the same turn as init: the observer joins the queue before the
// restore's answer comes, so the listener hears how the restore ended.
TEST_F( AppleIAP, ARestoreAskedWithInitIsReportedToTheListener )
{
	const std::string game = MakeDir( "restore" );
	WriteText( game + "/main.lua",
		"local iap = require \"plugin.apple.iap\"\n"
		"iap.init( function( e )\n"
		"\tlocal t = e.transaction or {}\n"
		"\tprint( e.name, t.type, t.state, t.errorString )\n"
		"end )\n"
		"iap.restore()\n" );
	struct Case { const char* outcome; const char* heard; };
	const Case cases[] = {
		{ "succeed", "storeTransaction\trestore\trestoreCompleted\tnil\n" },
		{ "fail", "storeTransaction\trestore\tfailed\tThe restore failed (simulated store)\n" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.outcome );
		MakeDir( std::string( "sandbox-" ) + c.outcome + "/Documents" );
		WriteText( Path( std::string( "sandbox-" ) + c.outcome + "/Documents/services.json" ),
			std::string( "{ \"store\": { \"restore\": { \"outcome\": \"" ) + c.outcome + "\" } } }" );
		Result r = Lumora( { "--headless", "--frames", "5", "--sandbox", Path( std::string( "sandbox-" ) + c.outcome ), game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( "init\tnil\tnil\tnil\n" ) );
		EXPECT_THAT( r.out, HasSubstr( c.heard ) );
		EXPECT_EQ( "", r.err );
	}
}

TEST_F( AppleIAP, InTheSimulatorEveryFunctionOnlyWarns )
{
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), kGames + "iapsimulator" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "iapsimulator.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

} // namespace
