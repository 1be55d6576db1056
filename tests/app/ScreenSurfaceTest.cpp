// The screen surface as the game sees it through the display's content properties: sizes
// after the surface is resized, letterboxed content whose sizes stay whole.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

using namespace ProgramRunner;

namespace
{

// A 320 x 480 letterboxed content on surfaces of other shapes: the actual content sizes
// are whole content units whenever the exact answer is whole (480 on a 200 x 200
// surface: the scale 2.4 is not exact in single precision).
TEST_F( LumoraProgram, LetterboxedActualContentSizesStayWhole )
{
	std::string game = MakeDir( "game" );
	WriteText( game + "/config.lua", "application = { content = { width = 320, height = 480, scale = 'letterbox', fps = 30 } }\n" );
	WriteText( game + "/main.lua", R"(
		local function show( name )
			print( name, display.pixelWidth, display.pixelHeight, display.actualContentWidth, display.actualContentHeight )
		end
		show( "start" )
		Runtime:addEventListener( "resize", function() show( "resize" ) end )
	)" );
	WriteText( Path( "script.jsonl" ), R"({"frame":2,"type":"window","event":"resize","width":200,"height":200}
{"frame":3,"type":"window","event":"resize","width":300,"height":200}
{"frame":4,"type":"window","event":"resize","width":200,"height":700}
)" );
	Result r = Lumora( { "--headless", "--size", "320x480", "--frames", "5", "--script", Path( "script.jsonl" ), game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "start\t320\t480\t320\t480\n"
		"resize\t200\t200\t480\t480\n"
		"resize\t300\t200\t720\t480\n"
		"resize\t200\t700\t320\t1120\n", r.out );
}

} // namespace
