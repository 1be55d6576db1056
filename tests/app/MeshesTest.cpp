// Polygons, meshes and outlines end to end: games build them from Lua, print what they
// read back (triangle areas, vertex offsets, outline points, refused data) and the frames
// lumora saves are probed pixel by pixel.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using ProgramRunner::ReadText;
using ProgramRunner::Result;

using FrameProbe::Decode;
using FrameProbe::Frame;

class Meshes : public ProgramRunner::LumoraProgram
{
	protected:
		// Runs the game for frames, capturing the listed frames; checks its log.
		std::vector< Frame > Run( const std::string& name, const char* frames, const std::vector< int >& captures )
		{
			std::vector< std::string > args = { "--headless", "--frames", frames };
			for ( int n : captures )
			{
				args.insert( args.end(), { "--capture", std::to_string( n ) + ":" + Path( std::to_string( n ) + ".png" ) } );
			}
			args.push_back( ProgramRunner::kGames + name );
			Result r = Lumora( args );
			EXPECT_EQ( 0, r.status ) << r.err;
			EXPECT_EQ( ReadText( ProgramRunner::kExpected + name + ".log" ), r.out );
			EXPECT_EQ( "", r.err );
			std::vector< Frame > result;
			for ( int n : captures ) { result.push_back( Decode( Path( std::to_string( n ) + ".png" ) ) ); }
			return result;
		}
};

const char* const kBlack = "0,0,0";
const char* const kRed = "255,0,0";
const char* const kGreen = "0,255,0";
const char* const kBlue = "0,0,255";
const char* const kYellow = "255,255,0";
const char* const kMagenta = "255,0,255";

struct Point { double x, y; };

// Distance from p to the segment a-b.
double
SegmentDistance( Point p, Point a, Point b )
{
	const double dx = b.x - a.x, dy = b.y - a.y;
	double t = ( ( p.x - a.x ) * dx + ( p.y - a.y ) * dy ) / ( dx * dx + dy * dy );
	t = std::fmax( 0.0, std::fmin( 1.0, t ) );
	return std::hypot( p.x - ( a.x + t * dx ), p.y - ( a.y + t * dy ) );
}

bool
Inside( Point p, const std::vector< Point >& polygon )
{
	bool inside = false;
	for ( size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++ )
	{
		const Point& a = polygon[i];
		const Point& b = polygon[j];
		if ( ( a.y > p.y ) != ( b.y > p.y ) && p.x < ( b.x - a.x ) * ( p.y - a.y ) / ( b.y - a.y ) + a.x )
		{
			inside = ! inside;
		}
	}
	return inside;
}

TEST_F( Meshes, PolygonsTriangulateAndFillTheirOutline )
{
	const std::vector< Frame > frames = Run( "polygons", "2", { 1 } );
	const Frame& f = frames[0];
	ASSERT_EQ( 320u, f.width );

	// The star of the game: every pixel whose centre is clearly inside is green, every
	// pixel clearly outside is background (edge pixels may be either). The polygon's
	// points are centred on their bounds, which reach 60 up and 60 cos 36 degrees down.
	std::vector< Point > star;
	const double centreY = 0.5 * ( 60 * std::cos( M_PI / 5 ) - 60 );
	for ( int i = 0; i < 10; i++ )
	{
		const double r = ( i % 2 == 0 ) ? 60 : 25;
		const double a = M_PI * i / 5 - M_PI / 2;
		star.push_back( { 160 + r * std::cos( a ), 240 - centreY + r * std::sin( a ) } );
	}
	int inside = 0, wrong = 0;
	for ( unsigned y = 170; y < 310; y++ )
	{
		for ( unsigned x = 90; x < 230; x++ )
		{
			const Point c = { x + 0.5, y + 0.5 };
			double edge = 1e9;
			for ( size_t i = 0; i < star.size(); i++ )
			{
				edge = std::fmin( edge, SegmentDistance( c, star[i], star[( i + 1 ) % star.size()] ) );
			}
			if ( edge < 1.0 ) { continue; }
			const bool in = Inside( c, star );
			inside += in ? 1 : 0;
			if ( f.At( x, y ) != ( in ? kGreen : kBlack ) )
			{
				ADD_FAILURE() << "star pixel " << x << "," << y << " is " << f.At( x, y ) << ( in ? " inside" : " outside" );
				if ( ++wrong > 10 ) { return; }
			}
		}
	}
	EXPECT_GT( inside, 3500 );

	const FrameProbe::Probe probes[] =
	{
		{ "square", 60, 60, kRed, kRed },
		{ "beside the square", 85, 60, kBlack, kBlack },
		// The L shape at (160, 60) spans 130..190 x 30..90; its notch is the top right.
		{ "L shape, stem", 140, 50, kRed, kRed },
		{ "L shape, foot", 180, 80, kRed, kRed },
		{ "L shape, notch", 175, 45, kBlack, kBlack },
		// The self-crossing bow tie at (60, 400) draws nothing.
		{ "bow tie, left wing", 45, 400, kBlack, kBlack },
		{ "bow tie, right wing", 75, 400, kBlack, kBlack },
	};
	FrameProbe::ExpectProbes( f, f, probes );
}

TEST_F( Meshes, EachModeDrawsWhereItsVerticesSayAndPathEditsShowNextFrame )
{
	const std::vector< Frame > frames = Run( "meshes", "5", { 1, 4 } );
	const Frame& before = frames[0];
	const Frame& after = frames[1];
	ASSERT_EQ( 320u, before.width );

	const FrameProbe::Probe probes[] =
	{
		// Triangles: (20,20) (60,20) (20,60) and (100,100) (100,60) (60,100).
		{ "first triangle", 30, 30, kBlue, kBlue },
		{ "second triangle", 90, 90, kBlue, kBlue },
		{ "between the triangles", 80, 30, kBlack, kBlack },
		{ "between the triangles, below", 30, 90, kBlack, kBlack },
		// Strip: the rectangle 120..160 x 20..100 and the triangle (160,20) (160,100) (200,60).
		{ "strip rectangle", 140, 60, kRed, kRed },
		{ "strip triangle", 180, 60, kRed, kRed },
		{ "above the strip triangle", 195, 30, kBlack, kBlack },
		// Fan: a hexagon around (260, 60).
		{ "fan centre", 260, 60, kGreen, kGreen },
		{ "fan rim", 290, 60, kGreen, kGreen },
		{ "outside the fan's corner", 225, 30, kBlack, kBlack },
		// Indexed: the square 20..100 x 120..200 without the triangle (20,120) (60,160) (20,200).
		{ "indexed, right", 80, 160, kYellow, kYellow },
		{ "indexed, top", 60, 130, kYellow, kYellow },
		{ "indexed, left notch", 30, 160, kBlack, kBlack },
		// setVertex( 2, 200, 200 ): (120,120) (200,120) (120,200) becomes (120,120) (200,200) (120,200).
		{ "moved vertex leaves", 170, 130, kMagenta, kBlack },
		{ "moved vertex arrives", 170, 190, kBlack, kMagenta },
		{ "moved triangle keeps", 125, 185, kMagenta, kMagenta },
		// setUV moves the left texture coordinates from the red half into the blue half.
		{ "left of the textured square", 230, 160, kRed, kBlue },
		{ "right of the textured square", 290, 160, kBlue, kBlue },
	};
	FrameProbe::ExpectProbes( before, after, probes );
}

TEST_F( Meshes, OutlinesOfImagesEncloseTheirOpaquePixels )
{
	const std::vector< Frame > frames = Run( "outlines", "2", { 1 } );
	const Frame& f = frames[0];
	ASSERT_EQ( 320u, f.width );

	// The disc's outline drawn as a polygon centred on (100, 100): radius 20.
	const FrameProbe::Probe probes[] =
	{
		{ "disc centre", 100, 100, kGreen, kGreen },
		{ "inside the rim", 100, 83, kGreen, kGreen },
		{ "inside the rim, left", 83, 100, kGreen, kGreen },
		{ "outside the rim", 100, 77, kBlack, kBlack },
		{ "outside the rim, diagonal", 115, 115, kBlack, kBlack },
	};
	FrameProbe::ExpectProbes( f, f, probes );
}

} // namespace
