// Custom effects end to end: games define filters with graphics.defineEffect, put them on
// rectangles through fill.effect and change their parameters from Lua; the frames lumora
// saves are probed pixel by pixel, and what the games print (answers of defineEffect,
// undefineEffect and listEffects, and the errors logged for refused definitions) is
// compared with their expected logs.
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

class ShaderEffects : public ProgramRunner::LumoraProgram
{
};

const char* const kBlack = "0,0,0";

// The definition, undefinition and listing rules, including the refusals (no table, no
// category, no name, cyclic tables, names too long, an effect already built, built-in
// names) and the clamping of vertex parameter indices.
TEST_F( ShaderEffects, DefineUndefineAndListFollowTheirRules )
{
	const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/effectdefs";
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "effectdefs.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

TEST_F( ShaderEffects, CustomFiltersDrawAsTheirKernelsSayAndTakeNewParametersNextFrame )
{
	const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/shadereffects";
	const std::string before = Path( "before.png" ), after = Path( "after.png" );
	Result r = Lumora( { "--headless", "--frames", "6", "--capture", "1:" + before, "--capture", "2:" + after, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "shadereffects.log" ), r.out );

	const Frame f1 = Decode( before ), f2 = Decode( after );
	ASSERT_EQ( 320u, f1.width );
	ASSERT_EQ( 320u, f2.width );

	// Frame 1 as defined; frame 2 drawn right after its enterFrame listener's writes.
	const FrameProbe::Probe probes[] =
	{
		// The tint filter's vertex kernel moves the 100 x 100 square at (110..210, 50..150)
		// 20 to the right.
		{ "left of the moved square", 120, 100, kBlack, kBlack },
		{ "moved right edge", 225, 100, "255,255,255", "51,255,255" },
		// Red is the intensity uniform (1, then 0.2), green the fill's, blue 0 on the left
		// half of the texture and 1 on the right half.
		{ "left half", 150, 100, "255,255,0", "51,255,0" },
		{ "right half", 200, 100, "255,255,255", "51,255,255" },
		// Blue is the per-vertex level (0.4, then 1).
		{ "vertex parameter", 160, 250, "0,0,102", "0,0,255" },
		// A kernel that does not compile: the default program draws the magenta fill.
		{ "broken kernel", 160, 380, "255,0,255", "255,0,255" },
		{ "outside", 10, 470, kBlack, kBlack },
	};
	FrameProbe::ExpectProbes( f1, f2, probes );
}

// A filter that reads the time keeps an otherwise static scene redrawing: red is the
// fraction of the total time, so frames 10 and 20 differ and both show the rectangle.
TEST_F( ShaderEffects, AnEffectUsingTimeKeepsTheSceneRedrawing )
{
	const std::string game = std::string( LUMORA_TEST_DATA ) + "/games/timeeffect";
	const std::string f10Path = Path( "f10.png" ), f20Path = Path( "f20.png" );
	Result r = Lumora( { "--headless", "--frames", "22", "--capture", "10:" + f10Path, "--capture", "20:" + f20Path, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.out );
	EXPECT_EQ( "", r.err );

	const Frame f10 = Decode( f10Path ), f20 = Decode( f20Path );
	ASSERT_EQ( 320u, f10.width );
	ASSERT_EQ( 320u, f20.width );
	const std::string a = f10.At( 160, 240 ), b = f20.At( 160, 240 );
	EXPECT_NE( a, b );
	for ( const std::string& pixel : { a, b } )
	{
		EXPECT_EQ( ",0,0", pixel.substr( pixel.find( ',' ) ) ) << pixel;
	}
	EXPECT_EQ( kBlack, f10.At( 10, 10 ) );
}

} // namespace
