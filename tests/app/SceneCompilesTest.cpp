// What the GL driver compiles for the game's scene, seen through a library preloaded into
// lumora that reports each draw of the main thread that had the driver compile (or load from
// its cache) code for it.
#include "FrameProbe.h"
#include "LeakCheck.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

using ProgramRunner::LumoraPath;
using ProgramRunner::Result;
using ProgramRunner::WriteText;

class SceneCompiles : public ProgramRunner::LumoraProgram
{
};

// A scene drawn with one program and one state has its drawing compiled at its first frame
// and never again, however often it is drawn: the vertex arrays in client memory change
// layout in the driver after a few draws, which used to have it compile the scene's vertex
// stage again at the fifth draw (for a still title screen, the frame that next changed: the
// one showing the game's first video, say). The square moves on eight frames in a row; the
// frame after shows it moved.
TEST_F( SceneCompiles, ASceneDrawnAgainCompilesNothingAfterItsFirstFrame )
{
	const std::string game = MakeDir( "game" );
	WriteText( game + "/config.lua", "application = { content = { width = 200, height = 200, fps = 30 } }\n" );
	WriteText( game + "/main.lua", R"(
		display.setDefault( "background", 0, 0, 1 )
		local square = display.newRect( 40, 80, 30, 30 )
		square:setFillColor( 1, 1, 0 )
		local frames = 0
		Runtime:addEventListener( "enterFrame", function()
			frames = frames + 1
			if frames == 2 then print( "moving" ) end
			if frames >= 2 and frames < 10 then square.x = square.x + 1 end
			if frames == 12 then print( "still" ) end
		end )
	)" );
	const std::string shot = Path( "moved.png" );
	const std::string preload = std::string( "LD_PRELOAD='" ) + LUMORA_TEST_LINK_REPORT + "' ASAN_OPTIONS='"
		+ LeakCheck::AsanOptions( "verify_asan_link_order=0" ) + "' ";
	Result r = Finish( Start( { "-c", preload + "exec \"$0\" \"$@\"", LumoraPath(), "--headless", "--frames", "14",
		"--capture", "12:" + shot, game }, "run", "/bin/sh" ) );
	ASSERT_EQ( 0, r.status ) << r.err;
	std::vector< std::string > lines;
	std::istringstream out( r.out );
	for ( std::string line; std::getline( out, line ); )
	{
		if ( 0 == line.find( "scene draw" ) || "moving" == line || "still" == line ) { lines.push_back( line ); }
	}
	const std::vector< std::string > expected = { "scene draw on the main thread compiles", "moving", "still" };
	EXPECT_EQ( expected, lines ) << r.out;
	// Moved 8 pixels right: 33..63 x 65..95 (the frame's top rows stay blue, so a flipped
	// frame fails too).
	const FrameProbe::Frame f = FrameProbe::Decode( shot );
	EXPECT_EQ( "255,255,0", f.At( 60, 70 ) );
	EXPECT_EQ( "0,0,255", f.At( 28, 70 ) );
	EXPECT_EQ( "0,0,255", f.At( 60, 130 ) );
}

} // namespace
