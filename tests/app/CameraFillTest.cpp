// A camera fill shows the host's stand-in camera: colour bars that move by one bar each
// frame (the game runs at 30 frames a second, the cameras too). The fill turns the picture
// a quarter turn, so the back camera's vertical bars lie across the rect and move down; the
// front camera's stand upright and move left.
#include "FrameProbe.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;

class CameraFill : public ProgramRunner::LumoraProgram
{
};

TEST_F( CameraFill, PictureMovesEveryFrameAndFollowsTheChosenCamera )
{
	const std::string game = MakeDir( "game" );
	const std::string data = std::string( LUMORA_TEST_DATA ) + "/games/camerafill/";
	for ( const char* file : { "main.lua", "config.lua" } ) { WriteText( game + "/" + file, ReadText( data + file ) ); }

	std::vector< std::string > args = { "--headless", "--frames", "8" };
	for ( int frame : { 2, 3, 6, 7 } )
	{
		args.push_back( "--capture" );
		args.push_back( std::to_string( frame ) + ":" + Path( "f" + std::to_string( frame ) + ".png" ) );
	}
	args.push_back( game );
	Result r = Lumora( args );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "camera fill\ttrue\n", r.out );

	const Frame f2 = Decode( Path( "f2.png" ) ), f3 = Decode( Path( "f3.png" ) );
	const Frame f6 = Decode( Path( "f6.png" ) ), f7 = Decode( Path( "f7.png" ) );
	const std::set< std::string > bars =
	{
		"255,255,255", "255,255,0", "0,255,255", "0,255,0", "255,0,255", "255,0,0", "0,0,255", "0,0,0",
	};

	// Back camera: eight bars 30 points high across the 240-point rect.
	std::set< std::string > seen;
	for ( unsigned i = 0; i < 8; i++ )
	{
		const unsigned y = 30 * i + 15;
		SCOPED_TRACE( "back camera bar " + std::to_string( i ) );
		EXPECT_EQ( 1u, bars.count( f2.At( 160, y ) ) ) << f2.At( 160, y );
		EXPECT_EQ( f2.At( 20, y ), f2.At( 300, y ) );
		EXPECT_EQ( f2.At( 160, ( 30 * i + 8 * 30 - 15 ) % 240 ), f3.At( 160, y ) ) << "moved down by one bar";
		seen.insert( f2.At( 160, y ) );
	}
	EXPECT_EQ( 8u, seen.size() );

	// Front camera: six bars 53 points wide standing in the rect.
	for ( unsigned i = 0; i < 6; i++ )
	{
		const unsigned x = 160 * i / 3 + 26;
		SCOPED_TRACE( "front camera bar " + std::to_string( i ) );
		EXPECT_EQ( 1u, bars.count( f6.At( x, 120 ) ) ) << f6.At( x, 120 );
		EXPECT_EQ( f6.At( x, 10 ), f6.At( x, 230 ) );
		if ( i < 5 ) { EXPECT_EQ( f6.At( 160 * ( i + 1 ) / 3 + 26, 120 ), f7.At( x, 120 ) ) << "moved left by one bar"; }
		EXPECT_NE( f6.At( x, 120 ), f7.At( x, 120 ) );
	}
	EXPECT_EQ( "0,0,0", f7.At( 160, 400 ) );
}

} // namespace
