// The randomised physics misuse game through the lumora program: 200 seeds of 300 frames
// each, in chunks of seeds (one lumora run per chunk, the chunks are separate tests so that
// they run side by side). Every run must end normally, having gone through all of its
// seeds: no abort from the rigid-body library, no sanitizer report, no crash.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;

const std::string kGame = std::string( LUMORA_TEST_DATA ) + "/games/misuse/";

const int kSeeds = 200;
const int kChunks = 10;
const int kFramesPerSeed = 300;

class PhysicsMisuse : public ProgramRunner::LumoraProgram, public ::testing::WithParamInterface< int >
{
};

TEST_P( PhysicsMisuse, RandomMisuseNeverEndsTheProcess )
{
	const int chunk = GetParam();
	const int first = 1 + chunk * kSeeds / kChunks, last = ( chunk + 1 ) * kSeeds / kChunks;
	// The game with its seed range set in front of it.
	const std::string game = MakeDir( "misuse" );
	WriteText( game + "/main.lua", "FIRST_SEED, LAST_SEED, FRAMES_PER_SEED = " + std::to_string( first ) + ", "
		+ std::to_string( last ) + ", " + std::to_string( kFramesPerSeed ) + "\n" + ReadText( kGame + "main.lua" ) );
	WriteText( game + "/config.lua", ReadText( kGame + "config.lua" ) );
	WriteText( game + "/dot.png", ReadText( kGame + "dot.png" ) );

	const int frames = ( last - first + 1 ) * kFramesPerSeed + 2;
	Result r = Lumora( { "--headless", "--size", "64x96", "--frames", std::to_string( frames ), game } );
	EXPECT_EQ( 0, r.status ) << r.err.substr( 0, 4000 );
	EXPECT_NE( std::string::npos, r.out.find( "seed " + std::to_string( last ) + "\n" ) ) << "every seed ran";
	EXPECT_NE( std::string::npos, r.out.find( "misuse done" ) );
	EXPECT_EQ( std::string::npos, r.err.find( "runtime error" ) ) << r.err.substr( 0, 4000 );
	EXPECT_EQ( std::string::npos, r.err.find( "Sanitizer" ) ) << r.err.substr( 0, 4000 );
}

INSTANTIATE_TEST_SUITE_P( Seeds, PhysicsMisuse, ::testing::Range( 0, kChunks ) );

} // namespace
