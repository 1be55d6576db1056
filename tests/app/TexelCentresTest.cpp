// Pixel-aligned images through lumora: an image drawn at its own size with whole-pixel
// coordinates samples exactly its texels, wherever on the surface it is drawn. The game
// draws one 32x32 image (black, with a white square from texel 8 on) at a few places and
// prints each place; every copy must show the square's edges crisp, with no white bleeding
// into the black row and column next to them. The same text drawn at a few places must
// cover the same pixels in each copy.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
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
	unsigned x, y, width, height;
};

// The "image x y" or "text x y width height" lines the game printed.
std::vector< Placement >
PlacementsFrom( const std::string& out, const char* kind )
{
	std::vector< Placement > placements;
	std::istringstream lines( out );
	std::string line;
	const std::string format = std::string( kind ) + " %u %u %u %u";
	while ( std::getline( lines, line ) )
	{
		Placement p = { 0, 0, 0, 0 };
		if ( sscanf( line.c_str(), format.c_str(), &p.x, &p.y, &p.width, &p.height ) >= 2 )
		{
			placements.push_back( p );
		}
	}
	return placements;
}

// The pixels of the frame in a placement's rectangle, row by row.
std::vector< std::string >
Block( const Frame& frame, const Placement& p )
{
	std::vector< std::string > pixels;
	for ( unsigned y = p.y; y < p.y + p.height; ++y )
	{
		for ( unsigned x = p.x; x < p.x + p.width; ++x )
		{
			pixels.push_back( frame.At( x, y ) );
		}
	}
	return pixels;
}

TEST_F( TexelCentres, PixelAlignedImageAndTextLookTheSameAnywhereOnTheSurface )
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

		const std::vector< Placement > placements = PlacementsFrom( r.out, "image" );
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

		const std::vector< Placement > texts = PlacementsFrom( r.out, "text" );
		ASSERT_EQ( 3u, texts.size() ) << r.out;
		const std::vector< std::string > first = Block( frame, texts[0] );
		ASSERT_GT( texts[0].width * texts[0].height, 0u );
		EXPECT_NE( first.end(), std::find_if( first.begin(), first.end(),
			[]( const std::string& pixel ) { return pixel != "0,0,0"; } ) ) << "the text shows";
		for ( size_t i = 1; i < texts.size(); ++i )
		{
			SCOPED_TRACE( "text at " + std::to_string( texts[i].x ) + "," + std::to_string( texts[i].y ) );
			ASSERT_EQ( texts[0].width, texts[i].width );
			ASSERT_EQ( texts[0].height, texts[i].height );
			const std::vector< std::string > block = Block( frame, texts[i] );
			size_t differing = 0;
			for ( size_t k = 0; k < first.size(); ++k )
			{
				differing += first[k] != block[k] ? 1 : 0;
			}
			EXPECT_EQ( 0u, differing ) << "of " << first.size() << " pixels";
		}
	}
}

} // namespace
