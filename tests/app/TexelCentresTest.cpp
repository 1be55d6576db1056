// Pixel-aligned images through lumora: an image drawn at its own size with whole-pixel
// coordinates samples exactly its texels, wherever on the surface it is drawn. The game
// draws one 32x32 image (black, with a white square from texel 8 on) at a few places and
// prints each place; every copy must show the square's edges crisp, with no white bleeding
// into the black row and column next to them.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::Result;

class TexelCentres : public ProgramRunner::LumoraProgram
{
};

struct Placement
{
	unsigned x, y;
};

std::vector< Placement >
PlacementsFrom( const std::string& out )
{
	std::vector< Placement > placements;
	std::istringstream lines( out );
	std::string line;
	while ( std::getline( lines, line ) )
	{
		Placement p;
		if ( 2 == sscanf( line.c_str(), "image %u %u", &p.x, &p.y ) )
		{
			placements.push_back( p );
		}
	}
	return placements;
}

TEST_F( TexelCentres, PixelAlignedImageShowsItsTexelsAnywhereOnTheSurface )
{
	const char* const sizes[] = { "640x480", "1024x768" };
	for ( const char* size : sizes )
	{
		SCOPED_TRACE( size );
		const std::string framePath = Path( std::string( size ) + ".png" );
		Result r = Lumora( { "--headless", "--size", size, "--frames", "2", "--capture", "1:" + framePath,
			ProgramRunner::kGames + "texelcentres" } );
		ASSERT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( "", r.err );

		const std::vector< Placement > placements = PlacementsFrom( r.out );
		ASSERT_EQ( 3u, placements.size() ) << r.out;
		const Frame frame = Decode( framePath );
		ASSERT_EQ( std::string( size ), std::to_string( frame.width ) + "x" + std::to_string( frame.height ) );

		struct Probe
		{
			const char* what;
			unsigned dx, dy;
			const char* expected;
		};
		const Probe probes[] =
		{
			{ "top left texel", 0, 0, "0,0,0" },
			{ "black row above the square", 20, 7, "0,0,0" },
			{ "square's top row", 20, 8, "255,255,255" },
			{ "black column left of the square", 7, 20, "0,0,0" },
			{ "square's left column", 8, 20, "255,255,255" },
			{ "bottom right texel", 31, 31, "255,255,255" },
			{ "just below the image", 20, 32, "0,0,0" },
		};
		for ( const Placement& p : placements )
		{
			for ( const Probe& probe : probes )
			{
				SCOPED_TRACE( std::string( probe.what ) + " of the image at " + std::to_string( p.x ) + ","
					+ std::to_string( p.y ) );
				EXPECT_EQ( probe.expected, frame.At( p.x + probe.dx, p.y + probe.dy ) );
			}
		}
	}
}

} // namespace
