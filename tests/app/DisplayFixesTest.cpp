// The display library through the lumora program: content properties on surfaces whose
// aspect differs from the content's (read in Lua, checked against a touch and against the
// pixels of a saved frame), display-object methods called with '.' instead of ':', and
// alphas combined as their product.
#include "ProgramRunner.h"
#include "platform/host/image/Rtt_HostImageDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using ProgramRunner::kExpected;
using ProgramRunner::kGames;
using ProgramRunner::ReadText;
using ProgramRunner::Result;

std::string
Quoted( const std::string& s )
{
	std::string q = "'";
	for ( char c : s ) { q += ( '\'' == c ) ? std::string( "'\\''" ) : std::string( 1, c ); }
	return q + "'";
}

class DisplayFixes : public ProgramRunner::LumoraProgram
{
};

// The RGBA pixel at (x, y) of a PNG that lumora saved; empty when it cannot be read.
std::vector< unsigned char >
PixelAt( const std::string& png, unsigned x, unsigned y )
{
	std::string bytes = ReadText( png );
	Rtt::HostImage::Pixels pixels;
	std::string error;
	if ( ! Rtt::HostImage::Decode( bytes.data(), bytes.size(), 0, 0, pixels, error ) || 4 != pixels.channels
		|| x >= pixels.width || y >= pixels.height )
	{
		ADD_FAILURE() << png << ": " << error;
		return {};
	}
	const unsigned char* p = pixels.data.get() + ( (size_t)y * pixels.width + x ) * 4;
	return std::vector< unsigned char >( p, p + 4 );
}

// ----------------------------------------------------------------------------

// 320 x 480 content on a 640 x 1136 surface: letterbox leaves 44 units above and below the
// content, zoomEven cuts 25 units off the left and right. The expected logs hold every content
// property; screenOriginX/Y are where the screen's top-left corner lies in content units, as
// a touch on the top-left pixel reports it. A 20-unit red square placed there covers the top-left
// pixels of the saved frame; the background (blue) shows just beyond it.
TEST_F( DisplayFixes, ScreenOriginIsTheContentPositionOfTheScreensTopLeftCorner )
{
	struct Case
	{
		const char* scale;
		const char* log;
		unsigned inside; // a pixel (inside, inside) still under the square
		unsigned outside; // the first pixel (outside, outside) beyond it
	};
	const Case cases[] = {
		{ "letterbox", "screenorigin-letterbox.log", 39, 41 }, // 2 pixels per unit
		{ "zoomEven", "screenorigin-zoomeven.log", 46, 48 }, // 1136 / 480 pixels per unit
	};
	const unsigned char red[4] = { 255, 0, 0, 255 }, blue[4] = { 0, 0, 255, 255 };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.scale );
		std::string game = Path( c.scale );
		ASSERT_EQ( 0, system( ( "cp -r " + Quoted( kGames + "screenorigin" ) + " " + Quoted( game ) ).c_str() ) );
		std::ofstream( game + "/config.lua" ) << "application = { content = { width = 320, height = 480, scale = '"
			<< c.scale << "' } }\n";
		std::string png = Path( std::string( c.scale ) + ".png" );
		Result r = Lumora( { "--headless", "--frames", "3", "--size", "640x1136", "--capture", "1:" + png,
			"--script", game + "/input.jsonl", game } );
		ASSERT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + c.log ), r.out );
		EXPECT_EQ( "", r.err );

		const struct { unsigned x, y; const unsigned char* rgba; } probes[] = {
			{ 0, 0, red }, { c.inside, c.inside, red }, { c.inside, 0, red }, { 0, c.inside, red },
			{ c.outside, c.outside, blue }, { c.outside, 0, blue }, { 0, c.outside, blue },
		};
		for ( const auto& p : probes )
		{
			EXPECT_EQ( std::vector< unsigned char >( p.rgba, p.rgba + 4 ), PixelAt( png, p.x, p.y ) )
				<< "pixel " << p.x << "," << p.y;
		}
	}
}

// Each method of rectangles, lines, groups and the stage, called as object.method( ... ),
// raises "ERROR: table expected. If this is a function call, you might have used '.' instead
// of ':'" and changes nothing; the game's log lists one line per method, then the object's
// state, then the same methods working when called with ':'.
TEST_F( DisplayFixes, MethodsCalledWithADotRaiseTheTableExpectedError )
{
	Result r = Lumora( { "--headless", "--frames", "1", kGames + "dotcalls" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "dotcalls.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

// White boxes on black, one to a cell along the frame's top: an object's alpha, a fill's
// alpha, a fill colour, a paint's alpha and alphas nested in groups each draw within one
// level of their product (x 255). The frame's bottom half stays black, so a frame read
// upside down fails.
TEST_F( DisplayFixes, AlphasDrawWithinOneLevelOfTheirProduct )
{
	struct Case
	{
		const char* lua; // builds into the group g; box( parent ) makes a white box
		double product;
	};
	const Case cases[] = {
		{ "box( g )", 1.0 },
		{ "box( g ).alpha = 0.5", 0.5 },
		{ "box( g ):setFillColor( 1, 1, 1, 0.5 )", 0.5 },
		{ "box( g ):setFillColor( 0.5 )", 0.5 },
		{ "box( g ).fill.a = 0.5", 0.5 },
		{ "g.alpha = 0.5; box( g ).alpha = 0.5", 0.25 },
		{ "g.alpha = 0.75; box( g ).alpha = 0.25", 0.1875 },
		{ "g.alpha = 0.25; box( g ).alpha = 0.75", 0.1875 },
		{ "g.alpha = 0.75; box( g ):setFillColor( 1, 1, 1, 0.75 )", 0.5625 },
		{ "g.alpha = 0.5; local h = display.newGroup(); g:insert( h ); h.alpha = 0.5; box( h ).alpha = 0.5", 0.125 },
		{ "g.alpha = 0.9; box( g ):setFillColor( 0.3, 1, 1, 0.7 )", 0.189 },
	};
	std::string main = "display.setDefault( 'background', 0, 0, 0 )\n"
		"local function box( parent ) return display.newRect( parent, 0, 0, 16, 16 ) end\n"
		"local cells = {}\n";
	for ( const Case& c : cases )
	{
		main += std::string( "cells[#cells + 1] = function( g ) " ) + c.lua + " end\n";
	}
	main += "for i, make in ipairs( cells ) do\n"
		"\tlocal g = display.newGroup()\n"
		"\tg.x, g.y = 20 * i, 20\n"
		"\tmake( g )\n"
		"end\n";
	std::string game = MakeDir( "alphas" );
	ProgramRunner::WriteText( game + "/main.lua", main );
	ProgramRunner::WriteText( game + "/config.lua", "application = { content = { width = 320, height = 480 } }\n" );
	std::string png = Path( "alphas.png" );
	Result r = Lumora( { "--headless", "--frames", "1", "--size", "320x480", "--capture", "1:" + png, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	for ( size_t i = 0; i < sizeof( cases ) / sizeof( cases[0] ); i++ )
	{
		SCOPED_TRACE( cases[i].lua );
		std::vector< unsigned char > p = PixelAt( png, 20 * (unsigned)( i + 1 ), 20 );
		ASSERT_EQ( 4u, p.size() );
		EXPECT_LE( std::fabs( p[0] - cases[i].product * 255.0 ), 1.0 ) << (int)p[0];
		std::vector< unsigned char > below = PixelAt( png, 20 * (unsigned)( i + 1 ), 460 );
		ASSERT_EQ( 4u, below.size() );
		EXPECT_EQ( 0, below[0] );
	}
}

} // namespace
