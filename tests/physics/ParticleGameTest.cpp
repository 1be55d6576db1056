// Particle systems end to end through the lumora program: a block of water dropped into an
// open box falls under gravity times the system's gravity scale along the closed form of
// the fixed-step integration until it nears the floor, then lands, spreads between the
// walls and comes to rest above the floor; particles are drawn as squares of the image
// radius in their colours, where the system's object places them.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using ProgramRunner::Result;

const std::string kGames = std::string( LUMORA_TEST_DATA ) + "/games/";

struct Line
{
	int frame;
	int count;
	double meanY, minX, maxX, minY, maxY, moved;
};

class ParticleGames : public ProgramRunner::LumoraProgram
{
};

TEST_F( ParticleGames, WaterFallsByTheClosedFormThenSettlesSpreadInTheBox )
{
	const int frames = 900;
	Result r = Lumora( { "--headless", "--frames", std::to_string( frames ), kGames + "water" } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );
	std::istringstream text( r.out );
	std::vector< Line > lines;
	Line l;
	while ( text >> l.frame >> l.count >> l.meanY >> l.minX >> l.maxX >> l.minY >> l.maxY >> l.moved ) { lines.push_back( l ); }
	ASSERT_EQ( frames + 1, (int)lines.size() ) << r.out.substr( 0, 500 );

	const Line& start = lines[0];
	ASSERT_EQ( 49, start.count ); // a 7 x 7 block at the default stride
	const double width = start.maxX - start.minX, height = start.maxY - start.minY;

	// Gravity 9.8 m/s² times the gravity scale 0.5; one step of 1/60 s a frame, 30 units a
	// metre: after n steps from rest the block has fallen g dt² n (n + 1) / 2. The floor's
	// top is at 400; particles feel it within one diameter (8 units) of its skin.
	const double g = 9.8 * 0.5, dt = 1.0 / 60.0;
	int free = 0;
	for ( const Line& line : lines )
	{
		ASSERT_EQ( 49, line.count ) << "frame " << line.frame;
		if ( line.maxY > 390.0 ) { break; }
		const double n = line.frame;
		const double expected = start.meanY + g * dt * dt * n * ( n + 1.0 ) / 2.0 * 30.0;
		EXPECT_NEAR( expected, line.meanY, 1e-4 * ( expected - start.meanY ) + 1e-3 ) << "frame " << line.frame;
		EXPECT_NEAR( width, line.maxX - line.minX, 1e-3 ) << "the block keeps its shape while it falls, frame " << line.frame;
		++free;
	}
	EXPECT_GT( free, 100 ) << "the block falls freely for most of the way";

	// Settled: in the last second no particle moves more than a fiftieth of a unit a frame;
	// every particle is above the floor and between the walls (x 60..260), in a layer wider
	// and flatter than the block was.
	double moved = 0.0;
	for ( int i = frames - 60; i <= frames; ++i ) { moved = std::max( moved, lines[i].moved ); }
	EXPECT_LT( moved, 0.02 );
	const Line& end = lines[frames];
	EXPECT_LT( end.maxY, 400.0 );
	EXPECT_GT( end.minY, 380.0 );
	EXPECT_GE( end.minX, 60.0 );
	EXPECT_LE( end.maxX, 260.0 );
	EXPECT_GT( end.maxX - end.minX, 3.0 * width );
	EXPECT_LT( end.maxY - end.minY, 0.5 * height );
}

TEST_F( ParticleGames, ParticlesAreDrawnWhereTheObjectPlacesThem )
{
	const std::string before = Path( "f2.png" ), after = Path( "f4.png" );
	Result r = Lumora( { "--headless", "--size", "320x480", "--frames", "5", "--capture", "2:" + before,
		"--capture", "4:" + after, kGames + "particledraw" } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );
	// Moving the object does not move the simulated particles.
	EXPECT_EQ( "simulated\t2\t60\t100\t60\t200\n", r.out );
	const FrameProbe::Frame f2 = FrameProbe::Decode( before ), f4 = FrameProbe::Decode( after );
	ASSERT_EQ( 320u, f2.width );
	ASSERT_EQ( 320u, f4.width );
	const char* const black = "0,0,0";
	const char* const red = "255,0,0";
	// Half-transparent green, premultiplied: 255 x 128 / 255 over black.
	const char* const green = "0,128,0";
	const FrameProbe::Probe probes[] =
	{
		{ "red particle's centre", 60, 100, red, black },
		{ "inside its square (half size 8)", 53, 93, red, black },
		{ "outside its square", 50, 100, black, black },
		{ "green particle", 60, 200, green, black },
		{ "red, moved with the object", 160, 100, black, red },
		{ "green, moved with the object", 166, 206, black, green },
	};
	FrameProbe::ExpectProbes( f2, f4, probes );
}

} // namespace
