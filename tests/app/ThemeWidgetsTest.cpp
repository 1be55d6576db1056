// The widgets drawn from the theme sheets, end to end: every kind with every theme on screen
// (probed pixels in each theme's colours), their gestures from a script (slider drag,
// toggles, segment and tab selection, stepper presses and a held press, picker wheel drags
// and taps, typing into a search field), misuse answered by clear errors, and the bundle
// carrying the theme sheets.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::Result;

class ThemeWidgets : public ProgramRunner::LumoraProgram
{
};

TEST_F( ThemeWidgets, EveryKindShowsWithEveryTheme )
{
	// Theme k is on screen from frame 10k - 9 to 10k; the capture of frame 10k - 5 shows it.
	struct Theme { const char* name; int frame; const char* accent; const char* track; };
	const Theme themes[] = {
		{ "ios7", 5, "0,122,255", "183,183,183" },
		{ "ios", 15, "52,120,246", "160,160,160" },
		{ "android", 25, "255,153,0", "100,100,100" },
		{ "android_holo_dark", 35, "51,181,229", "110,110,110" },
		{ "android_holo_light", 45, "51,181,229", "176,176,176" },
	};
	std::vector< std::string > args = { "--headless", "--frames", "50" };
	for ( const Theme& t : themes )
	{
		args.push_back( "--capture" );
		args.push_back( std::to_string( t.frame ) + ":" + Path( std::string( t.name ) + ".png" ) );
	}
	args.push_back( ProgramRunner::kGames + "widgetthemes" );
	Result r = Lumora( args );
	ASSERT_EQ( 0, r.status ) << r.err;
	// Per theme: how many frames its entries name (the button's, scroll bar's and table
	// view's included), none missing from its sheet; each widget's size.
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "widgetthemes.log" ), r.out );
	EXPECT_EQ( "", r.err );

	for ( const Theme& t : themes )
	{
		SCOPED_TRACE( t.name );
		const Frame f = Decode( Path( std::string( t.name ) + ".png" ) );
		ASSERT_EQ( 480u, f.width );
		struct Probe { const char* what; unsigned x, y; const char* expected; };
		const Probe probes[] = {
			{ "slider fill left of the handle (value 50)", 280, 34, t.accent },
			{ "slider track right of the handle", 400, 34, t.track },
			{ "switch on: its track's left end", 238, 90, t.accent },
			{ "progress fill (half)", 280, 230, t.accent },
			{ "progress track past the fill", 400, 230, t.track },
			{ "background", 300, 400, "0,0,0" },
		};
		for ( const Probe& p : probes )
		{
			SCOPED_TRACE( p.what );
			EXPECT_EQ( p.expected, f.At( p.x, p.y ) );
		}
	}
}

TEST_F( ThemeWidgets, RespondToTheirGestures )
{
	const std::string game = ProgramRunner::kGames + "widgetgestures";
	const std::string before = Path( "f1.png" ), after = Path( "f125.png" );
	Result r = Lumora( { "--headless", "--frames", "165", "--capture", "1:" + before, "--capture", "125:" + after,
		"--script", game + "/input.jsonl", game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	// The log holds every listener call: slider values 75, 100 (clamped) and 25, a vertical
	// slider from 25 to 90 (0 at its bottom); the on/off switch toggled once (the second
	// press was lifted outside it); the second radio button taking over; the check box
	// ticked, then left alone once disabled; segments 4 and 1;
	// stepper steps, then a held press repeating every 300 ms and every 150 ms after two
	// repeats, stopped by the maximum, and no step after the stepper was removed while held;
	// the picker's first column dragged up 85 pixels and held still settling two rows on,
	// then flung past its last row settling on it; the second column tapped a row below the
	// band; the third tab; the search field's editing; a removed spinner no longer turning.
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "widgetgestures.log" ), r.out );
	EXPECT_EQ( "", r.err );

	const Frame f1 = Decode( before ), f125 = Decode( after );
	const FrameProbe::Probe probes[] = {
		{ "on/off switch: off, then on", 40, 110, "255,255,255", "0,122,255" },
		{ "slider fill at 35%: filled at 50, not at 25", 120, 40, "0,122,255", "183,183,183" },
		{ "check box: empty, then ticked", 245, 105, "255,255,255", "0,122,255" },
		{ "first radio button: on, then off", 150, 110, "0,122,255", "0,0,0" },
		{ "second radio button: off, then on", 200, 110, "0,0,0", "0,122,255" },
		{ "third tab's highlight", 345, 600, "247,247,247", "185,216,249" },
	};
	FrameProbe::ExpectProbes( f1, f125, probes );
}

// The gallery in graphics compatibility mode 1 (colours 0..255, objects placed by their
// centres): each widget's box starts where its left and top say, the scroll view's white
// background and its content show where they belong, and scripted presses reach the button,
// slider, switch, segment, stepper, tab and table row.
TEST_F( ThemeWidgets, CompatibilityModeGalleryIsPlacedAndPressed )
{
	const std::string game = ProgramRunner::kGames + "widgetcompat";
	const std::string before = Path( "f2.png" ), after = Path( "f26.png" );
	Result r = Lumora( { "--headless", "--frames", "26", "--capture", "2:" + before, "--capture", "26:" + after,
		"--script", game + "/input.jsonl", game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	// Each widget's content bounds (they start at its left and top), then what each press did.
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "widgetcompat.log" ), r.out );
	EXPECT_EQ( "", r.err );

	const Frame f2 = Decode( before ), f26 = Decode( after );
	const FrameProbe::Probe probes[] = {
		{ "left of the button (it starts at x 10)", 5, 30, "0,0,0", "0,0,0" },
		{ "inside the button's left edge", 14, 30, "255,255,255", "255,255,255" },
		{ "slider fill (50, then 75)", 40, 84, "0,122,255", "0,122,255" },
		{ "progress fill (half)", 20, 125, "0,122,255", "0,122,255" },
		{ "progress track past the fill", 150, 125, "183,183,183", "183,183,183" },
		{ "picker background (it starts at x 10)", 15, 320, "255,255,255", "255,255,255" },
		{ "scroll view content at its top left corner", 250, 220, "255,0,0", "255,0,0" },
		{ "scroll view background", 430, 400, "255,255,255", "255,255,255" },
		{ "switch track: off, then on", 250, 25, "255,255,255", "0,122,255" },
		{ "second tab: then selected", 300, 600, "247,247,247", "185,216,249" },
	};
	FrameProbe::ExpectProbes( f2, f26, probes );
}

TEST_F( ThemeWidgets, MisuseGetsClearErrorsAndTheGamesOwnSheetWins )
{
	Result r = Lumora( { "--headless", "--frames", "2", ProgramRunner::kGames + "widgeterrors" } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "widgeterrors.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

TEST_F( ThemeWidgets, BundlesCarryTheThemeSheets )
{
	const std::string bundle = Path( "bundle" );
	Result r = Lumora( { "build", ProgramRunner::kGames + "widgeterrors", bundle } );
	ASSERT_EQ( 0, r.status ) << r.err;
	for ( const char* theme : { "ios7", "ios", "android", "android_holo_dark", "android_holo_light" } )
	{
		SCOPED_TRACE( theme );
		const std::string name = std::string( "widget_theme_" ) + theme + ".png";
		const std::string carried = ReadText( bundle + "/LumoraResources.bundle/" + name );
		EXPECT_FALSE( carried.empty() );
		EXPECT_EQ( ReadText( LUMORA_SOURCE_DIR "/lua/resources/" + name ), carried );
	}
	// The game's own file keeps its place beside the engine's copy.
	EXPECT_EQ( "not a picture\n", ReadText( bundle + "/widget_theme_android.png" ) );

	// A damaged copy is put right by the next build; a bundle whose resources folder cannot
	// be written fails with a message.
	ProgramRunner::WriteText( bundle + "/LumoraResources.bundle/widget_theme_ios.png", "damaged" );
	r = Lumora( { "build", ProgramRunner::kGames + "widgeterrors", bundle } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( LUMORA_SOURCE_DIR "/lua/resources/widget_theme_ios.png" ),
		ReadText( bundle + "/LumoraResources.bundle/widget_theme_ios.png" ) );

	const std::string blocked = Path( "blocked" );
	MakeDir( "blocked" );
	ProgramRunner::WriteText( blocked + "/LumoraResources.bundle", "a file in the way" );
	r = Lumora( { "build", ProgramRunner::kGames + "widgeterrors", blocked } );
	EXPECT_EQ( 1, r.status );
	EXPECT_NE( std::string::npos, r.err.find( "LumoraResources.bundle/widget_theme_" ) ) << r.err;
}

} // namespace
