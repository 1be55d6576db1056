// The graphics library and the Lua userdata of paints and paths end to end: a game changes
// paths and fills through obj.path and obj.fill, draws the frames of an image sheet and a
// masked rectangle, and the frames lumora saves are probed pixel by pixel; what it prints
// (texture objects, gradients, misuse) and the touches on the masked rectangle are compared
// with its expected log.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using ProgramRunner::ReadText;
using ProgramRunner::Result;

using FrameProbe::Decode;
using FrameProbe::Frame;

class GraphicsLibrary : public ProgramRunner::LumoraProgram
{
};

const char* const kBlack = "0,0,0";
const char* const kRed = "255,0,0";
const char* const kGreen = "0,255,0";
const char* const kBlue = "0,0,255";
const char* const kYellow = "255,255,0";
const char* const kWhite = "255,255,255";

TEST_F( GraphicsLibrary, PathsFillsSheetsAndMasksShowInTheFrames )
{
	const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/graphics";
	const std::string before = Path( "before.png" ), after = Path( "after.png" );
	Result r = Lumora( { "--headless", "--frames", "45", "--script", game + "/input.jsonl",
		"--capture", "1:" + before, "--capture", "4:" + after, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "graphics.log" ), r.out );
	EXPECT_EQ( "", r.err );

	const Frame f1 = Decode( before ), f4 = Decode( after );
	ASSERT_EQ( 320u, f1.width );
	ASSERT_EQ( 480u, f4.height );

	// Pixels as made (frame 1) and after the writes of frame 2 (frame 4).
	const FrameProbe::Probe probes[] =
	{
		// path.x1 = -20 pulls the top-left corner of the red square at (20..60, 20..60) left.
		{ "moved corner", 10, 25, kBlack, kRed },
		{ "below the moved corner", 10, 55, kBlack, kBlack },
		{ "inside the square", 40, 40, kRed, kRed },
		// path.radius 10 -> 20 of the green circle at (120, 40).
		{ "grown circle", 135, 40, kBlack, kGreen },
		{ "outside the grown circle", 145, 40, kBlack, kBlack },
		// fill.x = 0.5 scrolls the half red, half blue image by half its width (clamped at
		// the edge, the whole square then shows the blue half).
		{ "scrolled fill, left", 190, 40, kRed, kBlue },
		{ "scrolled fill, right", 210, 40, kBlue, kBlue },
		// fill.rotation = 90 turns the vertical halves into horizontal ones.
		{ "rotated fill, top left", 270, 30, kRed, kRed },
		{ "rotated fill, top right", 290, 30, kBlue, kRed },
		{ "rotated fill, bottom left", 270, 50, kRed, kBlue },
		// display.newImage( sheet, n ) shows cell n; newImageRect( sheet, 3, 30, 30 ) cell 3.
		{ "sheet frame 1", 20, 120, kRed, kRed },
		{ "sheet frame 2", 60, 120, kGreen, kGreen },
		{ "sheet frame 3", 100, 120, kBlue, kBlue },
		{ "sheet frame 4", 140, 120, kYellow, kYellow },
		{ "sheet frame 3 stretched", 212, 131, kBlue, kBlue },
		// A sheet fill of frame 4, then fill.frame = 2.
		{ "sheet fill", 280, 120, kYellow, kGreen },
		// The left half of the mask is black: that half of the white square is hidden.
		{ "masked half", 150, 240, kBlack, kBlack },
		{ "unmasked half", 170, 240, kWhite, kWhite },
		{ "outside the masked square", 185, 240, kBlack, kBlack },
	};
	FrameProbe::ExpectProbes( f1, f4, probes );
}

} // namespace
