// The advertising plug-in in games run by the lumora program on the advertising simulation:
// their printed events and messages compared with expected logs, the banner's placements
// probed on captured frames, and the SDK key kept out of every output and file.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using ProgramRunner::kExpected;
using ProgramRunner::kGames;
using ProgramRunner::ReadText;
using ProgramRunner::Result;

const std::string kData = LUMORA_TEST_DATA;

class AdsGames : public ProgramRunner::LumoraProgram
{
	protected:
		// Runs a scenario of the test game headless on a sandbox of its own, with the control
		// module: the scenario's name and its services.json (when it has one) go into the
		// sandbox's Documents, and its input script (when it has one) is given.
		Result Run( const std::string& scenario, const char* frames, const std::vector< std::string >& extra = {} )
		{
			const std::string sandbox = MakeDir( "sandbox-" + scenario );
			const std::string documents = MakeDir( "sandbox-" + scenario + "/Documents" );
			ProgramRunner::WriteText( documents + "/scenario.txt", scenario + "\n" );
			const std::string settings = kData + "/services/" + scenario + ".json";
			if ( 0 == access( settings.c_str(), R_OK ) ) { ProgramRunner::WriteText( documents + "/services.json", ReadText( settings ) ); }
			std::vector< std::string > args = { "--headless", "--frames", frames, "--service-control", "--sandbox", sandbox,
				"--size", "320x480" };
			const std::string script = kData + "/scripts/" + scenario + ".jsonl";
			if ( 0 == access( script.c_str(), R_OK ) ) { args.insert( args.end(), { "--script", script } ); }
			args.insert( args.end(), extra.begin(), extra.end() );
			args.push_back( kGames + "ads" );
			return Lumora( args );
		}
};

TEST_F( AdsGames, GamesPrintWhatTheirExpectedLogsSay )
{
	struct Case { const char* name; const char* frames; };
	const Case cases[] = {
		{ "initialise", "40" }, // init forms, functions before init, recorded settings
		{ "args", "60" }, // argument checks and the forms of the ad type
		{ "fill", "700" }, // fill scripts and load retries on the engine clock
		{ "banner", "180" }, // banner placements, sizes and the service's banner callbacks
		{ "rewarded", "260" }, // rewarded and interstitial flows driven by script lines
		{ "collect", "60" }, // events on their way when the library is collected, reopening
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		Result r = Run( c.name, c.frames );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + "ads-" + c.name + ".log" ), r.out );
		EXPECT_EQ( "", r.err );
	}
}

TEST_F( AdsGames, AGameEndedByOsExitLeavesNothingOfTheLibraryBehind )
{
	// os.exit ends the run without closing Lua, so the library's finalizer never releases the
	// listener it keeps for each ad type: the delegates free those records as they end (a
	// sanitizer build's leak check sees any left).
	Result r = Run( "exit", "60" );
	EXPECT_EQ( 7, r.status ) << r.err;
	EXPECT_NE( std::string::npos, r.out.find( "exits\n" ) ) << r.out;
	EXPECT_EQ( std::string::npos, r.err.find( "Sanitizer" ) ) << r.err;
}

TEST_F( AdsGames, BannerPanelSitsWhereEachPlacementPutsIt )
{
	// Frame: the top edge and height of the banner panel, on a black scene 320 x 480.
	struct Shot { int frame; int top; int height; const char* what; };
	const Shot shots[] = {
		{ 20, 430, 50, "bottom, no safe area" },
		{ 50, 215, 50, "center" },
		{ 80, 430, 50, "far below: moved to the bottom edge" },
		{ 110, 380, 50, "negative y from the bottom" },
		{ 140, 0, 90, "leaderboard at the top" },
		{ 170, 115, 250, "medium rectangle in the center" },
	};
	std::vector< std::string > extra;
	for ( const Shot& s : shots )
	{
		extra.push_back( "--capture" );
		extra.push_back( std::to_string( s.frame ) + ":" + Path( "banner" + std::to_string( s.frame ) + ".png" ) );
	}
	Result r = Run( "banner", "180", extra );
	ASSERT_EQ( 0, r.status ) << r.err;
	const std::string black = "0,0,0";
	for ( const Shot& s : shots )
	{
		SCOPED_TRACE( s.what );
		FrameProbe::Frame f = FrameProbe::Decode( Path( "banner" + std::to_string( s.frame ) + ".png" ) );
		ASSERT_EQ( 320u, f.width );
		ASSERT_EQ( 480u, f.height );
		const std::string panel = f.At( 160, (unsigned)( s.top + s.height / 2 ) );
		EXPECT_NE( black, panel );
		// The panel fills the rows from its top edge to its bottom edge, and no others.
		EXPECT_NE( black, f.At( 160, (unsigned)s.top ) );
		EXPECT_NE( black, f.At( 160, (unsigned)( s.top + s.height - 1 ) ) );
		if ( s.top > 0 ) { EXPECT_EQ( black, f.At( 160, (unsigned)( s.top - 1 ) ) ); }
		if ( s.top + s.height < 480 ) { EXPECT_EQ( black, f.At( 160, (unsigned)( s.top + s.height ) ) ); }
		// Banners span the view's width; so does the medium rectangle's container here.
		EXPECT_NE( black, f.At( 1, (unsigned)( s.top + s.height / 2 ) ) );
		EXPECT_NE( black, f.At( 318, (unsigned)( s.top + s.height / 2 ) ) );
	}
}

TEST_F( AdsGames, FullScreenAdCoversTheView )
{
	Result r = Run( "rewarded", "60", { "--capture", "5:" + Path( "before.png" ),
		"--capture", "50:" + Path( "rewarded.png" ) } );
	ASSERT_EQ( 0, r.status ) << r.err;
	FrameProbe::Frame before = FrameProbe::Decode( Path( "before.png" ) );
	FrameProbe::Frame during = FrameProbe::Decode( Path( "rewarded.png" ) );
	const FrameProbe::Probe probes[] = {
		{ "top left", 10, 10, "0,0,0", "" },
		{ "centre", 160, 240, "0,0,0", "" },
		{ "bottom right", 310, 470, "0,0,0", "" },
	};
	for ( const FrameProbe::Probe& p : probes )
	{
		SCOPED_TRACE( p.what );
		EXPECT_EQ( p.before, before.At( p.x, p.y ) );
		EXPECT_NE( "0,0,0", during.At( p.x, p.y ) );
	}
}

TEST_F( AdsGames, CollectedLibraryTakesItsBannerOffTheScreen )
{
	// The banner shown at the top in frame 20 (its log shows it placed there) went with the
	// library collected in the same frame: the next frame has no panel.
	Result r = Run( "collect", "30", { "--capture", "21:" + Path( "collected.png" ) } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_NE( std::string::npos, r.out.find( "container.frame: {{0, 0}, {320, 50}}" ) ) << r.out;
	FrameProbe::Frame after = FrameProbe::Decode( Path( "collected.png" ) );
	EXPECT_EQ( "0,0,0", after.At( 20, 25 ) );
	EXPECT_EQ( "0,0,0", after.At( 160, 1 ) );
}

TEST_F( AdsGames, SdkKeyIsNeverWrittenAndBadListenersOrSettingsDoNotStopTheRun )
{
	Result key = Run( "key", "60" );
	Result plist = Run( "initialise", "40" );
	// A table without an "adsRequest" function is refused at init; one with it gets every
	// event through that method, and no delivery fails.
	EXPECT_EQ( 0, key.status ) << key.err;
	EXPECT_NE( std::string::npos, key.out.find( "listener expected, got: table" ) ) << key.out;
	EXPECT_NE( std::string::npos, key.out.find( "still running, loaded\ttrue" ) ) << key.out;
	EXPECT_NE( std::string::npos, key.out.find( "Invalid option 'foo'" ) ) << key.out;
	EXPECT_NE( std::string::npos, key.out.find( "init() should only be called once" ) ) << key.out;
	EXPECT_NE( std::string::npos, key.out.find( "table listener\tadsRequest\tloaded\tinterstitial" ) ) << key.out;
	EXPECT_EQ( std::string::npos, key.out.find( "is not a function" ) ) << key.out;
	// Its services.json has an outcome the simulation does not know: the section is refused.
	EXPECT_NE( std::string::npos, key.err.find( "units.unit.fills holds an outcome that is not" ) ) << key.err;
	std::string written = key.out + key.err + plist.out + plist.err;
	std::string files;
	for ( const std::string& name : { std::string( "sandbox-key" ), std::string( "sandbox-initialise" ) } )
	{
		std::string command = "cat $(find '" + Path( name ) + "' -type f) > '" + Path( name + ".all" ) + "' 2>/dev/null";
		if ( 0 != system( command.c_str() ) ) {}
		files += ReadText( Path( name + ".all" ) );
	}
	EXPECT_NE( std::string::npos, files.find( "sdkKeyGiven" ) ) << "the simulation's state was not written";
	for ( const char* secret : { "PLIST-KEY", "OPTION-KEY", "OTHER-KEY", "51c0ffee", "0badc0de", "feedface" } )
	{
		SCOPED_TRACE( secret );
		EXPECT_EQ( std::string::npos, written.find( secret ) );
		EXPECT_EQ( std::string::npos, files.find( secret ) );
	}
}

TEST_F( AdsGames, ScriptFieldsAndKeptCountsOfTheWrongTypeNeverEndTheRun )
{
	// A game that shows an interstitial for five seconds; script lines name its type with a
	// number and give a message that is not text; the kept state holds its counts as other
	// types, as a file edited by hand would.
	const std::string game = MakeDir( "typed" );
	ProgramRunner::WriteText( game + "/main.lua", R"(
		local ads = require "plugin.applovinMax"
		local services = require "lumora.services"
		ads.init( function( e ) print( e.phase, e.type, e.response ) end, {} )
		ads.load( "interstitial", { iOSUnitId = "long" } )
		timer.performWithDelay( 300, function() ads.show( "interstitial" ) end )
		timer.performWithDelay( 1000, function()
			ads.showDebugger()
			local state = services.state( "ads" )
			print( "counts", state.initializations, state.shows, state.mediationDebuggerShown )
		end )
	)" );
	ProgramRunner::WriteText( game + "/services.json",
		R"({ "ads": { "defaults": { "loadDelay": 0.1 }, "units": { "long": { "duration": 5 } } } })" );
	MakeDir( "typed-sandbox/Library/Services/ads" );
	ProgramRunner::WriteText( Path( "typed-sandbox/Library/Services/ads/state.json" ),
		R"({ "initializations": "many", "shows": {}, "mediationDebuggerShown": 1e40 })" );
	ProgramRunner::WriteText( Path( "typed.jsonl" ),
		"{\"frame\":20,\"type\":\"service\",\"service\":\"ads\",\"event\":\"click\",\"adType\":7}\n"
		"{\"frame\":20,\"type\":\"service\",\"service\":\"ads\",\"event\":\"displayFailed\",\"adType\":\"interstitial\","
		"\"message\":[1]}\n" );
	Result r = Lumora( { "--headless", "--frames", "40", "--service-control", "--sandbox", Path( "typed-sandbox" ),
		"--script", Path( "typed.jsonl" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_NE( std::string::npos,
		r.err.find( "script line 1: ads event needs an adType of banner, interstitial or rewardedVideo\n" ) ) << r.err;
	// The display failure without a text message is reported with the simulation's own.
	EXPECT_NE( std::string::npos, r.out.find( "failed\tinterstitial\tSimulated display failure\n" ) ) << r.out;
	EXPECT_NE( std::string::npos, r.out.find( "counts\t1\t1\t1\n" ) ) << r.out;
}

} // namespace
