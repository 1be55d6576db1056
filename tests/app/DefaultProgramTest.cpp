// The default program through lumora: images of one texture drawn together, white, tinted
// and half transparent, show their texture times their colour; once all of them are opaque
// white the batch draws with the program that leaves the colour multiply out, and shows the
// texture's own colours.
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

class DefaultProgram : public ProgramRunner::LumoraProgram
{
};

TEST_F( DefaultProgram, WhiteTintedAndTranslucentImagesInOneBatch )
{
	const std::string game = ProgramRunner::kGames + "whitebatch";
	const std::string f1Path = Path( "f1.png" ), f3Path = Path( "f3.png" );
	Result r = Lumora( { "--headless", "--frames", "4", "--capture", "1:" + f1Path, "--capture", "3:" + f3Path, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "whitebatch.log" ), r.out );
	EXPECT_EQ( "", r.err );

	const Frame f1 = Decode( f1Path ), f3 = Decode( f3Path );
	ASSERT_EQ( 320u, f1.width );
	ASSERT_EQ( 320u, f3.width );
	// The texture's halves are (200, 100, 40) and (60, 180, 220); each image is 80 wide. A tint
	// or alpha of 0.5 is the level 128, so it draws 128 / 255 of the texel.
	const FrameProbe::Probe probes[] =
	{
		{ "white, left half", 20, 100, "200,100,40", "200,100,40" },
		{ "white, right half", 60, 100, "60,180,220", "60,180,220" },
		{ "tinted (1, 0.5, 0.25), left half", 100, 100, "200,50,10", "200,100,40" },
		{ "tinted (1, 0.5, 0.25), right half", 140, 100, "60,90,55", "60,180,220" },
		{ "alpha 0.5 over black, left half", 180, 100, "100,50,20", "200,100,40" },
		{ "alpha 0.5 over black, right half", 220, 100, "30,90,110", "60,180,220" },
		{ "white after them, left half", 260, 100, "200,100,40", "200,100,40" },
		{ "white after them, right half", 300, 100, "60,180,220", "60,180,220" },
		{ "outside", 160, 300, "0,0,0", "0,0,0" },
	};
	FrameProbe::ExpectProbes( f1, f3, probes );
}

} // namespace
