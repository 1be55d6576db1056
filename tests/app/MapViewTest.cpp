// The map view end to end: marker ids and keys, the user's location before and after
// authorisation (granted and denied), forward and reverse geocoding from the gazetteer in
// the game's services.json, scripted taps on markers and on the map, and the drawn model
// (graticule, pins, an image marker, the user's dot) in captured frames; and many markers
// costing in proportion to their number.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

using namespace ProgramRunner;
using FrameProbe::Decode;
using FrameProbe::Frame;

namespace
{

TEST_F( LumoraProgram, MapViewMarkersLocationGeocodingAndTaps )
{
	const std::string game = kGames + "mapview";
	const std::string shown = Path( "f5.png" ), cleared = Path( "f11.png" );
	Result r = Lumora( { "--headless", "--frames", "12", "--script", game + "/input.jsonl", "--capture", "5:" + shown,
		"--capture", "11:" + cleared, game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "mapview.log" ), r.out );
	EXPECT_EQ( "", r.err );

	const char kLand[] = "236,232,220", kPin[] = "214,40,40", kDot[] = "0,122,255";
	const Frame before = Decode( shown ), after = Decode( cleared );
	const FrameProbe::Probe probes[] = {
		{ "the map's ground", 120, 150, kLand, kLand },
		{ "outside the map", 160, 300, "0,0,0", "0,0,0" },
		{ "the head of marker 2's pin, gone after removeAllMarkers", 235, 58, kPin, kLand },
		{ "marker 3's pin", 85, 158, kPin, kLand },
		{ "the image marker stands on its coordinate", 285, 189, "0,255,0", kLand },
		{ "the user's dot at the scripted fix", 170, 110, kDot, kDot },
	};
	FrameProbe::ExpectProbes( before, after, probes );
	// A meridian every 0.01 degree: 2.35 runs down the middle.
	const std::string grid = "190,200,214";
	EXPECT_TRUE( grid == before.At( 159, 150 ) || grid == before.At( 160, 150 ) || grid == before.At( 161, 150 ) )
		<< before.At( 160, 150 );
}

TEST_F( LumoraProgram, MapViewUserLocationWhenDeniedOrSwitchedOff )
{
	Result r = Lumora( { "--headless", "--frames", "3", kGames + "mapdenied" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "1\t0\tPending user authorization.\tnil\n2\t2\tLocation is denied by user.\tnil\nupdating\tfalse\n", r.out );

	// With the machine's location services switched off (the sandbox's sensors.json over
	// the game's), the map says so before anything else.
	const std::string sandbox = MakeDir( "sandbox" );
	MakeDir( "sandbox/Documents" );
	WriteText( sandbox + "/Documents/sensors.json", "{ \"location\": { \"enabled\": false } }\n" );
	r = Lumora( { "--headless", "--frames", "3", "--sandbox", sandbox, kGames + "mapdenied" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "1\t-1\tLocation services are disabled.\tnil\n2\t-1\tLocation services are disabled.\tnil\nupdating\tfalse\n",
		r.out );
	EXPECT_EQ( "", r.err );
}

// Longitudes stay those of the globe: a tap answers a longitude in [-180, 180) after a drag
// across the antimeridian and after a region set past it, and a marker just past the
// antimeridian is drawn (and tapped) beside a centre just before it.
TEST_F( LumoraProgram, TheMapGoesRoundTheAntimeridian )
{
	const std::string dir = MakeDir( "antimeridian" );
	WriteText( dir + "/main.lua", R"LUA(
local frame = 1
local map = native.newMapView( 160, 240, 300, 300 )
map:setRegion( 0, 170, 10, 100 )
map:addMarker( 0, -175, { listener = function( e ) print( "marker", frame, string.format( "%.2f", e.longitude ) ) end } )
map:addEventListener( "mapLocation", function( e )
	print( "tap", frame, string.format( "%.2f %.2f", e.latitude, e.longitude ) )
end )
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 32 then map:setRegion( 0, 190, 10, 100 ) end
end )
)LUA" );
	// The map spans 10..310 across: 3 pixels a degree. The marker at -175 is 15 degrees east
	// of the centre (170), at x 205; a drag of 260 pixels to the left moves the centre 86.67
	// degrees east, to -103.33.
	std::string script = R"({"frame":4,"type":"tap","x":205,"y":232,"count":1})" "\n"
		R"({"frame":5,"type":"tap","x":160,"y":240,"count":1})" "\n"
		R"({"frame":6,"type":"tap","x":235,"y":240,"count":1})" "\n"
		R"({"frame":7,"type":"touch","phase":"began","x":300,"y":240,"id":1})" "\n";
	for ( int i = 1; i <= 20; i++ )
	{
		script += R"({"frame":)" + std::to_string( 7 + i ) + R"(,"type":"touch","phase":"moved","x":)" + std::to_string( 300 - 13 * i )
			+ R"(,"y":240,"id":1})" "\n";
	}
	script += R"({"frame":28,"type":"touch","phase":"ended","x":40,"y":240,"id":1})" "\n"
		R"({"frame":30,"type":"tap","x":160,"y":240,"count":1})" "\n"
		R"({"frame":34,"type":"tap","x":160,"y":240,"count":1})" "\n";
	WriteText( Path( "antimeridian.jsonl" ), script );
	Result r = Lumora( { "--headless", "--frames", "36", "--size", "320x480", "--script", Path( "antimeridian.jsonl" ), dir } );
	EXPECT_EQ( 0, r.status ) << r.err;
	const char* const expected[] = {
		"marker\t4\t-175.00\n", // drawn beside the centre, not 345 degrees away
		"tap\t5\t0.00 170.00\n",
		"tap\t6\t0.00 -165.00\n", // 25 degrees east of the centre, past the antimeridian
		"tap\t30\t0.00 -103.33\n", // dragged across the antimeridian
		"tap\t34\t0.00 -170.00\n", // a region set at 190 degrees east
	};
	for ( const char* line : expected ) { EXPECT_NE( std::string::npos, r.out.find( line ) ) << line << r.out; }
	EXPECT_EQ( std::string::npos, r.out.find( " 256." ) ) << r.out;
}

// n markers added in one frame, then removed by id in a later one: the main thread's
// processor time from the first call until the next frame starts, the frame's drawing of the
// map included, for both. The map is drawn once a frame however many markers changed, so four
// times the markers cost about four times as much (sixteen if each drew every marker). The
// captured frames show the pins after adding and none after removing.
TEST_F( LumoraProgram, MapMarkersCostInProportionToTheirNumber )
{
	auto run = [this]( int n, int round )
	{
		const std::string name = "markers-" + std::to_string( n ) + "-" + std::to_string( round );
		const std::string game = MakeDir( name );
		WriteText( game + "/main.lua", std::string( kThreadClockLua ) + "local n = " + std::to_string( n ) + R"LUA(
display.setDefault( "background", 0, 0, 0 )
local map = native.newMapView( 160, 240, 300, 300 )
map:setRegion( 0, 0, 1, 1 )
local frame, start, spent, ids = 0, nil, 0, {}
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 3 or frame == 7 then spent = spent + threadClock() - start end
	if frame == 2 then
		start = threadClock()
		for i = 1, n do ids[i] = map:addMarker( ( i % 41 - 20 ) * 0.022, ( i % 37 - 18 ) * 0.025 ) end
	elseif frame == 6 then
		start = threadClock()
		for i = 1, n do map:removeMarker( ids[i] ) end
	elseif frame == 8 then
		print( string.format( "RESULT %.6f", spent ) )
	end
end )
)LUA" );
		const std::string added = Path( name + "-added.png" ), removed = Path( name + "-removed.png" );
		Result r = Lumora( { "--headless", "--frames", "10", "--size", "320x480", "--capture", "4:" + added, "--capture",
			"9:" + removed, game } );
		EXPECT_EQ( 0, r.status ) << r.err;
		const auto pin = []( int red, int green, int blue ) { return 214 == red && 40 == green && 40 == blue; };
		const auto ground = []( int red, int green, int blue ) { return 236 == red && 232 == green && 220 == blue; };
		const FrameProbe::Frame before = Decode( added ), after = Decode( removed );
		EXPECT_GT( before.Count( 10, 90, 310, 390, pin ), 1000 ) << "the pins show once added";
		EXPECT_EQ( 0, after.Count( 0, 0, 320, 480, pin ) ) << "no pin shows once they are removed";
		EXPECT_GT( after.Count( 10, 90, 310, 390, ground ), 80000 ) << "the map itself still shows";
		return ResultOf( r );
	};
	const double small = LeastOfThree( [&run]( int round ) { return run( 600, round ); } );
	const double large = LeastOfThree( [&run]( int round ) { return run( 2400, round ); } );
	ASSERT_GT( small, 0.0 );
	ASSERT_GT( large, 0.0 );
	EXPECT_LT( large / small, 8.0 ) << "600 markers: " << small << " s, 2400: " << large << " s";
}

} // namespace
