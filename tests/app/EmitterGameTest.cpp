// Particle emitters through lumora: a game builds a gravity emitter from a particle-designer
// JSON file, a radial one, an additive one and one whose particles live in a group's space;
// the log shows the property table, the states after pause, start and stop, and the refused
// and corrected tables; the frames show the particles where the update rules put them, in
// their start colour and blend. A second game draws emitters with every blend function and
// with what else changes their picture (mask, alpha, transform, a snapshot's effect, radial
// motion, more particles than one block of vertices holds); its frames must equal the
// reference pictures under data/expected (made by the engine that drew six unindexed
// vertices a particle). With LUMORA_UPDATE_EMITTER_REFERENCES set, the references are
// written from this run instead (then look at them before keeping them).
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::Result;

class EmitterGame : public ProgramRunner::LumoraProgram
{
};

const char* const kBlack = "0,0,0";
const char* const kOrange = "255,127,0";
const char* const kYellow = "255,255,0";

TEST_F( EmitterGame, ParticlesAppearWhereTheUpdateRulesPutThem )
{
	const std::string game = ProgramRunner::kGames + "emitters";
	const std::string f30Path = Path( "f30.png" ), f32Path = Path( "f32.png" );
	Result r = Lumora( { "--headless", "--frames", "34", "--capture", "30:" + f30Path, "--capture", "32:" + f32Path, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "emitters.log" ), r.out );
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "emitters.err" ), r.err );

	const Frame f30 = Decode( f30Path ), f32 = Decode( f32Path );
	ASSERT_EQ( 320u, f30.width );
	ASSERT_EQ( 320u, f32.width );
	// Frames last 33 ms after a first frame of 0. The gravity emitter at (40, 60) has emitted
	// in frames 10, 18 and 27 (one particle every 0.275 s); a particle n updates old is at
	// (40 + 60 n dt, 60 + 60 dt² n (n + 1) / 2). It is paused in frame 31, so frame 32 shows
	// the same. The radial emitter's first particle is born in frame 32 at radius 100 to the
	// left of (200, 200), turned by 90 x 0.033 degrees. The grouped particle moves with its
	// group (100 to the right in frame 31).
	const FrameProbe::Probe probes[] =
	{
		{ "gravity, 21 updates", 82, 75, kOrange, kOrange },
		{ "gravity, 13 updates", 66, 66, kOrange, kOrange },
		{ "gravity, 4 updates", 48, 61, kOrange, kOrange },
		{ "no fourth particle yet", 41, 60, kBlack, kBlack },
		{ "between the particles", 57, 63, kBlack, kBlack },
		{ "radial, born in frame 32", 102, 195, kBlack, "0,255,0" },
		{ "radial, not at its emitter", 200, 200, kBlack, kBlack },
		{ "grouped, before the group moves", 40, 300, kYellow, kBlack },
		{ "grouped, after the group moves", 140, 300, kBlack, kYellow },
		// Source alpha, one: grey 128 plus blue 255 x 0.5 (saturated).
		{ "additive over grey", 160, 400, "128,128,255", "128,128,255" },
		{ "grey around it", 135, 375, "128,128,128", "128,128,128" },
	};
	FrameProbe::ExpectProbes( f30, f32, probes );
}

// Pixels whose red, green or blue differ by more than tolerance between the frames (all of
// them when the sizes differ); the first is described in first.
int
CountDifferent( const Frame& frame, const Frame& reference, int tolerance, std::string& first )
{
	if ( frame.width != reference.width || frame.height != reference.height || frame.channels < 3
		|| reference.channels < 3 )
	{
		first = "the sizes differ";
		return int( reference.width * reference.height );
	}
	int off = 0;
	for ( unsigned y = 0; y < frame.height; y++ )
	{
		for ( unsigned x = 0; x < frame.width; x++ )
		{
			const unsigned char* p = &frame.pixels[( (size_t)y * frame.width + x ) * frame.channels];
			const unsigned char* q = &reference.pixels[( (size_t)y * reference.width + x ) * reference.channels];
			if ( std::abs( p[0] - q[0] ) > tolerance || std::abs( p[1] - q[1] ) > tolerance
				|| std::abs( p[2] - q[2] ) > tolerance )
			{
				if ( 0 == off++ )
				{
					first = "(" + std::to_string( x ) + ", " + std::to_string( y ) + ") is " + frame.At( x, y )
						+ ", not " + reference.At( x, y );
				}
			}
		}
	}
	return off;
}

TEST_F( EmitterGame, EveryBlendAndEffectKeepsItsPicture )
{
	const std::string game = ProgramRunner::kGames + "emitterblends";
	// Frame 20: the small emitters filling up; frame 130: all full, and the 20 000 particles
	// of the strip alive in two blocks.
	const int frames[] = { 20, 130 };
	std::vector< std::string > arguments = { "--headless", "--frames", "131" };
	for ( int f : frames )
	{
		arguments.push_back( "--capture" );
		arguments.push_back( std::to_string( f ) + ":" + Path( "f" + std::to_string( f ) + ".png" ) );
	}
	arguments.push_back( game );
	Result r = Lumora( arguments );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "particles\t20000\n", r.out );
	EXPECT_EQ( "", r.err );

	const bool update = nullptr != getenv( "LUMORA_UPDATE_EMITTER_REFERENCES" );
	for ( int f : frames )
	{
		SCOPED_TRACE( "frame " + std::to_string( f ) );
		const std::string captured = Path( "f" + std::to_string( f ) + ".png" );
		const std::string reference = ProgramRunner::kExpected + "emitterblends-" + std::to_string( f ) + ".png";
		if ( update )
		{
			std::ofstream( reference, std::ios::binary ) << std::ifstream( captured, std::ios::binary ).rdbuf();
			continue;
		}
		const Frame frame = Decode( captured ), expected = Decode( reference );
		ASSERT_EQ( 400u, frame.width );
		ASSERT_EQ( 360u, frame.height );
		ASSERT_EQ( 400u, expected.width ) << reference << " (LUMORA_UPDATE_EMITTER_REFERENCES=1 writes it)";
		// The same triangles in the same order through the same driver: the same pixels.
		std::string first;
		EXPECT_EQ( 0, CountDifferent( frame, expected, 1, first ) ) << "differ from " << reference << "; first " << first;
	}
}

} // namespace
