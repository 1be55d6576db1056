// The simulated purchase service on its own: prices in the locale's currency style, the
// payment queue with several observers, the outcomes services.json and service lines
// decide, and the checks of its services.json section.
#include "platform/host/input/Rtt_HostMainQueue.h"
#include "platform/host/services/Rtt_HostStoreSimulation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace Rtt;
using ::testing::HasSubstr;
using Json = nlohmann::json;

namespace
{

// Writes down what the queue tells it.
class Recorder : public HostStoreObserver
{
	public:
		// Writes product, state number and quantity. In the expectations below, the state is 0
		// while purchasing, 1 after an approval, 2 after a failure, 3 for a restored purchase and
		// 4 for a deferred one.
		void UpdatedTransactions( const std::vector< HostStoreTransaction >& transactions ) override
		{
			for ( const HostStoreTransaction& t : transactions )
			{
				heard.push_back( t.productIdentifier + ":" + std::to_string( t.state ) + ":" + std::to_string( t.quantity ) );
			}
		}
		void RestoreFailed( const std::string& message ) override { heard.push_back( "restoreFailed:" + message ); }
		// Records the question before answering, so a test can see that an observer was asked even
		// when the payment is held back.
		bool ShouldAddStorePayment( const HostStorePayment& payment, const HostStoreProduct& product ) override
		{
			heard.push_back( "asked:" + payment.productIdentifier + ":" + product.title );
			return adds;
		}

		std::vector< std::string > heard;
		// Public so that a test can turn one observer into the one that keeps the payment.
		bool adds = true;
};

// Sets the store up without files: the settings arrive as text through MergeConfiguration, and
// time moves only when a test calls Frame.
class StoreSimulation : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			fServices.reset( new HostServices( fQueue ) );
			// Reads the member at each call, so raising fEngineMs in Frame is all it takes to move
			// the clock.
			fServices->SetEngineClock( [this]() { return fEngineMs; } );
			std::string problem;
			// Has the shape of services.json. Tests merge further text over it, and keys they do
			// not name, such as the payment delay of 100, stay in force.
			ASSERT_TRUE( fServices->MergeConfiguration( R"({ "store": {
				"products": [ { "identifier": "a", "price": 0.99 },
				              { "identifier": "b", "price": 1234.5, "priceLocale": "de_DE@currency=EUR", "type": "nonConsumable" } ],
				"payment": { "delay": 100 } } })", problem ) ) << problem;
		}

		// The next frame: due operations, then the main queue's turn, then the frame's save
		// (written before the next frame), as the host runs them.
		void Frame( double ms )
		{
			// The clock moves before the pump, so an operation due exactly at the new time runs in
			// this frame.
			fEngineMs += ms;
			fServices->Pump();
			fQueue.RunTurn();
			fServices->SaveChanges();
			fServices->WaitForWrites();
		}

		// Declared before the registry that is built on it, and therefore destroyed after it.
		HostMainQueue fQueue;
		std::unique_ptr< HostServices > fServices;
		double fEngineMs = 0.0;
};

TEST( StorePrices, FollowTheCurrencyStyleOfThePriceLocale )
{
	struct Case { const char* locale; double price; const char* text; const char* currency; };
	// The language and region set the separators and the place of the symbol; "@currency" sets the
	// currency, and without it the region does, as for de_DE. So en_GB with EUR puts the euro sign
	// in front. 1234.5 shows the grouping and the padding to two decimals. The escapes are a
	// no-break space and the euro sign.
	const Case cases[] = {
		{ "en_US@currency=USD", 0.99, "$0.99", "USD" },
		{ "de_DE@currency=EUR", 0.99, "0,99\u00a0\u20ac", "EUR" },
		{ "de_DE", 1234.5, "1.234,50\u00a0\u20ac", "EUR" },
		{ "en_GB@currency=EUR", 3.0, "\u20ac3.00", "EUR" },
		{ "fr_CH@currency=CHF", 2.5, "2.50\u00a0CHF", "CHF" },
	};
	for ( const Case& c : cases )
	{
		HostStoreProduct product;
		product.priceLocale = c.locale;
		product.price = c.price;
		EXPECT_EQ( c.text, product.LocalizedPrice() ) << c.locale;
		EXPECT_EQ( c.currency, product.CurrencyCode() ) << c.locale;
	}
}

TEST_F( StoreSimulation, EveryObserverOfTheQueueHearsItsTransactions )
{
	HostStoreSimulation& store = fServices->Get< HostStoreSimulation >();
	Recorder engine, plugin, gone;
	// The store is given the address of each recorder, so each must live until it is removed.
	store.AddObserver( &engine );
	store.AddObserver( &plugin );
	store.AddObserver( &gone );
	store.RemoveObserver( &gone );
	store.AddPayment( "a", 3 );
	EXPECT_TRUE( engine.heard.empty() ) << "nothing inside the call";
	// No time passes, yet the purchasing state arrives, because it needs only a turn. The decision
	// waits for the configured delay.
	Frame( 0.0 );
	EXPECT_EQ( ( std::vector< std::string >{ "a:0:3" } ), engine.heard ); // purchasing
	// The clock stands at 50 of the 100 milliseconds, so nothing new may be heard; the next frame
	// reaches 100 exactly.
	Frame( 50.0 );
	EXPECT_EQ( 1u, engine.heard.size() ) << "the configured delay is engine time";
	Frame( 50.0 );
	EXPECT_EQ( ( std::vector< std::string >{ "a:0:3", "a:1:3" } ), engine.heard );
	EXPECT_EQ( engine.heard, plugin.heard );
	EXPECT_TRUE( gone.heard.empty() );

	// An observer added later hears the transaction still unfinished; once finished, nobody does.
	Recorder late;
	store.AddObserver( &late );
	Frame( 0.0 );
	// It hears the transaction as it stands now, purchased, and not the purchasing step that came
	// before it was added.
	EXPECT_EQ( ( std::vector< std::string >{ "a:1:3" } ), late.heard );
	// Finishing goes by the transaction's own identifier, which the store assigns, so it has to be
	// read from the record.
	std::string id = store.Recorded()["transactions"][0]["identifier"];
	store.FinishTransaction( id );
	Recorder later;
	store.AddObserver( &later );
	Frame( 0.0 );
	EXPECT_TRUE( later.heard.empty() );
	// The recorders end with this function while the store lives on until the fixture goes, so
	// none may stay registered.
	for ( Recorder* r : { &engine, &plugin, &late, &later } ) { store.RemoveObserver( r ); }
}

TEST_F( StoreSimulation, LinesDecideWaitingPaymentsAndRestores )
{
	std::string problem;
	// "wait" leaves each payment and restore undecided until a line names its outcome.
	ASSERT_TRUE( fServices->MergeConfiguration( R"({ "store": { "payment": { "outcome": "wait" }, "restore": { "outcome": "wait" } } })", problem ) );
	HostStoreSimulation& store = fServices->Get< HostStoreSimulation >();
	Recorder r;
	store.AddObserver( &r );
	store.AddPayment( "a", 1 );
	store.AddPayment( "b", 1 );
	Frame( 1000.0 );
	// Drops the two purchasing messages, so that the table sees only what its lines cause.
	r.heard.clear();
	struct Case { const char* line; bool ok; const char* heard; };
	// The rows work on the same two payments in order. b is deferred by name, the failure without
	// a name takes a, and the first approval then finds b, which leaves nothing for the second. A
	// product identifier that is a number is refused. restoreFailed is accepted although no
	// restore was asked for yet.
	const Case cases[] = {
		{ R"({"event":"defer","productIdentifier":"b"})", true, "b:4:1" },
		{ R"({"event":"fail","errorCode":3})", true, "a:2:1" }, // the oldest waiting
		{ R"({"event":"approve"})", true, "b:1:1" }, // a deferred payment still waits
		{ R"({"event":"approve"})", false, "" },
		{ R"({"event":"approve","productIdentifier":5})", false, "" },
		{ R"({"event":"refund"})", false, "" },
		{ R"({"event":"restoreFailed","message":"offline"})", true, "restoreFailed:offline" },
	};
	for ( const Case& c : cases )
	{
		r.heard.clear();
		Json line = Json::parse( c.line );
		// Added here to keep the rows short; Dispatch needs it to find the store.
		line["service"] = "store";
		std::string error;
		EXPECT_EQ( c.ok, fServices->Dispatch( line, error ) ) << c.line << ": " << error;
		EXPECT_EQ( c.ok, error.empty() ) << c.line;
		std::vector< std::string > expected;
		if ( *c.heard ) { expected.push_back( c.heard ); }
		// No frame runs in this loop, so observers hear a line's outcome before Dispatch returns.
		// A refused line must leave them with nothing.
		EXPECT_EQ( expected, r.heard ) << c.line;
	}
	const Json failed = store.Recorded()["transactions"][0];
	// The first transaction is a's, and the code from the "fail" line was recorded with it.
	EXPECT_EQ( 3, failed["errorCode"] );

	// A waiting restore is decided by a line; it restores the finished non-consumable.
	store.FinishTransaction( store.Recorded()["transactions"][1]["identifier"] );
	// Only b can come back: it was bought, is finished and is configured as non-consumable, while
	// a failed.
	store.RestoreCompletedTransactions();
	Frame( 1000.0 );
	r.heard.clear();
	std::string error;
	EXPECT_TRUE( fServices->Dispatch( Json::parse( R"({"service":"store","event":"restoreCompleted"})" ), error ) ) << error;
	// The restored purchase is reported with state 3, unlike the state 1 of its first purchase.
	EXPECT_EQ( ( std::vector< std::string >{ "b:3:1" } ), r.heard );
	store.RemoveObserver( &r );
}

TEST_F( StoreSimulation, APurchaseStartedOnTheStoreAsksEveryObserverAndOneMayKeepIt )
{
	std::string problem;
	// The title gives the observers' question something to show, and the delay of 0 replaces the
	// fixture's 100 so that one frame is enough to decide a payment.
	ASSERT_TRUE( fServices->MergeConfiguration( R"({ "store": { "products": [ { "identifier": "a", "title": "Coins" } ],
		"payment": { "delay": 0 } } })", problem ) ) << problem;
	HostStoreSimulation& store = fServices->Get< HostStoreSimulation >();
	Recorder engine, plugin;
	store.AddObserver( &engine );
	store.AddObserver( &plugin );
	Json line = Json::parse( R"({"service":"store","event":"storePurchase","productIdentifier":"a"})" );
	std::string error;

	// Both asked, both let it through: one payment of quantity 1.
	ASSERT_TRUE( fServices->Dispatch( line, error ) ) << error;
	Frame( 0.0 );
	// The question comes first, and the payment is added only after the answers.
	EXPECT_EQ( ( std::vector< std::string >{ "asked:a:Coins", "a:0:1", "a:1:1" } ), plugin.heard );
	EXPECT_EQ( plugin.heard, engine.heard );

	// One keeps it: the other is still asked, and nothing is added.
	engine.heard.clear();
	plugin.heard.clear();
	plugin.adds = false;
	// The line counts as accepted even though an observer keeps the payment: Dispatch reports
	// whether the purchase could be started and not whether it was added.
	ASSERT_TRUE( fServices->Dispatch( line, error ) ) << error;
	Frame( 0.0 );
	EXPECT_EQ( ( std::vector< std::string >{ "asked:a:Coins" } ), engine.heard );
	// Still the one payment of the first line.
	EXPECT_EQ( 1u, store.Recorded()["payments"].size() );

	// The observer adds it later with a promotional discount: recorded with the payment.
	HostStorePayment payment;
	// The full form of a payment, needed for the discount fields; the other tests use the short
	// form with product and quantity.
	payment.productIdentifier = "a";
	payment.hasDiscount = true;
	payment.offerIdentifier = "o";
	payment.keyIdentifier = "k";
	payment.nonce = "n";
	payment.signature = "not checked";
	payment.timestamp = 12;
	// The payment is recorded inside this call, so its discount can be read without running a
	// frame.
	store.AddPayment( payment );
	// Index 1 is this second payment. The integer 12 and 12.0 compare equal, since JSON numbers
	// are compared by value.
	EXPECT_EQ( Json::parse( R"({ "identifier": "o", "keyIdentifier": "k", "nonce": "n", "signature": "not checked", "timestamp": 12.0 })" ),
		store.Recorded()["payments"][1]["discount"] );

	for ( const char* bad : { R"({"service":"store","event":"storePurchase"})", R"({"service":"store","event":"storePurchase","productIdentifier":"zz"})" } )
	{
		// Cleared each time, so the text checked below comes from this line and not from the one
		// before.
		error.clear();
		EXPECT_FALSE( fServices->Dispatch( Json::parse( bad ), error ) ) << bad;
		EXPECT_FALSE( error.empty() ) << bad;
	}
	store.RemoveObserver( &engine );
	store.RemoveObserver( &plugin );
}

TEST_F( StoreSimulation, TheReceiptFileFollowsPurchasesAndRefreshes )
{
	char pattern[] = LUMORA_SCRATCH_DIR "/store-XXXXXX";
	ASSERT_NE( nullptr, mkdtemp( pattern ) );
	// Set before Get creates the store, so that its state and the receipt belong to this folder
	// from the start. The fixture itself sets no folder.
	fServices->SetStateRoot( pattern );
	std::string problem;
	ASSERT_TRUE( fServices->MergeConfiguration( R"({ "store": { "payment": { "delay": 0 }, "receiptRefresh": { "outcome": "wait" } } })", problem ) );
	HostStoreSimulation& store = fServices->Get< HostStoreSimulation >();
	const std::string path = store.ReceiptPath();
	EXPECT_EQ( std::string( pattern ) + "/store/receipt.json", path );
	// The file, and the receipt as the game reads it (the new one before its file is written
	// at the frame's save).
	auto readFile = [&path]() -> Json
	{
		// A missing file answers null, which keeps "no file" apart from a file with an empty
		// object.
		std::ifstream in( path );
		if ( ! in ) { return Json(); }
		return Json::parse( std::string( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() ) );
	};
	// Goes through the store and not the disk, so it can already answer a receipt that is still
	// waiting to be written.
	auto read = [&store]() -> Json
	{
		std::string bytes;
		return store.ReadReceipt( bytes ) ? Json::parse( bytes ) : Json();
	};
	EXPECT_TRUE( read().is_null() ) << "no receipt before a purchase";

	store.AddPayment( "a", 2 );
	Frame( 0.0 );
	// Decided once its identifier is on disk (the frame's save), at the next frame; the file
	// follows once the state that holds the purchase is written (the frame after).
	Frame( 0.0 );
	// Were both still null they would be equal, so this also shows that the store already has the
	// receipt while the file lags behind.
	EXPECT_NE( read(), readFile() ) << "not before the state holding it is written";
	Frame( 0.0 );
	EXPECT_EQ( read(), readFile() ) << "written once its state is";
	Json receipt = read();
	EXPECT_EQ( true, receipt["simulated"] );
	ASSERT_EQ( 1u, receipt["purchases"].size() );
	EXPECT_EQ( "a", receipt["purchases"][0]["productIdentifier"] );
	EXPECT_EQ( 2, receipt["purchases"][0]["quantity"] );

	// Waiting refreshes are decided by lines in order; a success writes the receipt anew.
	std::vector< std::string > answers;
	// Two requests wait at once, so the answers can show that the oldest is decided first.
	for ( int i = 0; i < 2; i++ )
	{
		store.RefreshReceipt( [&answers]( bool ok, int code, const std::string& message )
		{
			answers.push_back( std::string( ok ? "ok" : "failed" ) + ":" + std::to_string( code ) + ":" + message );
		} );
	}
	// With the file gone, the receipt after the refresh cannot simply be the old file read back.
	remove( path.c_str() );
	// The outcome is "wait", so passing time alone must not answer a refresh.
	Frame( 100.0 );
	EXPECT_TRUE( answers.empty() );
	std::string error;
	EXPECT_TRUE( fServices->Dispatch( Json::parse( R"({"service":"store","event":"receiptRefreshed"})" ), error ) ) << error;
	EXPECT_EQ( true, read()["simulated"] );
	EXPECT_TRUE( fServices->Dispatch( Json::parse( R"({"service":"store","event":"receiptRefreshFailed","errorCode":5,"message":"offline"})" ), error ) ) << error;
	// A success answers with code 0 and no message; a failure passes on the code and message of
	// its line.
	EXPECT_EQ( ( std::vector< std::string >{ "ok:0:", "failed:5:offline" } ), answers );
	EXPECT_FALSE( fServices->Dispatch( Json::parse( R"({"service":"store","event":"receiptRefreshed"})" ), error ) );
	EXPECT_EQ( "no receipt refresh is waiting", error );

	// Configured outcomes come at the next turn; a reset forgets the receipt.
	ASSERT_TRUE( fServices->MergeConfiguration( R"({ "store": { "receiptRefresh": { "outcome": "fail", "errorCode": 2 } } })", problem ) );
	// std::to_string turns the bool into 0 or 1, so a failure with code 2 is written as "02".
	store.RefreshReceipt( [&answers]( bool ok, int code, const std::string& ) { answers.push_back( std::to_string( ok ) + std::to_string( code ) ); } );
	Frame( 0.0 );
	EXPECT_EQ( "02", answers.back() );
	EXPECT_TRUE( fServices->Reset( "store" ) );
	// Checked without a frame in between: the reset takes the receipt from memory and from disk at
	// once.
	EXPECT_TRUE( read().is_null() );
	EXPECT_TRUE( readFile().is_null() );
	// This folder was made by the test and not by the fixture, so the test removes it itself.
	std::string command = std::string( "rm -rf '" ) + pattern + "'";
	if ( 0 != system( command.c_str() ) ) {}
}

TEST( StoreSettings, ABadSectionIsNamedWithItsProblem )
{
	struct Case { const char* section; const char* problem; };
	// Each row has a single mistake, and the whole text must match. A nested key is named by its
	// path without list positions, as in "products.discounts.code", so the message does not say
	// which product holds it.
	const Case cases[] = {
		{ R"({ "available": "yes" })", "\"available\" must be true or false" },
		{ R"({ "products": {} })", "\"products\" must be a list" },
		{ R"({ "products": [ { "title": "x" } ] })", "every product needs an \"identifier\" string" },
		{ R"({ "products": [ { "identifier": "a", "price": -1 } ] })", "\"products.price\" must be a number, 0 or more" },
		{ R"({ "products": [ { "identifier": "a", "type": "forever" } ] })", "\"products.type\" must be \"consumable\", \"nonConsumable\" or \"subscription\"" },
		{ R"({ "products": [ { "identifier": "a", "colour": 1 } ] })", "unknown key \"products.colour\"" },
		{ R"({ "payment": { "delay": -5 } })", "\"payment.delay\" must be a number of milliseconds, 0 or more" },
		{ R"({ "restore": { "outcome": "approve" } })", "\"restore.outcome\" must be \"succeed\", \"fail\" or \"wait\"" },
		{ R"({ "productRequest": { "errorCode": "x" } })", "\"productRequest.errorCode\" must be an integer" },
		{ R"({ "shop": 1 })", "unknown key \"shop\"" },
		{ R"({ "products": [ { "identifier": "a", "subscriptionPeriod": { "units": 1, "unit": "fortnight" } } ] })",
			"\"products.subscriptionPeriod\" must be { \"units\": 1 to 1000, \"unit\": \"day\", \"week\", \"month\" or \"year\" }" },
		{ R"({ "products": [ { "identifier": "a", "introductoryPrice": { "paymentMode": "later" } } ] })",
			"\"products.introductoryPrice.paymentMode\" must be \"payAsYouGo\", \"payUpFront\" or \"freeTrial\"" },
		{ R"({ "products": [ { "identifier": "a", "introductoryPrice": { "numberOfPeriods": 0 } } ] })",
			"\"products.introductoryPrice.numberOfPeriods\" must be an integer from 1 to 1000" },
		{ R"({ "products": [ { "identifier": "a", "discounts": [ { "price": 1 } ] } ] })", "every discount needs an \"identifier\" string" },
		{ R"({ "products": [ { "identifier": "a", "discounts": [ { "identifier": "o", "code": 1 } ] } ] })",
			"unknown key \"products.discounts.code\"" },
		{ R"({ "receiptRefresh": { "outcome": "approve" } })", "\"receiptRefresh.outcome\" must be \"succeed\", \"fail\" or \"wait\"" },
	};
	for ( const Case& c : cases )
	{
		std::string problem;
		// Static and free of side effects on a registry, so a section can be checked without
		// building any services.
		EXPECT_FALSE( HostStoreSimulation::CheckSettings( Json::parse( c.section ), problem ) ) << c.section;
		EXPECT_EQ( c.problem, problem ) << c.section;
	}
	std::string problem;
	// The counterpart to the table, with every key in a valid form. It also shows what may be left
	// out or differ: a restore section with only a message, an integer price, an introductory
	// price of 0, and "defer", which payment accepts.
	EXPECT_TRUE( HostStoreSimulation::CheckSettings( Json::parse( R"({ "available": true, "canMakePayments": false,
		"products": [ { "identifier": "a", "title": "t", "description": "d", "price": 1, "priceLocale": "de_DE", "type": "subscription",
			"subscriptionPeriod": { "units": 3, "unit": "month" }, "discounts": [ { "identifier": "o", "price": 0.5, "priceLocale": "de_DE" } ],
			"introductoryPrice": { "price": 0, "priceLocale": "de_DE", "period": { "units": 1, "unit": "week" }, "numberOfPeriods": 2,
				"paymentMode": "payUpFront" } } ],
		"receiptRefresh": { "outcome": "wait", "errorCode": 1, "message": "m", "delay": 5 },
		"payment": { "outcome": "defer", "errorCode": 2, "delay": 0 }, "restore": { "message": "m" } })" ), problem ) ) << problem;
}

} // namespace
