// The simulated purchase service on its own: prices in the locale's currency style, the
// payment queue with several observers, the outcomes services.json and service lines
// decide, and the checks of its services.json section.
#include "platform/host/input/Rtt_HostMainQueue.h"
#include "platform/host/services/Rtt_HostStoreSimulation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Rtt;
using ::testing::HasSubstr;
using Json = nlohmann::json;

namespace
{

// Writes down what the queue tells it.
class Recorder : public HostStoreObserver
{
	public:
		void UpdatedTransactions( const std::vector< HostStoreTransaction >& transactions ) override
		{
			for ( const HostStoreTransaction& t : transactions )
			{
				heard.push_back( t.productIdentifier + ":" + std::to_string( t.state ) + ":" + std::to_string( t.quantity ) );
			}
		}
		void RestoreFailed( const std::string& message ) override { heard.push_back( "restoreFailed:" + message ); }

		std::vector< std::string > heard;
};

class StoreSimulation : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			fServices.reset( new HostServices( fQueue ) );
			fServices->SetEngineClock( [this]() { return fEngineMs; } );
			std::string problem;
			ASSERT_TRUE( fServices->MergeConfiguration( R"({ "store": {
				"products": [ { "identifier": "a", "price": 0.99 },
				              { "identifier": "b", "price": 1234.5, "priceLocale": "de_DE@currency=EUR", "type": "nonConsumable" } ],
				"payment": { "delay": 100 } } })", problem ) ) << problem;
		}

		// The next frame: due operations, then the main queue's turn.
		void Frame( double ms )
		{
			fEngineMs += ms;
			fServices->Pump();
			fQueue.RunTurn();
		}

		HostMainQueue fQueue;
		std::unique_ptr< HostServices > fServices;
		double fEngineMs = 0.0;
};

TEST( StorePrices, FollowTheCurrencyStyleOfThePriceLocale )
{
	struct Case { const char* locale; double price; const char* text; const char* currency; };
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
	store.AddObserver( &engine );
	store.AddObserver( &plugin );
	store.AddObserver( &gone );
	store.RemoveObserver( &gone );
	store.AddPayment( "a", 3 );
	EXPECT_TRUE( engine.heard.empty() ) << "nothing inside the call";
	Frame( 0.0 );
	EXPECT_EQ( ( std::vector< std::string >{ "a:0:3" } ), engine.heard ); // purchasing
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
	EXPECT_EQ( ( std::vector< std::string >{ "a:1:3" } ), late.heard );
	std::string id = store.State()["transactions"][0]["identifier"];
	store.FinishTransaction( id );
	Recorder later;
	store.AddObserver( &later );
	Frame( 0.0 );
	EXPECT_TRUE( later.heard.empty() );
	for ( Recorder* r : { &engine, &plugin, &late, &later } ) { store.RemoveObserver( r ); }
}

TEST_F( StoreSimulation, LinesDecideWaitingPaymentsAndRestores )
{
	std::string problem;
	ASSERT_TRUE( fServices->MergeConfiguration( R"({ "store": { "payment": { "outcome": "wait" }, "restore": { "outcome": "wait" } } })", problem ) );
	HostStoreSimulation& store = fServices->Get< HostStoreSimulation >();
	Recorder r;
	store.AddObserver( &r );
	store.AddPayment( "a", 1 );
	store.AddPayment( "b", 1 );
	Frame( 1000.0 );
	r.heard.clear();
	struct Case { const char* line; bool ok; const char* heard; };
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
		line["service"] = "store";
		std::string error;
		EXPECT_EQ( c.ok, fServices->Dispatch( line, error ) ) << c.line << ": " << error;
		EXPECT_EQ( c.ok, error.empty() ) << c.line;
		std::vector< std::string > expected;
		if ( *c.heard ) { expected.push_back( c.heard ); }
		EXPECT_EQ( expected, r.heard ) << c.line;
	}
	const Json failed = store.State()["transactions"][0];
	EXPECT_EQ( 3, failed["errorCode"] );

	// A waiting restore is decided by a line; it restores the finished non-consumable.
	store.FinishTransaction( store.State()["transactions"][1]["identifier"] );
	store.RestoreCompletedTransactions();
	Frame( 1000.0 );
	r.heard.clear();
	std::string error;
	EXPECT_TRUE( fServices->Dispatch( Json::parse( R"({"service":"store","event":"restoreCompleted"})" ), error ) ) << error;
	EXPECT_EQ( ( std::vector< std::string >{ "b:3:1" } ), r.heard );
	store.RemoveObserver( &r );
}

TEST( StoreSettings, ABadSectionIsNamedWithItsProblem )
{
	struct Case { const char* section; const char* problem; };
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
	};
	for ( const Case& c : cases )
	{
		std::string problem;
		EXPECT_FALSE( HostStoreSimulation::CheckSettings( Json::parse( c.section ), problem ) ) << c.section;
		EXPECT_EQ( c.problem, problem ) << c.section;
	}
	std::string problem;
	EXPECT_TRUE( HostStoreSimulation::CheckSettings( Json::parse( R"({ "available": true, "canMakePayments": false,
		"products": [ { "identifier": "a", "title": "t", "description": "d", "price": 1, "priceLocale": "de_DE", "type": "subscription" } ],
		"payment": { "outcome": "defer", "errorCode": 2, "delay": 0 }, "restore": { "message": "m" } })" ), problem ) ) << problem;
}

} // namespace
