// The store library end to end over the simulated purchase service: games run headless
// with a services.json and a script, and what they print is compared with what the
// library promises.
#include "ProgramRunner.h"

#include "Platform/Rtt_PlatformStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

const char kCatalogue[] = R"({
	"now": "2026-01-01 12:00:00 +0000",
	"store": { "products": [
		{ "identifier": "a", "title": "Coins", "price": 0.99, "type": "consumable" },
		{ "identifier": "b", "title": "Castle", "price": 1.99, "type": "nonConsumable" } ] }
})";

class Store : public LumoraProgram
{
	protected:
		// A game of main.lua (and services.json when given) in the folder name.
		std::string Game( const std::string& name, const std::string& main, const std::string& settings = std::string() )
		{
			MakeDir( name );
			WriteText( Path( name + "/main.lua" ), main );
			if ( ! settings.empty() ) { WriteText( Path( name + "/services.json" ), settings ); }
			return Path( name );
		}
};

TEST_F( Store, TheStoreGameDoesWhatItsLogSays )
{
	// Selecting the store, product lists in ICU's currency formats, purchases decided by
	// the script (quantities, never-loaded identifiers, error codes, cancel, defer), the
	// recorded payments, finishing and restoring; twice, with the same output.
	const std::string game = kGames + "store";
	const std::string expected = ReadText( kExpected + "store.log" );
	for ( const char* sandbox : { "first", "second" } )
	{
		Result r = Lumora( { "--headless", "--frames", "18", "--service-control", "--sandbox", Path( sandbox ), "--script",
			game + "/input.jsonl", game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( expected, r.out );
		EXPECT_THAT( r.err, HasSubstr( "lumora: script line 11: no payment of \"nothing\" is waiting\n" ) );
	}
}

TEST_F( Store, WithoutAStoreTheLibraryOnlyWarns )
{
	std::string game = Game( "none", R"(
		local store = require "store"
		print( "target", store.target, next( store.availableStores ), system.getInfo( "targetAppStore" ) )
		store.init( function() end )
		print( "isActive", store.isActive, store.canMakePurchases )
		store.purchase( { "a" } )
		store.restore()
	)", R"({ "store": { "available": false } })" );
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "target\tnone\tnil\tnone\n"
		"isActive\tfalse\tfalse\n"
		"lumora: WARNING: main.lua:6: the store API is not supported on this platform\n"
		"lumora: WARNING: main.lua:7: the store API is not supported on this platform\n", r.out );
}

TEST_F( Store, ConfiguredFailuresAndRefusals )
{
	// The Documents folder's services.json overrides the bundle's key by key: the catalogue
	// stays, the request fails and payments are not allowed.
	std::string game = Game( "failing", R"(
		local store = require "store"
		store.init( function( e ) print( e.name, e.transaction.state, e.transaction.errorType, e.transaction.errorString ) end )
		print( "canMakePurchases", store.canMakePurchases )
		store.loadProducts( { "a", "zz" }, function( e )
			print( e.name, #e.products, #e.invalidProducts, e.isError )
		end )
		store.purchase( "a" )
	)", kCatalogue );
	MakeDir( "sandbox/Documents" );
	WriteText( Path( "sandbox/Documents/services.json" ),
		R"({ "store": { "canMakePayments": false, "productRequest": { "outcome": "fail" } } })" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "canMakePurchases\tfalse\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "productList\t0\t0\ttrue\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "storeTransaction\tfailed\tpaymentNotAllowed\tPayments are not allowed (simulated store)\n" ) );

	// A store section that does not hold is named, with the problem, and ignored.
	WriteText( Path( "sandbox/Documents/services.json" ), R"({ "store": { "payment": { "outcome": "maybe" } } })" );
	r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.err, HasSubstr( "services.json: \"store\": \"payment.outcome\" must be \"approve\", \"fail\", \"cancel\", "
		"\"defer\" or \"wait\"; its service settings are not used\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "productList\t1\t1\tnil\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "storeTransaction\tpurchased\tnone\tnil\n" ) );
}

TEST_F( Store, UnfinishedTransactionsComeBackInTheNextRunAndFinishedOnesDoNot )
{
	// Each run buys "b" when asked, reports what it hears, and finishes only when told to.
	std::string game = Game( "persist", R"(
		local store = require "store"
		local finish = io.open( system.pathForFile( "finish", system.DocumentsDirectory ) )
		store.init( function( e )
			local t = e.transaction
			print( "heard", t.productIdentifier, t.state, t.identifier )
			if finish then store.finishTransaction( t ) print( "finished", t.identifier ) end
		end )
		if not io.open( system.pathForFile( "bought", system.DocumentsDirectory ) ) then
			io.open( system.pathForFile( "bought", system.DocumentsDirectory ), "w" ):close()
			store.purchase( { "b" } )
		end
	)", kCatalogue );
	std::vector< std::string > run = { "--headless", "--frames", "4", "--sandbox", Path( "sandbox" ), game };

	// The first run is killed after the purchase was reported.
	std::vector< std::string > killed = run;
	killed[2] = "100000";
	pid_t pid = Start( killed, "killed" );
	std::string out;
	for ( int i = 0; i < 600 && out.find( "heard\tb\tpurchased" ) == std::string::npos; i++ )
	{
		usleep( 50000 );
		out = ReadText( Path( "killed.out" ) );
	}
	// What a frame told the game is on disk once the next frame runs.
	const std::string state = Path( "sandbox/Library/Services/store/state.json" );
	for ( int i = 0; i < 600 && ReadText( state ).find( "\"purchased\"" ) == std::string::npos; i++ ) { usleep( 50000 ); }
	kill( pid, SIGKILL );
	Result r = Finish( pid, "killed" );
	ASSERT_THAT( r.out, HasSubstr( "heard\tb\tpurchased\t1000000000000001\n" ) );

	r = Lumora( run );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "heard\tb\tpurchased\t1000000000000001\n", r.out ) << "reported again after init";

	WriteText( Path( "sandbox/Documents/finish" ), "" );
	r = Lumora( run );
	EXPECT_EQ( "heard\tb\tpurchased\t1000000000000001\nfinished\t1000000000000001\n", r.out );
	r = Lumora( run );
	EXPECT_EQ( "", r.out ) << "a finished transaction is not reported again";
	EXPECT_EQ( 0, r.status ) << r.err;
}

TEST_F( Store, ADamagedTransactionFileNeverEndsTheRun )
{
	// Transactions whose fields have the wrong types (a hand-edited or damaged state file)
	// are read with defaults: the game starts and hears them, nothing aborts.
	std::string game = Game( "damaged", R"(
		local store = require "store"
		store.init( function( e ) print( "heard", e.transaction.state, e.transaction.identifier ) end )
		print( "started" )
	)", kCatalogue );
	MakeDir( "dsandbox" );
	MakeDir( "dsandbox/Library" );
	MakeDir( "dsandbox/Library/Services" );
	MakeDir( "dsandbox/Library/Services/store" );
	WriteText( Path( "dsandbox/Library/Services/store/state.json" ),
		R"({"transactions":[{"identifier":{},"state":"zz","quantity":-1e30,"finished":"no","errorCode":"x"},)"
		R"({"identifier":"t2","productIdentifier":5,"state":"purchased","quantity":1e300}]})" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "dsandbox" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, ::testing::StartsWith( "started\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "heard\tpurchased\tt2\n" ) ) << "the readable transaction still comes back";
}

// A saved state whose entries have another type reads those entries as their defaults, with
// one warning naming the file; the game hears what remains and buys on.
TEST_F( Store, SavedEntriesOfTheWrongTypeReadAsDefaults )
{
	std::string game = Game( "typed", R"(
		local store = require "store"
		store.init( function( e ) print( "heard", e.transaction.productIdentifier, e.transaction.state, e.transaction.identifier ) end )
		store.purchase( "a" )
	)", kCatalogue );
	const std::string t1 = R"({"identifier":"t1","productIdentifier":"b","state":"purchased","quantity":1})";
	const std::string heardT1 = "heard\tb\tpurchased\tt1\n";
	const std::string bought = "heard\ta\tpurchased\t1000000000000005\n";
	struct Case { std::string state; std::string expected; };
	const Case cases[] = {
		{ R"("transactions":5,"nextTransaction":5)", bought },
		{ R"("transactions":[1,"x",)" + t1 + R"(],"nextTransaction":5)", heardT1 + bought },
		// Read as still purchasing, which the queue then completes.
		{ R"("transactions":[{"identifier":"t1","productIdentifier":"b","state":7}],"nextTransaction":5)", heardT1 + bought },
		{ R"("transactions":[{"identifier":"t1","productIdentifier":"b","state":"purchased","finished":"yes","quantity":"2"}],)"
			R"("nextTransaction":5)", heardT1 + bought },
		{ R"("transactions":[)" + t1 + R"(],"nextTransaction":"5")", heardT1 + "heard\ta\tpurchased\t1000000000000001\n" },
	};
	MakeDir( "tsandbox/Library/Services/store" );
	const std::string state = Path( "tsandbox/Library/Services/store/state.json" );
	std::vector< std::string > run = { "--headless", "--frames", "4", "--sandbox", Path( "tsandbox" ), game };
	WriteText( state, R"({"transactions":[)" + t1 + R"(],"nextTransaction":5})" );
	// What the game heard, without the simulation's log lines.
	auto heard = []( const std::string& out )
	{
		std::string lines;
		for ( size_t at = out.find( "heard\t" ); at != std::string::npos; at = out.find( "heard\t", at + 1 ) )
		{
			lines += out.substr( at, out.find( '\n', at ) + 1 - at );
		}
		return lines;
	};
	Result good = Lumora( run );
	EXPECT_EQ( heardT1 + bought, heard( good.out ) ) << good.err;
	EXPECT_EQ( "", good.err );
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.state );
		WriteText( state, "{" + c.state + "}" );
		Result r = Lumora( run );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( c.expected, heard( r.out ) ) << r.err;
		EXPECT_EQ( "lumora: warning: " + state + ": entries of the wrong type are left out\n", r.err );
	}
}

TEST_F( Store, TheControlModulePostsLinesAndResetsTheState )
{
	std::string game = Game( "posting", R"(
		local store = require "store"
		local services = require "lumora.services"
		store.init( function( e ) print( "heard", e.transaction.productIdentifier, e.transaction.state ) end )
		store.purchase( { "a", "b" } )
		services.post( "store", { event = "approve", productIdentifier = "b" } )
		print( "posted" )
		local frame = 1
		Runtime:addEventListener( "enterFrame", function()
			frame = frame + 1
			if frame == 3 then
				print( "transactions", #services.state( "store" ).transactions )
				print( "reset", services.reset( "store" ), #( services.state( "store" ).transactions or {} ) )
			end
		end )
	)", std::string( kCatalogue ).replace( std::string( kCatalogue ).find( "\"products\"" ), 0, "\"payment\": { \"outcome\": \"wait\" }, " ) );
	Result r = Lumora( { "--headless", "--frames", "4", "--service-control", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	// The post is delivered at the next turn, never inside the call.
	EXPECT_EQ( "lumora: store (simulated): payment 1000000000000001: 1 x a\n"
		"lumora: store (simulated): payment 1000000000000002: 1 x b\n"
		"posted\n"
		"lumora: store (simulated): payment 1000000000000002: purchased\n"
		"heard\tb\tpurchased\n"
		"transactions\t2\n"
		"reset\ttrue\t0\n", r.out );
}

TEST_F( Store, AGameThatExitsWhileAnswersAreQueuedTouchesNoLua )
{
	std::string game = Game( "exiting", R"(
		local store = require "store"
		store.init( function( e ) print( "heard", e.transaction.state ) end )
		store.loadProducts( { "a" }, function( e ) print( "list" ) end )
		store.purchase( { "a" } )
		store.restore()
	)", kCatalogue );
	WriteText( Path( "exit.jsonl" ), "{\"frame\":1,\"type\":\"system\",\"event\":\"exit\"}\n" );
	Result r = Lumora( { "--headless", "--frames", "5", "--script", Path( "exit.jsonl" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, Not( HasSubstr( "heard" ) ) );
	EXPECT_THAT( r.out, Not( HasSubstr( "list" ) ) );
	EXPECT_THAT( r.err, Not( HasSubstr( "Sanitizer" ) ) );
}

// Each transaction reaches the game's listener once in a run: a payment still waiting when
// a run ended (killed or not) is decided in the next run and heard once, and so is an
// unfinished one when init runs twice in a frame. Receipts are Base64 on one line, in the
// events and in the kept state. A product the catalogue does not list is not sold.
TEST_F( Store, EachTransactionReachesTheListenerOncePerRun )
{
	std::string game = Game( "once", R"(
		local store = require "store"
		local function marker( name )
			local f = io.open( system.pathForFile( name, system.DocumentsDirectory ) )
			local text = f and f:read( "*l" )
			if f then f:close(); os.remove( system.pathForFile( name, system.DocumentsDirectory ) ) end
			return text
		end
		local function listener( e )
			local t = e.transaction
			print( "heard", t.productIdentifier, t.state, t.identifier, t.errorType, t.errorString,
				t.receipt and ( t.receipt:find( "[\r\n]" ) and "broken receipt" or "one-line receipt" ) or "no receipt" )
		end
		store.init( listener )
		if marker( "twice" ) then store.init( listener ) end
		local buy = marker( "buy" )
		if buy then
			store.purchase( { buy } )
			timer.performWithDelay( 1, function() print( "asked" ) end )
		end
	)", std::string( kCatalogue ).replace( std::string( kCatalogue ).find( "\"products\"" ), 0, "\"payment\": { \"outcome\": \"wait\" }, " ) );
	const std::string state = Path( "sandbox/Library/Services/store/state.json" );
	auto approveLater = [&]( bool approve )
	{
		WriteText( Path( "sandbox/Documents/services.json" ), approve ? R"({ "store": { "payment": { "outcome": "approve" } } })" : "{}" );
	};
	std::vector< std::string > run = { "--headless", "--frames", "4", "--sandbox", Path( "sandbox" ), game };
	MakeDir( "sandbox/Documents" );

	// A payment that waits when the run ends: the next run decides it and tells it once.
	WriteText( Path( "sandbox/Documents/buy" ), "b\n" );
	Result r = Lumora( run );
	EXPECT_EQ( "lumora: store (simulated): payment 1000000000000001: 1 x b\nasked\n", r.out );
	approveLater( true );
	r = Lumora( run );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "lumora: store (simulated): payment 1000000000000001: purchased\n"
		"heard\tb\tpurchased\t1000000000000001\tnone\tnil\tone-line receipt\n", r.out );
	EXPECT_THAT( ReadText( state ), Not( HasSubstr( "\\r\\n" ) ) );

	// The same with the run killed once the payment was asked for.
	approveLater( false );
	WriteText( Path( "sandbox/Documents/buy" ), "a\n" );
	std::vector< std::string > endless = run;
	endless[2] = "100000";
	pid_t pid = Start( endless, "killed" );
	for ( int i = 0; i < 1200 && ReadText( Path( "killed.out" ) ).find( "asked\n" ) == std::string::npos; i++ ) { usleep( 50000 ); }
	kill( pid, SIGKILL );
	ASSERT_THAT( Finish( pid, "killed" ).out, HasSubstr( "asked\n" ) );
	approveLater( true );
	r = Lumora( run );
	EXPECT_EQ( "lumora: store (simulated): payment 1000000000000002: purchased\n"
		"heard\ta\tpurchased\t1000000000000002\tnone\tnil\tone-line receipt\n"
		"heard\tb\tpurchased\t1000000000000001\tnone\tnil\tone-line receipt\n", r.out );

	// Two inits in a frame: the unfinished transactions are heard once.
	WriteText( Path( "sandbox/Documents/twice" ), "yes\n" );
	r = Lumora( run );
	EXPECT_EQ( "heard\tb\tpurchased\t1000000000000001\tnone\tnil\tone-line receipt\n"
		"heard\ta\tpurchased\t1000000000000002\tnone\tnil\tone-line receipt\n", r.out );

	// A product the catalogue does not list fails as not available. Its identifier comes
	// after those the killed run had reserved on disk (up to 1001), which it may have told.
	WriteText( Path( "sandbox/Documents/buy" ), "castle\n" );
	r = Lumora( run );
	EXPECT_THAT( r.out, HasSubstr( "heard\tcastle\tfailed\t1000000000001002\tunknown\t"
		"The product is not available in the store (simulated store)\tno receipt\n" ) );
	EXPECT_THAT( r.out, Not( HasSubstr( "heard\tcastle\tpurchased" ) ) );
}

TEST( StoreTransaction, StateAndErrorTypeNames )
{
	using Rtt::PlatformStoreTransaction;
	const char* const kStates[] = { "undefined", "purchasing", "purchased", "failed", "restored", "cancelled", "refunded", "undefined" };
	for ( int state = 0; state <= 7; state++ ) { EXPECT_STREQ( kStates[state], PlatformStoreTransaction::StringForState( state ) ); }
	EXPECT_STREQ( "undefined", PlatformStoreTransaction::StringForState( -1 ) );
	const char* const kErrors[] = { "none", "unknown", "invalidClient", "cancelled", "invalidPayment", "paymentNotAllowed", "restoreFailed", "unknown" };
	for ( int type = 0; type <= 7; type++ ) { EXPECT_STREQ( kErrors[type], PlatformStoreTransaction::StringForErrorType( type ) ); }
}

} // namespace
