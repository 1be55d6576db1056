// Service calls that take a list, or add to what a service keeps, cost in proportion to
// what they are given, not to what was given before: a purchase of many products,
// notifications scheduled while many are scheduled, and a frame's save of what it changed
// (many cloud keys, notifications scheduled among many). Measured as the game's own
// processor time (os.clock, or its main thread's alone) of the calls, the least of a few
// rounds, and compared across sizes with generous margins: a cost that grows with the
// square shows as many times the linear one.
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
		// The least result of three rounds of run( n, round ).
		template < typename Run >
		static double Least( Run& run, int n )
		{
			return LeastOfThree( [&run, n]( int round ) { return run( n, round ); } );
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
	const double small = Least( run, 400 ), large = Least( run, 1600 );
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

// Five frames that each schedule 100 notifications, once 1 000 and once 16 000 were
// scheduled before: the main thread's processor time over those frames. A frame's save
// costs what the frame scheduled, not what is scheduled in all, so both take about as long.
TEST_F( ServiceGrowth, AFrameThatSchedulesNotificationsCostsTheSameHoweverManyAreScheduled )
{
	auto run = [this]( int before, int round )
	{
		const std::string name = "frames-" + std::to_string( before ) + "-" + std::to_string( round );
		const std::string game = MakeDir( name );
		WriteText( game + "/main.lua", std::string( kThreadClockLua ) + "local before = " + std::to_string( before ) + R"(
			local notifications = require "plugin.notifications.v2"
			local frame, start = 0, nil
			Runtime:addEventListener( "enterFrame", function()
				frame = frame + 1
				if frame == 2 then
					for i = 1, before do notifications.scheduleNotification( 100000 + i, { alert = "earlier" } ) end
				elseif frame == 4 then
					start = threadClock()
				end
				if frame >= 4 and frame < 9 then
					for i = 1, 100 do notifications.scheduleNotification( 200000 + frame * 1000 + i, { alert = "later" } ) end
				elseif frame == 9 then
					print( string.format( "RESULT %.6f", threadClock() - start ) )
				end
			end )
		)" );
		Result r = Lumora( { "--headless", "--frames", "10", "--sandbox", Path( name + "-sandbox" ), game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		// All of them are in the saved state.
		const std::string state = ReadText( Path( name + "-sandbox/Library/Services/notifications/state.json" ) );
		EXPECT_EQ( (size_t)before, Occurrences( state, "\"earlier\"" ) );
		EXPECT_EQ( 500u, Occurrences( state, "\"later\"" ) );
		return ResultOf( r );
	};
	const double few = Least( run, 1000 ), many = Least( run, 16000 );
	ASSERT_GT( few, 0.0 );
	ASSERT_GT( many, 0.0 );
	EXPECT_LT( many / few, 3.0 ) << "1 000 scheduled: " << few << " s, 16 000: " << many << " s";
}

// iCloud.set of n keys in one frame: the processor time from the first set until the next
// frame starts, the frame's save (each key marked once, then handed to the writer)
// included. Four times the keys take about four times as long.
TEST_F( ServiceGrowth, ManyCloudKeysSetInOneFrameCostInProportionToTheirNumber )
{
	auto run = [this]( int n, int round )
	{
		const std::string name = "keys-" + std::to_string( n ) + "-" + std::to_string( round );
		const std::string game = MakeDir( name );
		WriteText( game + "/main.lua", "local n = " + std::to_string( n ) + R"(
			local iCloud = require "plugin.iCloud"
			local frame, start = 0, nil
			Runtime:addEventListener( "enterFrame", function()
				frame = frame + 1
				if frame == 2 then
					start = os.clock()
					for i = 1, n do iCloud.set( "k" .. i, i ) end
				elseif frame == 3 then
					print( string.format( "RESULT %.6f", os.clock() - start ) )
				end
			end )
		)" );
		Result r = Lumora( { "--headless", "--frames", "4", "--sandbox", Path( name + "-sandbox" ), game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		// Every key is in the state written at the end, each a tagged number.
		const std::string state = ReadText( Path( name + "-sandbox/Library/Services/cloud/state.json" ) );
		EXPECT_EQ( (size_t)n, Occurrences( state, "\"n\"" ) );
		return ResultOf( r );
	};
	const double small = Least( run, 10000 ), large = Least( run, 40000 );
	ASSERT_GT( small, 0.0 );
	ASSERT_GT( large, 0.0 );
	EXPECT_LT( large / small, 8.0 ) << "10 000 keys: " << small << " s, 40 000: " << large << " s";
}

} // namespace
