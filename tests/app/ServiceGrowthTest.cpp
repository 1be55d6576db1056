// Service calls that take a list, or add to what a service keeps, cost in proportion to
// what they are given, not to what was given before: a purchase of many products, and
// notifications scheduled while many are scheduled. Measured as the game's own processor
// time (os.clock) of the calls, the least of a few rounds, and compared across sizes with
// generous margins: a cost that grows with the square shows as many times the linear one.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using ::testing::HasSubstr;
using namespace ProgramRunner;

namespace
{

class ServiceGrowth : public LumoraProgram
{
	protected:
		// The number after "RESULT " in the output; -1 when there is none.
		static double ResultOf( const Result& r )
		{
			size_t at = r.out.find( "RESULT " );
			return at == std::string::npos ? -1.0 : atof( r.out.c_str() + at + 7 );
		}
};

// store.purchase with a list of n products of the catalogue, each approved at once and
// finished by the listener: the processor time from the call until every transaction was
// heard. Four times the products take about four times as long (sixteen if each cost the
// ones before it).
TEST_F( ServiceGrowth, APurchaseOfManyProductsCostsInProportionToTheirNumber )
{
	auto run = [this]( int n, int round )
	{
		const std::string name = "purchase-" + std::to_string( n ) + "-" + std::to_string( round );
		const std::string game = MakeDir( name );
		std::string products;
		for ( int i = 1; i <= n; i++ )
		{
			products += std::string( i > 1 ? "," : "" ) + "{ \"identifier\": \"p" + std::to_string( i )
				+ "\", \"title\": \"P\", \"price\": 1, \"type\": \"nonConsumable\" }";
		}
		WriteText( game + "/services.json", "{ \"store\": { \"products\": [" + products + "] } }" );
		WriteText( game + "/main.lua", "local n = " + std::to_string( n ) + R"(
			local store = require "store"
			local heard, start = 0, nil
			store.init( function( e )
				if e.transaction.state ~= "purchased" then return end
				heard = heard + 1
				store.finishTransaction( e.transaction )
				if heard == n then print( string.format( "RESULT %.6f", os.clock() - start ) ) end
			end )
			local ids = {}
			for i = 1, n do ids[i] = "p" .. i end
			start = os.clock()
			store.purchase( ids )
		)" );
		Result r = Lumora( { "--headless", "--frames", "12", "--sandbox", Path( name + "-sandbox" ), game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		// The receipt written at the end lists every purchase.
		const std::string receipt = ReadText( Path( name + "-sandbox/Library/Services/store/receipt.json" ) );
		EXPECT_EQ( (size_t)n, Occurrences( receipt, "\"transactionIdentifier\"" ) );
		return ResultOf( r );
	};
	auto least = [&run]( int n )
	{
		double best = -1.0;
		for ( int round = 0; round < 3; round++ )
		{
			double t = run( n, round );
			if ( t > 0.0 && ( best < 0.0 || t < best ) ) { best = t; }
		}
		return best;
	};
	const double small = least( 400 ), large = least( 1600 );
	ASSERT_GT( small, 0.0 );
	ASSERT_GT( large, 0.0 );
	EXPECT_LT( large / small, 8.0 ) << "400 products: " << small << " s, 1600: " << large << " s";
}

// notifications.scheduleNotification costs the same with thousands scheduled as with few.
TEST_F( ServiceGrowth, SchedulingANotificationCostsTheSameHoweverManyAreScheduled )
{
	const std::string game = MakeDir( "schedule" );
	WriteText( game + "/main.lua", R"(
		local notifications = require "plugin.notifications.v2"
		local batch = 300
		local function schedule( count )
			local start = os.clock()
			for i = 1, count do notifications.scheduleNotification( 100000 + i, { alert = "later" } ) end
			return os.clock() - start
		end
		local function least( rounds )
			local best
			for _ = 1, rounds do
				local t = schedule( batch )
				best = best and math.min( best, t ) or t
			end
			return best
		end
		local few = least( 3 )
		schedule( 6000 )
		local many = least( 3 )
		print( string.format( "RESULT %.6f", many / few ) )
		print( "few", few, "many", many )
	)" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "schedule-sandbox" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	const double ratio = ResultOf( r );
	ASSERT_GT( ratio, 0.0 ) << r.out << r.err;
	EXPECT_LT( ratio, 4.0 ) << r.out;
	// All of them are in the saved state, written once the run ended.
	const std::string state = ReadText( Path( "schedule-sandbox/Library/Services/notifications/state.json" ) );
	EXPECT_EQ( 6u * 300u + 6000u, Occurrences( state, "\"later\"" ) );
}

} // namespace
