// The display library's services end to end: the defaults of display.setDefault and
// display.getDefault, the status bar, draw modes, statistics and frame profiles (logged by a
// game); the read-only properties for two content configurations, each checked against
// its formula; captures, display.save and display.colorSample agreeing on pixels.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::Result;

class DisplayServices : public ProgramRunner::LumoraProgram
{
	protected:
		// Copies a game folder into the test directory (config.lua may then be written).
		std::string CopyGame( const std::string& name )
		{
			const std::string to = Path( name );
			EXPECT_EQ( 0, system( ( "cp -r '" + ProgramRunner::kGames + name + "' '" + to + "'" ).c_str() ) );
			return to;
		}
};

TEST_F( DisplayServices, DefaultsRoundTripAndProfilesRecordTheListeners )
{
	Result r = Lumora( { "--headless", "--frames", "4", ProgramRunner::kGames + "displaydefaults" } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "displaydefaults.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

// "name value" lines of the log.
std::map< std::string, std::string >
ReadValues( const std::string& log )
{
	std::map< std::string, std::string > values;
	std::istringstream in( log );
	std::string line;
	while ( std::getline( in, line ) )
	{
		const size_t tab = line.find( '\t' );
		if ( std::string::npos != tab ) { values[line.substr( 0, tab )] = line.substr( tab + 1 ); }
	}
	return values;
}

TEST_F( DisplayServices, PropertiesAnswerTheirFormulasForTwoContentConfigurations )
{
	// A 640 x 1136 screen. Letterbox and zoomEven scale both axes alike, by the larger and
	// the smaller of the two ratios of content to pixels; the content is centred.
	struct Case
	{
		const char* config;
		double contentW, contentH;
		bool letterbox;
		int fps;
		const char* suffix;
	};
	const Case cases[] =
	{
		{ "width = 320, height = 480, scale = 'letterbox', fps = 60, imageSuffix = { ['@2x'] = 1.5 }", 320, 480, true,
			60, "@2x" },
		{ "width = 321, height = 400, scale = 'zoomEven'", 321, 400, false, 30, "nil" },
	};
	const double pw = 640, ph = 1136;
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.config );
		const std::string game = CopyGame( "displayprops" );
		std::ofstream( game + "/config.lua" ) << "application = { content = { " << c.config << " } }\n";
		Result r = Lumora( { "--headless", "--frames", "1", "--size", "640x1136", game } );
		ASSERT_EQ( 0, r.status ) << r.err;

		const double rx = c.contentW / pw, ry = c.contentH / ph;
		const double s = c.letterbox ? std::max( rx, ry ) : std::min( rx, ry );
		// Letterbox shows the whole screen; zoomEven only the whole screen pixels' worth of
		// the content.
		const double actualW = c.letterbox ? pw * s : std::min( c.contentW, std::floor( pw * s ) );
		const double actualH = c.letterbox ? ph * s : std::min( c.contentH, std::floor( ph * s ) );
		const double originX = ( actualW - c.contentW ) / 2, originY = ( actualH - c.contentH ) / 2;
		const double viewW = std::min( c.contentW, actualW ), viewH = std::min( c.contentH, actualH );
		const std::map< std::string, double > expected =
		{
			{ "contentWidth", c.contentW }, { "contentHeight", c.contentH },
			{ "stageWidth", c.contentW }, { "stageHeight", c.contentH },
			{ "viewableContentWidth", std::floor( viewW ) }, { "viewableContentHeight", std::floor( viewH ) },
			// The status bar shows at launch: 20 points, one pixel each on this host.
			{ "statusBarHeight", 20 }, { "fps", (double)c.fps },
			{ "screenOriginX", -originX }, { "screenOriginY", -originY },
			{ "contentScaleX", s }, { "contentScaleY", s },
			{ "contentCenterX", c.contentW / 2 }, { "contentCenterY", c.contentH / 2 },
			{ "pixelWidth", pw }, { "pixelHeight", ph },
			{ "actualContentWidth", actualW }, { "actualContentHeight", actualH },
			{ "topStatusBarContentHeight", 20 * s }, { "bottomStatusBarContentHeight", 0 },
			// No insets on this host: the safe area is the whole screen.
			{ "safeScreenOriginX", -originX }, { "safeScreenOriginY", -originY },
			{ "safeActualContentWidth", actualW }, { "safeActualContentHeight", actualH },
		};
		const std::map< std::string, std::string > values = ReadValues( r.out );
		for ( const auto& e : expected )
		{
			SCOPED_TRACE( e.first );
			ASSERT_TRUE( values.count( e.first ) );
			EXPECT_NEAR( e.second, std::stod( values.at( e.first ) ), 1e-3 );
		}
		EXPECT_EQ( c.suffix, values.at( "imageSuffix" ) );
		EXPECT_EQ( "true", values.at( "currentStage" ) );
		EXPECT_EQ( "nil", values.at( "unknown" ) );
		EXPECT_NE( std::string::npos, r.out.find( "display.stageWidth has been deprecated. Use display.contentWidth instead" ) );
		EXPECT_NE( std::string::npos, r.out.find( "display.stageHeight has been deprecated. Use display.contentHeight instead" ) );
	}
}

// The status bar's height, in points and in content units, is 0 while it is hidden and back
// when it shows again.
TEST_F( DisplayServices, TheTopStatusBarHeightFollowsTheStatusBar )
{
	MakeDir( "game" );
	ProgramRunner::WriteText( Path( "game/config.lua" ), "application = { content = { width = 320, height = 480, scale = 'letterbox' } }\n" );
	ProgramRunner::WriteText( Path( "game/main.lua" ), R"(
		local function show( when )
			print( when, display.statusBarHeight, string.format( "%.1f", display.topStatusBarContentHeight ),
				display.bottomStatusBarContentHeight )
		end
		show( "launch" )
		display.setStatusBar( display.HiddenStatusBar )
		show( "hidden" )
		display.setStatusBar( display.DarkStatusBar )
		show( "dark" )
	)" );
	Result r = Lumora( { "--headless", "--frames", "1", "--size", "640x960", Path( "game" ) } );
	ASSERT_EQ( 0, r.status ) << r.err;
	// Two pixels a content unit: the 20 pixels of the bar are 10 units.
	EXPECT_EQ( "launch\t20\t10.0\t0\nhidden\t0\t0.0\t0\ndark\t20\t10.0\t0\n", r.out );
	EXPECT_EQ( "", r.err );
}

} // namespace

namespace
{

// The byte values of "sample x y r g b a" lines.
struct Sample
{
	int x, y, r, g, b, a;
};

std::vector< Sample >
ReadSamples( const std::string& log )
{
	std::vector< Sample > samples;
	std::istringstream in( log );
	std::string line;
	while ( std::getline( in, line ) )
	{
		Sample s;
		if ( 6 == sscanf( line.c_str(), "sample\t%d\t%d\t%d\t%d\t%d\t%d", &s.x, &s.y, &s.r, &s.g, &s.b, &s.a ) )
		{
			samples.push_back( s );
		}
	}
	return samples;
}

int
AlphaAt( const Frame& frame, unsigned x, unsigned y )
{
	if ( frame.channels < 4 || x >= frame.width || y >= frame.height ) { return 255; }
	return frame.pixels[( (size_t)y * frame.width + x ) * frame.channels + 3];
}

bool
Exists( const std::string& path )
{
	return std::ifstream( path ).good();
}

TEST_F( DisplayServices, SavedFilesHoldThePixelsColorSampleReports )
{
	const std::string sandbox = MakeDir( "sandbox" );
	const std::string absolute = "/tmp/absolute.png";
	remove( absolute.c_str() );
	const std::string before = Path( "f3.png" ), after = Path( "f5.png" );
	Result r = Lumora( { "--headless", "--frames", "5", "--sandbox", sandbox, "--capture", "3:" + before, "--capture",
		"5:" + after, ProgramRunner::kGames + "captures" } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "captures.log" ), r.out );
	EXPECT_EQ( "", r.err );

	// The group spans (30, 30) to (280, 430): the files are 250 x 400, the group's top-left
	// corner their first pixel.
	const std::string documents = sandbox + "/Documents/";
	const Frame shot = Decode( documents + "shot.png" ), backdrop = Decode( documents + "backdrop.png" );
	const Frame jpeg = Decode( documents + "shot.jpg" );
	ASSERT_EQ( 250u, shot.width );
	ASSERT_EQ( 400u, shot.height );
	ASSERT_EQ( 250u, jpeg.width );
	ASSERT_EQ( 400u, backdrop.height );

	const std::vector< Sample > samples = ReadSamples( r.out );
	ASSERT_EQ( 5u, samples.size() );
	for ( const Sample& s : samples )
	{
		SCOPED_TRACE( std::to_string( s.x ) + "," + std::to_string( s.y ) );
		const unsigned px = (unsigned)( s.x - 30 ), py = (unsigned)( s.y - 30 );
		const std::string rgb = std::to_string( s.r ) + "," + std::to_string( s.g ) + "," + std::to_string( s.b );
		if ( "0,0,0" == rgb )
		{
			// Between the shapes: the screen shows its background, the group's picture is
			// transparent there, or the colour asked for.
			EXPECT_EQ( 0, AlphaAt( shot, px, py ) );
			EXPECT_EQ( "255,0,255", backdrop.At( px, py ) );
			continue;
		}
		EXPECT_EQ( rgb, shot.At( px, py ) );
		EXPECT_EQ( s.a, AlphaAt( shot, px, py ) );
		EXPECT_EQ( rgb, backdrop.At( px, py ) );
		const unsigned char* p = &jpeg.pixels[( (size_t)py * jpeg.width + px ) * jpeg.channels];
		EXPECT_NEAR( s.r, p[0], 16 );
		EXPECT_NEAR( s.g, p[1], 16 );
		EXPECT_NEAR( s.b, p[2], 16 );
	}

	// File names that leave the documents directory are refused.
	EXPECT_FALSE( Exists( sandbox + "/escape.png" ) );
	EXPECT_FALSE( Exists( sandbox + "/up.png" ) );
	EXPECT_FALSE( Exists( absolute ) );

	// Frame 3: the shapes, and the copy of the red square that captureBounds made at
	// (60, 420). Frame 5, in wireframe: outlines only.
	const Frame f3 = Decode( before ), f5 = Decode( after );
	const FrameProbe::Probe probes[] =
	{
		{ "inside the red square", 45, 60, "255,0,0", "0,0,0" },
		{ "inside the green square", 215, 65, "0,255,0", "0,0,0" },
		{ "inside the captured copy", 25, 450, "255,0,0", "0,0,0" },
		{ "background", 300, 200, "0,0,0", "0,0,0" },
	};
	FrameProbe::ExpectProbes( f3, f5, probes );
	int outline = 0, filled = 0;
	for ( unsigned y = 0; y < f5.height; y++ )
	{
		for ( unsigned x = 0; x < f5.width; x++ )
		{
			const std::string c = f5.At( x, y );
			if ( "255,255,255" == c ) { ++outline; }
			else if ( "0,0,0" != c ) { ++filled; }
		}
	}
	EXPECT_GT( outline, 400 ) << "the shapes' edges";
	EXPECT_EQ( 0, filled ) << "nothing is filled";
}

// On a screen that scales the content by a fraction, saved pictures of an object span every
// screen pixel the object covers: 100 units at 1.25 pixels a unit are 125 pixels, not 124.
TEST_F( DisplayServices, SavedPicturesOfAScaledScreenSpanTheWholePixelsTheObjectCovers )
{
	const std::string game = MakeDir( "scaled" );
	ProgramRunner::WriteText( game + "/config.lua", "application = { content = { width = 320, height = 480, scale = \"letterbox\" } }\n" );
	ProgramRunner::WriteText( game + "/main.lua",
		"for i, size in ipairs( { 100, 80 } ) do\n"
		"\tlocal r = display.newRect( 100, 60 + i * 120, size, size )\n"
		"\tdisplay.save( r, size .. \".png\" )\n"
		"end\n" );
	struct Case
	{
		const char* surface;
		unsigned pixels100, pixels80;
	};
	const Case cases[] = { { "400x600", 125, 100 }, { "480x720", 150, 120 }, { "640x960", 200, 160 }, { "320x480", 100, 80 } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.surface );
		const std::string sandbox = MakeDir( std::string( "sandbox-" ) + c.surface );
		Result r = Lumora( { "--headless", "--frames", "1", "--size", c.surface, "--sandbox", sandbox, game } );
		ASSERT_EQ( 0, r.status ) << r.err;
		const Frame big = Decode( sandbox + "/Documents/100.png" ), small = Decode( sandbox + "/Documents/80.png" );
		EXPECT_EQ( c.pixels100, big.width );
		EXPECT_EQ( c.pixels100, big.height );
		EXPECT_EQ( c.pixels80, small.width );
		EXPECT_EQ( c.pixels80, small.height );
	}
}

} // namespace
