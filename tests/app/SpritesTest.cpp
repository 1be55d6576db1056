// Sprites end to end: a game plays sequences of two image sheets on the headless clock
// (30 frames a second) and logs the sprite events and the sprites' answers; captured
// frames show the sheet cells the sprites were on at those times.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::Result;

class Sprites : public ProgramRunner::LumoraProgram
{
};

TEST_F( Sprites, PlayTheirSequencesOnTheClockAndShowTheSheetCells )
{
	const std::string game = ProgramRunner::kGames + "sprites";
	const std::string early = Path( "f5.png" ), at600 = Path( "f19.png" );
	Result r = Lumora( { "--headless", "--frames", "24", "--capture", "5:" + early, "--capture", "19:" + at600, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "sprites.log" ), r.out );
	EXPECT_EQ( "", r.err );

	const Frame f5 = Decode( early ), f19 = Decode( at600 );
	ASSERT_EQ( 320u, f5.width );
	ASSERT_EQ( 320u, f19.width );
	const FrameProbe::Probe probes[] =
	{
		// 4 frames in 1000 ms: frame 1 (red) at 133 ms, frame 3 (blue) at 600 ms.
		{ "timed sprite", 40, 40, "255,0,0", "0,0,255" },
		// Back and forth once, one frame per update: frame 1 (red) again once ended.
		{ "bounce sprite", 100, 40, "0,0,255", "255,0,0" },
		// Frames 2 and 4 of the sheet, 100 ms each: yellow at 133 ms, green at 600 ms.
		{ "looping sprite", 160, 40, "255,255,0", "0,255,0" },
		// Sequence "b" of the second sheet (cyan), later "a" of the first on frame 1.
		{ "sequences of two sheets", 40, 120, "0,255,255", "255,0,0" },
		// Stopped on frame 3.
		{ "set frame", 100, 120, "0,0,255", "0,0,255" },
		{ "background", 200, 300, "0,0,0", "0,0,0" },
	};
	FrameProbe::ExpectProbes( f5, f19, probes );
}

} // namespace
