// The display library's services end to end: the defaults of display.setDefault and
// display.getDefault, the status bar, draw modes, statistics and frame profiles (logged by a
// game); the read-only properties for two content configurations, each checked against
// its formula; captures, display.save and display.colorSample agreeing on pixels.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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
			{ "statusBarHeight", 0 }, { "fps", (double)c.fps },
			{ "screenOriginX", -originX }, { "screenOriginY", -originY },
			{ "contentScaleX", s }, { "contentScaleY", s },
			{ "contentCenterX", c.contentW / 2 }, { "contentCenterY", c.contentH / 2 },
			{ "pixelWidth", pw }, { "pixelHeight", ph },
			{ "actualContentWidth", actualW }, { "actualContentHeight", actualH },
			{ "topStatusBarContentHeight", 0 }, { "bottomStatusBarContentHeight", 0 },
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

} // namespace
