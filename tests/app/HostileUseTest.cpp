// Hostile but ordinary uses of engine objects through the real lumora: finalizers called by
// hand, text that is not UTF-8 in what the services save, coordinates far from zero and
// huge outlines. Each run ends normally, in bounded time, with no sanitizer report.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

class HostileUse : public LumoraProgram
{
	protected:
		std::string Game( const std::string& name, const std::string& main, const std::string& settings = "" )
		{
			std::string dir = MakeDir( name );
			WriteText( dir + "/main.lua", main );
			if ( ! settings.empty() ) { WriteText( dir + "/services.json", settings ); }
			return dir;
		}

		static void ExpectNoCrash( const Result& r )
		{
			EXPECT_THAT( r.err, Not( HasSubstr( "ERROR: AddressSanitizer" ) ) );
			EXPECT_THAT( r.err, Not( HasSubstr( "runtime error:" ) ) );
			EXPECT_THAT( r.err, Not( HasSubstr( "PANIC" ) ) );
			EXPECT_THAT( r.err, Not( HasSubstr( "terminate called" ) ) );
		}
};

// __gc reached through an object's metatable and called by hand, twice, before the
// collector finalizes the object: it runs once.
TEST_F( HostileUse, FinalizersCalledByHandRunOnce )
{
	std::string game = Game( "finalizers", R"(
		local sqlite3 = require "sqlite3"
		local physics = require "physics"
		physics.start()
		local a = display.newRect( 100, 100, 20, 20 )
		local b = display.newRect( 140, 100, 20, 20 )
		physics.addBody( a )
		physics.addBody( b )
		local kinds = {
			request = function() return network.request( "http://127.0.0.1:1/", "GET", function() end ) end,
			database = function() return sqlite3.open_memory() end,
			statement = function() return sqlite3.open_memory():prepare( "select 1" ) end,
			joint = function() return physics.newJoint( "distance", a, b, 100, 100, 140, 100 ) end,
			sound = function() return media.newEventSound( "none.wav" ) end,
			sheet = function() return graphics.newImageSheet( "none.png", { width = 1, height = 1, numFrames = 1 } ) end,
		}
		local names = {}
		for name in pairs( kinds ) do names[#names + 1] = name end
		table.sort( names )
		for _, name in ipairs( names ) do
			local object = kinds[name]()
			local mt = object and getmetatable( object )
			local gc = type( mt ) == "table" and rawget( mt, "__gc" )
			if gc then
				pcall( gc, object )
				pcall( gc, object )
				print( name, "finalized twice by hand" )
			end
			object = nil
			collectgarbage()
			collectgarbage()
		end
		print( "done" )
	)" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), game } );
	ExpectNoCrash( r );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "request\tfinalized twice by hand\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "database\tfinalized twice by hand\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "joint\tfinalized twice by hand\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "done\n" ) );
}

// Another kind's finalizer called by hand on an object leaves it alone and does not count as
// its finalization: the object's own finalizer, called after, still closes it.
TEST_F( HostileUse, AnotherKindsFinalizerLeavesTheObjectToItsOwn )
{
	std::string game = Game( "foreign-finalizer", R"(
		local sqlite3 = require "sqlite3"
		local db = sqlite3.open_memory()
		local statementGc = rawget( getmetatable( db:prepare( "select 1" ) ), "__gc" )
		local ownGc = rawget( getmetatable( db ), "__gc" )
		print( "foreign", pcall( statementGc, db ) )
		print( "open after foreign", db:isopen() )
		ownGc( db )
		print( "open after own", db:isopen() )
		ownGc( db )
		print( "done" )
	)" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", Path( "sandbox" ), game } );
	ExpectNoCrash( r );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "foreign\ttrue\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "open after foreign\ttrue\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "open after own\tfalse\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "done\n" ) );
}

// A product identifier that is not UTF-8 is saved (the bytes that are not UTF-8 replaced)
// instead of ending the run at the next save.
TEST_F( HostileUse, TextThatIsNotUtf8IsSaved )
{
	std::string game = Game( "bytes", R"(
		local store = require "store"
		store.init( function( e ) print( "heard", e.transaction.state ) end )
		store.purchase( "\255\254" )
		timer.performWithDelay( 200, function() print( "still running" ) end )
	)", R"({ "store": { "products": [ { "identifier": "a", "title": "A", "price": 1 } ] } })" );
	Result r = Lumora( { "--headless", "--frames", "20", "--sandbox", Path( "sandbox" ), game } );
	ExpectNoCrash( r );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "still running\n" ) );
	EXPECT_NE( "", ReadText( Path( "sandbox/Library/Services/store/state.json" ) ) );
}

// A map centred or spanning at 2^53 or 2^63 draws in bounded time; an outline of 100 000
// points (or 2049) is refused before any work on it, leaving the object without a body.
TEST_F( HostileUse, FarCoordinatesAndHugeOutlines )
{
	std::string game = Game( "far", R"(
		local map = native.newMapView( 100, 100, 200, 200 )
		for _, v in ipairs( { 2^53, -2^53, 2^63, -2^63 } ) do
			map:setCenter( v, v )
			map:setRegion( v, v, 1, 1 )
			map:setRegion( 0, v, 1, 360 )
		end
		map:addMarker( 10, 10 )
		print( "map drawn" )
		local physics = require "physics"
		physics.start()
		local points = {}
		for i = 1, 200000, 2 do
			local a = i * 2 * math.pi / 200000
			points[i], points[i + 1] = 20 * math.cos( a ), 20 * math.sin( a )
		end
		local body = display.newRect( 100, 100, 40, 40 )
		print( "outline refused", physics.addBody( body, { outline = points } ), body.bodyType )
		local function circle( n )
			local t = {}
			for i = 1, n do
				local a = i * 2 * math.pi / n
				t[2 * i - 1], t[2 * i] = 20 * math.cos( a ), 20 * math.sin( a )
			end
			return t
		end
		print( "2049 points", physics.addBody( display.newRect( 100, 100, 40, 40 ), { outline = circle( 2049 ) } ) )
		print( "2048 points", physics.addBody( body, { outline = circle( 2048 ) } ), body.bodyType )
	)" );
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	ExpectNoCrash( r );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "map drawn\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "\"outline\" of 100000 points refused: at most 2048 are taken" ) );
	// Refused outlines make no body: the call answers false and the object takes one later.
	EXPECT_THAT( r.out, HasSubstr( "outline refused\tfalse\tnil\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "2048 points\ttrue\tdynamic\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "\"outline\" of 2049 points refused: at most 2048 are taken" ) );
	EXPECT_THAT( r.out, HasSubstr( "2049 points\tfalse\n" ) );
}

// The control module reads the analytics events file: a line nested 300 000 deep is left
// out with the warning every line that is not an event gets, the others are read.
TEST_F( HostileUse, DeeplyNestedEventLinesAreLeftOut )
{
	std::string game = Game( "events", R"(
		local services = require "lumora.services"
		local state = services.state( "analytics" )
		for _, event in ipairs( state.events ) do print( "event", event.name ) end
	)" );
	MakeDir( "sandbox/Library/Services/analytics" );
	std::string deep = "{\"name\":\"deep\",\"parameters\":" + std::string( 300000, '[' ) + std::string( 300000, ']' ) + "}";
	WriteText( Path( "sandbox/Library/Services/analytics/events.jsonl" ),
		"{\"name\":\"first\"}\n" + deep + "\n{\"name\":\"last\",\"parameters\":{\"text\":\"[[[\"}}\n" );
	Result r = Lumora( { "--headless", "--frames", "2", "--service-control", "--sandbox", Path( "sandbox" ), game } );
	ExpectNoCrash( r );
	EXPECT_EQ( 0, r.status ) << r.err.substr( 0, 2000 );
	EXPECT_EQ( "event\tfirst\nevent\tlast\n", r.out );
	EXPECT_THAT( r.err, HasSubstr( "events.jsonl: line 2 is not an event; such lines are left out\n" ) );
}

} // namespace
