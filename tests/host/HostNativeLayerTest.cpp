// The native layer over a headless screen: panels are drawn above what the scene drew, in
// their stacking order, hidden ones not at all, with their images and transforms; the
// displacement moves the whole frame up; pointer input that lands on a panel goes to it, at
// the point of the panel drawn under the pointer whatever its transform.
#include "Rtt_HostScreen.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace Rtt;

class NativeLayer : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE( fScreen.Open( HostScreen::kHeadless, kSize, kSize ) ) << fScreen.GetErrorMessage();
			fScreen.SetKeepsFrames( true );
		}

		// The scene: the top half red, the bottom half blue; then the layer and a present.
		void Frame()
		{
			glBindFramebuffer( GL_FRAMEBUFFER, 0 );
			glViewport( 0, 0, kSize, kSize );
			glEnable( GL_SCISSOR_TEST );
			glScissor( 0, kSize / 2, kSize, kSize / 2 );
			glClearColor( 1, 0, 0, 1 );
			glClear( GL_COLOR_BUFFER_BIT );
			glScissor( 0, 0, kSize, kSize / 2 );
			glClearColor( 0, 0, 1, 1 );
			glClear( GL_COLOR_BUFFER_BIT );
			glDisable( GL_SCISSOR_TEST );
			fScreen.Present();
			int w = 0, h = 0;
			ASSERT_TRUE( fScreen.ReadFrame( fPixels, w, h ) );
		}

		// "r,g,b" at (x, y) counted from the top-left corner.
		std::string At( int x, int y ) const
		{
			const U8* p = &fPixels[( (size_t)( kSize - 1 - y ) * kSize + x ) * 4];
			return std::to_string( p[0] ) + "," + std::to_string( p[1] ) + "," + std::to_string( p[2] );
		}

		void TearDown() override { HostNativeLayer::Shared().SetDisplacement( 0.0f ); }

		static constexpr int kSize = 64;
		HostScreen fScreen;
		std::vector< U8 > fPixels;
};

TEST_F( NativeLayer, PanelsLieAboveTheSceneInTheirOrder )
{
	HostNativePanel green, white;
	green.SetFrame( 8, 8, 24, 24 );
	green.SetBackground( 0, 1, 0, 1 );
	white.SetFrame( 24, 24, 16, 16 );
	white.SetBackground( 1, 1, 1, 1 );
	Frame();
	EXPECT_EQ( "0,255,0", At( 10, 10 ) );
	EXPECT_EQ( "255,255,255", At( 28, 28 ) ); // the later panel on top
	EXPECT_EQ( "255,0,0", At( 50, 10 ) );
	EXPECT_EQ( "0,0,255", At( 50, 50 ) );

	green.BringToFront();
	Frame();
	EXPECT_EQ( "0,255,0", At( 28, 28 ) );
	EXPECT_EQ( "255,255,255", At( 36, 36 ) );

	green.SetHidden( true );
	white.SetAlpha( 0.0f );
	Frame();
	EXPECT_EQ( "255,0,0", At( 10, 10 ) );
	EXPECT_EQ( "0,0,255", At( 36, 36 ) );
}

TEST_F( NativeLayer, ImagesBordersAndTransformsAreDrawn )
{
	// A 2x1 image: black on the left, yellow on the right, stretched over the frame.
	const U8 image[] = { 0, 0, 0, 255, 255, 255, 0, 255 };
	HostNativePanel panel;
	panel.SetFrame( 0, 0, 32, 16 );
	panel.SetImage( image, 2, 1 );
	Frame();
	EXPECT_EQ( "0,0,0", At( 2, 8 ) );
	EXPECT_EQ( "255,255,0", At( 30, 8 ) );

	// Turned half a turn about its centre, the colours change sides.
	panel.SetTransform( -1, 0, 0, -1 );
	Frame();
	EXPECT_EQ( "255,255,0", At( 2, 8 ) );
	EXPECT_EQ( "0,0,0", At( 30, 8 ) );

	HostNativePanel framed;
	framed.SetFrame( 32, 32, 20, 20 );
	framed.SetBackground( 0, 1, 0, 1 );
	framed.SetBorder( 1, 1, 1, 1, 3 );
	Frame();
	EXPECT_EQ( "255,255,255", At( 33, 42 ) );
	EXPECT_EQ( "0,255,0", At( 42, 42 ) );
}

TEST_F( NativeLayer, DisplacementMovesTheWholeFrameUp )
{
	HostNativePanel panel;
	panel.SetFrame( 0, 40, 8, 8 );
	panel.SetBackground( 0, 1, 0, 1 );
	HostNativeLayer::Shared().SetDisplacement( 16.0f );
	Frame();
	EXPECT_EQ( "0,0,255", At( 50, 20 ) ); // the blue half starts 16 pixels higher
	EXPECT_EQ( "255,0,0", At( 50, 14 ) );
	EXPECT_EQ( "0,0,0", At( 50, 60 ) ); // the band left below is black
	EXPECT_EQ( "0,255,0", At( 4, 28 ) ); // the panel moves with it
	HostNativeLayer::Shared().SetDisplacement( 0.0f );
	Frame();
	EXPECT_EQ( "0,0,255", At( 50, 60 ) );
}

TEST_F( NativeLayer, PointerInputGoesToThePanelItBeganOn )
{
	std::vector< std::string > seen;
	HostNativePanel below, above, deaf;
	below.SetFrame( 0, 0, 40, 40 );
	below.SetTouchHandler( [&]( int phase, float x, float y ) {
		seen.push_back( "below " + std::to_string( phase ) + " " + std::to_string( (int)x ) + "," + std::to_string( (int)y ) );
		return true; } );
	above.SetFrame( 20, 20, 40, 40 );
	above.SetTouchHandler( [&]( int phase, float, float ) { seen.push_back( "above " + std::to_string( phase ) ); return true; } );
	deaf.SetFrame( 0, 0, 64, 64 ); // topmost, but takes no input
	HostNativeLayer& layer = HostNativeLayer::Shared();

	EXPECT_TRUE( layer.Touch( HostNativePanel::kBegan, 5, 6 ) );
	EXPECT_TRUE( layer.Touch( HostNativePanel::kMoved, 50, 50 ) ); // stays with the panel it began on
	EXPECT_TRUE( layer.Touch( HostNativePanel::kEnded, 50, 50 ) );
	EXPECT_TRUE( layer.Touch( HostNativePanel::kBegan, 30, 30 ) );
	EXPECT_TRUE( layer.Touch( HostNativePanel::kEnded, 30, 30 ) );
	EXPECT_FALSE( layer.Touch( HostNativePanel::kMoved, 30, 30 ) ); // no gesture going on
	above.SetHidden( true );
	EXPECT_TRUE( layer.Touch( HostNativePanel::kBegan, 30, 30 ) );
	EXPECT_TRUE( layer.Touch( HostNativePanel::kCancelled, 30, 30 ) );
	EXPECT_FALSE( layer.Touch( HostNativePanel::kBegan, 62, 62 ) );
	const std::vector< std::string > expected = { "below 0 5,6", "below 1 50,50", "below 2 50,50", "above 0", "above 2",
		"below 0 30,30", "below 3 30,30" };
	EXPECT_EQ( expected, seen );
}

// A panel whose quarters are drawn in four colours, under several transforms (a quarter turn,
// a scale, a turn of 30 degrees with a scale, a displaced frame): a touch and the wheel at
// the middle of where each quarter is drawn reach the handlers at the middle of that quarter
// of the frame.
TEST_F( NativeLayer, PointerInputReachesThePointDrawnUnderIt )
{
	const int kSide = 8;
	const U8 colours[4][3] = { { 255, 255, 0 }, { 0, 255, 255 }, { 0, 255, 0 }, { 255, 255, 255 } }; // TL, TR, BL, BR
	std::vector< U8 > image( kSide * kSide * 4 );
	for ( int y = 0; y < kSide; y++ )
	{
		for ( int x = 0; x < kSide; x++ )
		{
			const U8* c = colours[( y < kSide / 2 ? 0 : 2 ) + ( x < kSide / 2 ? 0 : 1 )];
			U8* p = &image[( (size_t)y * kSide + x ) * 4];
			p[0] = c[0];
			p[1] = c[1];
			p[2] = c[2];
			p[3] = 255;
		}
	}
	const float kW = 32.0f, kH = 20.0f;
	HostNativePanel panel;
	panel.SetFrame( 12, 20, kW, kH );
	panel.SetImage( image.data(), kSide, kSide );
	float touchedX = -1, touchedY = -1, wheelX = -1, wheelY = -1;
	panel.SetTouchHandler( [&]( int, float x, float y ) { touchedX = x; touchedY = y; return true; } );
	panel.SetScrollHandler( [&]( float x, float y, float, float ) { wheelX = x; wheelY = y; return true; } );
	const float turn = 0.5235988f; // 30 degrees
	const struct { const char* name; float a, b, c, d, displacement; } cases[] = {
		{ "a quarter turn", 0, 1, -1, 0, 0 },
		{ "scaled", 1.5f, 0, 0, 1.25f, 0 },
		{ "turned and scaled", 0.8f * std::cos( turn ), 0.8f * std::sin( turn ), -0.8f * std::sin( turn ), 0.8f * std::cos( turn ), 0 },
		{ "turned and displaced", std::cos( turn ), std::sin( turn ), -std::sin( turn ), std::cos( turn ), 6 },
	};
	HostNativeLayer& layer = HostNativeLayer::Shared();
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.name );
		panel.SetTransform( c.a, c.b, c.c, c.d );
		layer.SetDisplacement( c.displacement );
		Frame();
		for ( int q = 0; q < 4; q++ )
		{
			SCOPED_TRACE( q );
			// The middle of the pixels drawn in the quarter's colour.
			double sumX = 0, sumY = 0;
			int count = 0;
			for ( int y = 0; y < kSize; y++ )
			{
				for ( int x = 0; x < kSize; x++ )
				{
					const U8* p = &fPixels[( (size_t)( kSize - 1 - y ) * kSize + x ) * 4];
					if ( std::abs( p[0] - colours[q][0] ) + std::abs( p[1] - colours[q][1] ) + std::abs( p[2] - colours[q][2] ) > 24 ) { continue; }
					sumX += x + 0.5;
					sumY += y + 0.5;
					count++;
				}
			}
			ASSERT_GT( count, 40 );
			const float x = (float)( sumX / count ), y = (float)( sumY / count );
			const float expectedX = ( q % 2 ? 0.75f : 0.25f ) * kW, expectedY = ( q / 2 ? 0.75f : 0.25f ) * kH;
			ASSERT_TRUE( layer.Touch( HostNativePanel::kBegan, x, y ) );
			EXPECT_TRUE( layer.Touch( HostNativePanel::kEnded, x, y ) );
			EXPECT_NEAR( expectedX, touchedX, 1.5f );
			EXPECT_NEAR( expectedY, touchedY, 1.5f );
			ASSERT_TRUE( layer.Scroll( x, y, 0, 1 ) );
			EXPECT_NEAR( expectedX, wheelX, 1.5f );
			EXPECT_NEAR( expectedY, wheelY, 1.5f );
		}
	}
}

TEST_F( NativeLayer, APanelDestroyedDuringItsGestureTakesNoMoreInput )
{
	auto* panel = new HostNativePanel;
	panel->SetFrame( 0, 0, 10, 10 );
	panel->SetTouchHandler( []( int, float, float ) { return true; } );
	EXPECT_TRUE( HostNativeLayer::Shared().Touch( HostNativePanel::kBegan, 5, 5 ) );
	size_t count = HostNativeLayer::Shared().GetPanelCount();
	delete panel;
	EXPECT_EQ( count - 1, HostNativeLayer::Shared().GetPanelCount() );
	EXPECT_FALSE( HostNativeLayer::Shared().Touch( HostNativePanel::kEnded, 5, 5 ) );
	Frame(); // its texture-free removal leaves the layer drawable
}

} // namespace
