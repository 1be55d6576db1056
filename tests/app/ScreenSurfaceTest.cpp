// The screen surface: what it measures of the engine view in each interface orientation,
// and what the game sees of it through the display's content properties once the surface
// is resized (letterboxed content whose sizes stay whole).
#include "ProgramRunner.h"
#include "platform/ios/Rtt_IPhoneScreenSurface.h"

#include <gtest/gtest.h>

#include <string>

using namespace ProgramRunner;

namespace
{

// A 844 x 390 point view at two pixels per point: in landscape the upright measures
// exchange the sides; upright they agree with the view's.
TEST( IPhoneScreenSurface, MeasuresAsIfUpright )
{
	using Rtt::IPhoneScreenSurface;
	using Rtt::DeviceOrientation;
	struct Case
	{
		double width, height;
		int interface;
		S32 pixels[2], points[2], adaptive[2], device[2];
		DeviceOrientation::Type orientation;
	};
	const Case cases[] = {
		{ 844, 390, 3, { 1688, 780 }, { 844, 390 }, { 390, 844 }, { 780, 1688 }, DeviceOrientation::kSidewaysRight },
		{ 844, 390, 4, { 1688, 780 }, { 844, 390 }, { 390, 844 }, { 780, 1688 }, DeviceOrientation::kSidewaysLeft },
		{ 390, 844, 1, { 780, 1688 }, { 390, 844 }, { 390, 844 }, { 780, 1688 }, DeviceOrientation::kUpright },
		{ 390, 844, 2, { 780, 1688 }, { 390, 844 }, { 390, 844 }, { 780, 1688 }, DeviceOrientation::kUpsideDown },
		// An unknown orientation is not upright (the measures exchange) and reports portrait;
		// sizes truncate.
		{ 390.7, 844.9, 0, { 781, 1689 }, { 390, 844 }, { 844, 390 }, { 1689, 781 }, DeviceOrientation::kUpright },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.interface );
		IPhoneScreenSurface::Measures m = IPhoneScreenSurface::Measure( c.width, c.height, 2.0, c.interface );
		EXPECT_EQ( c.pixels[0], m.pixelWidth );
		EXPECT_EQ( c.pixels[1], m.pixelHeight );
		EXPECT_EQ( c.points[0], m.pointWidth );
		EXPECT_EQ( c.points[1], m.pointHeight );
		EXPECT_EQ( c.adaptive[0], m.adaptiveWidth );
		EXPECT_EQ( c.adaptive[1], m.adaptiveHeight );
		EXPECT_EQ( c.device[0], m.deviceWidth );
		EXPECT_EQ( c.device[1], m.deviceHeight );
		EXPECT_EQ( c.orientation, m.orientation );
	}
}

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
