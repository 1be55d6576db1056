// The map view end to end: marker ids and keys, the user's location before and after
// authorisation (granted and denied), forward and reverse geocoding from the gazetteer in
// the game's services.json, scripted taps on markers and on the map, and the drawn model
// (graticule, pins, an image marker, the user's dot) in captured frames.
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

} // namespace
