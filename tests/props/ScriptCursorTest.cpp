// Delivery of a long input script: each frame's events are found without looking at the
// events of other frames, so a script of many events over many frames costs time in
// proportion to its length, and events listed out of frame order still come at their
// frames in file order.
#include "PropsFixture.h"

#include "script/Rtt_ScriptEvents.h"

#include <chrono>

using namespace Rtt;
using namespace PropsTest;

namespace
{

class ScriptCursorTest : public PropsFixture
{
	protected:
		void SetUp() override
		{
			PropsFixture::SetUp();
			Run( "log = {}\n"
				"Runtime:addEventListener( 'key', function( e ) log[#log + 1] = e.keyName end )" );
		}

		static std::string KeyLine( int frame, const std::string& name )
		{
			return "{\"frame\":" + std::to_string( frame ) + ",\"type\":\"key\",\"phase\":\"down\",\"name\":\"" + name + "\"}\n";
		}
};

TEST_F( ScriptCursorTest, EventsOutOfFrameOrderComeAtTheirFramesInFileOrder )
{
	ScriptEvents script;
	std::string error;
	ASSERT_TRUE( script.Parse( KeyLine( 3, "c1" ) + KeyLine( 1, "a" ) + KeyLine( 3, "c2" ) + KeyLine( 2, "b" )
		+ KeyLine( 3, "c3" ), error ) ) << error;
	EXPECT_EQ( 3, script.LastFrame() );
	std::string seen;
	for ( int frame = 1; frame <= 4; frame++ )
	{
		int n = script.Deliver( *fRuntime, frame );
		seen += std::to_string( frame ) + ":" + std::to_string( n ) + "=" + Eval( "table.concat( log, ',' )" ) + " ";
		Run( "log = {}" );
	}
	EXPECT_EQ( "1:1=a 2:1=b 3:3=c1,c2,c3 4:0= ", seen );
}

TEST_F( ScriptCursorTest, ManyEventsOverManyFramesCostTimeInProportion )
{
	// 200 000 frames, then 20 000 events in the frame after them. Looking at every event on
	// every frame would take 4 * 10^9 steps (seconds); a cursor takes 2.2 * 10^5.
	const int kFrames = 200000;
	const int kEvents = 20000;
	std::string text;
	for ( int i = 0; i < kEvents; i++ ) { text += KeyLine( kFrames + 1, "k" ); }
	ScriptEvents script;
	std::string error;
	ASSERT_TRUE( script.Parse( text, error ) ) << error;

	auto start = std::chrono::steady_clock::now();
	int delivered = 0;
	for ( int frame = 1; frame <= kFrames; frame++ ) { delivered += script.Deliver( *fRuntime, frame ); }
	double seconds = std::chrono::duration< double >( std::chrono::steady_clock::now() - start ).count();
	EXPECT_EQ( 0, delivered );
	EXPECT_LT( seconds, 1.0 );
	EXPECT_EQ( kEvents, script.Deliver( *fRuntime, kFrames + 1 ) );
	EXPECT_EQ( std::to_string( kEvents ), Eval( "#log" ) );
}

} // namespace
