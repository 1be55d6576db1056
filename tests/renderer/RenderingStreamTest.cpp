// Content scaling: the scale modes, the screen measured in content units, alignment,
// orientations and the content-to-screen mapping, and pixel read-back.
#include "RenderTestSupport.h"

#include "Platform/Rtt_PlatformSurface.h"
#include "renderer/Rtt_GLRenderStream.h"
#include "renderer/Rtt_GLRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Rtt;

namespace
{

// A surface that answers what a test gives it.
class FakeSurface : public PlatformSurface
{
	public:
		// The device size starts equal to the window size and the adaptive size at half of it by
		// integer division, so 750 x 1334 gives 375 x 667.
		FakeSurface( S32 width, S32 height, DeviceOrientation::Type orientation = DeviceOrientation::kUpright )
		:	fWidth( width ), fHeight( height ), fDeviceWidth( width ), fDeviceHeight( height ),
			fAdaptiveWidth( width / 2 ), fAdaptiveHeight( height / 2 ), fOrientation( orientation ) {}

		void SetCurrent() const override {}
		void Flush() const override {}
		S32 Width() const override { return fWidth; }
		S32 Height() const override { return fHeight; }
		S32 DeviceWidth() const override { return fDeviceWidth; }
		S32 DeviceHeight() const override { return fDeviceHeight; }
		S32 AdaptiveWidth() const override { return fAdaptiveWidth; }
		S32 AdaptiveHeight() const override { return fAdaptiveHeight; }
		DeviceOrientation::Type GetOrientation() const override { return fOrientation; }

		// Public and mutable, so a test can make the window differ from the device after
		// construction. The getters read these fields on each call, so a change is seen by any
		// later Initialize.
		S32 fWidth, fHeight, fDeviceWidth, fDeviceHeight, fAdaptiveWidth, fAdaptiveHeight;
		DeviceOrientation::Type fOrientation;
};

const DeviceOrientation::Type kUp = DeviceOrientation::kUpright;
const DeviceOrientation::Type kRight = DeviceOrientation::kSidewaysRight;
const DeviceOrientation::Type kDown = DeviceOrientation::kUpsideDown;
const DeviceOrientation::Type kLeft = DeviceOrientation::kSidewaysLeft;

// A configured stream, initialised with the surface.
struct Stream
{
	// Content size and alignment are given as for an upright screen. Initialize exchanges the axes
	// itself when the orientation is sideways, so callers must not exchange them beforehand.
	Stream( S32 contentWidth, S32 contentHeight, RenderingStream::ScaleMode mode, const FakeSurface& surface,
		DeviceOrientation::Type orientation = kUp, S8 xAlign = 0, S8 yAlign = 0 )
	:	stream( nullptr )
	{
		stream.SetContentSize( contentWidth, contentHeight );
		stream.SetAlignment( xAlign, yAlign );
		// This works out a scale from the content size, so SetContentSize has to come first; with
		// the size still unset the calculation is refused. The device size is passed here, not the
		// window size, which may differ.
		stream.SetScaleMode( mode, float( surface.DeviceWidth() ), float( surface.DeviceHeight() ) );
		stream.Initialize( surface, orientation );
	}

	GLRenderStream stream;
};

// Flattens a rectangle so that one comparison checks all four edges and a failure prints them
// together, in the order xMin, yMin, xMax, yMax.
std::vector<float> Bounds( const Rect& r )
{
	return { r.xMin, r.yMin, r.xMax, r.yMax };
}

} // anonymous namespace

TEST( RenderingStreamTest, ContentScaleByMode )
{
	// Content 320 x 480 (aspect 0.667) on screens narrower, wider and of the same shape.
	const struct
	{
		const char* name;
		// An int rather than the enumeration, so the table can also hold 9, which is not a valid
		// mode.
		int mode;
		float sw, sh;
		// Expected scales are content units per screen pixel: 320 units across 640 pixels give
		// 0.5, so a smaller number means larger content on the screen.
		float kx, ky;
	}
	// The two axis ratios on 640 x 1136 are 320 / 640 = 0.5 and 480 / 1136 = 0.423. Letterbox
	// takes the larger for both axes, so all the content fits and bars remain; zoomEven takes the
	// smaller, so the screen is filled and content is cut off. On 1536 x 2048 the ratios are 0.208
	// and 0.234, so the deciding axis changes. An unknown mode still succeeds, with a scale of 1.
	cases[] =
	{
		{ "none", RenderingStream::kScaleNone, 640, 1136, 0.5f, 480.f / 1136.f },
		{ "stretch", RenderingStream::kScaleZoomStretch, 640, 1136, 0.5f, 480.f / 1136.f },
		{ "adaptive", RenderingStream::kScaleAdaptive, 640, 1136, 0.5f, 480.f / 1136.f },
		{ "zoomEven narrow screen", RenderingStream::kScaleZoomEven, 640, 1136, 480.f / 1136.f, 480.f / 1136.f },
		{ "zoomEven wide screen", RenderingStream::kScaleZoomEven, 1536, 2048, 320.f / 1536.f, 320.f / 1536.f },
		{ "letterbox narrow screen", RenderingStream::kScaleLetterbox, 640, 1136, 0.5f, 0.5f },
		{ "letterbox wide screen", RenderingStream::kScaleLetterbox, 1536, 2048, 480.f / 2048.f, 480.f / 2048.f },
		{ "letterbox same shape", RenderingStream::kScaleLetterbox, 640, 960, 0.5f, 0.5f },
		{ "zoomEven same shape", RenderingStream::kScaleZoomEven, 640, 960, 0.5f, 0.5f },
		{ "unknown mode", 9, 640, 1136, 1.f, 1.f },
	};
	for ( const auto& c : cases )
	{
		// No case expects a negative scale, so an output left unwritten shows up as -1.
		float kx = -1.f, ky = -1.f;
		EXPECT_TRUE( RenderingStream::CalculateContentScale( 320, 480, c.mode, c.sw, c.sh, kx, ky ) ) << c.name;
		EXPECT_FLOAT_EQ( c.kx, kx ) << c.name;
		EXPECT_FLOAT_EQ( c.ky, ky ) << c.name;
	}
}

TEST( RenderingStreamTest, ASizeWithoutPixelsKeepsTheLastScale )
{
	// NaN makes every ordered comparison false, so a guard written as "size <= 0" would let it
	// through. The guard has to ask for a size above zero instead.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct { const char* name; S32 cw, ch; float sw, sh; } cases[] =
	{
		{ "zero-width surface", 320, 480, 0.f, 1136.f },
		{ "zero-height surface", 320, 480, 640.f, 0.f },
		{ "negative surface", 320, 480, -640.f, 1136.f },
		{ "not a number", 320, 480, nan, 1136.f },
		{ "unset content", -1, -1, 640.f, 1136.f },
		{ "empty content", 0, 480, 640.f, 1136.f },
	};
	for ( const auto& c : cases )
	{
		// The refusal must not depend on the mode, so each bad size is tried with every value
		// below kNumScaleModes.
		for ( int mode = RenderingStream::kScaleNone; mode < RenderingStream::kNumScaleModes; ++mode )
		{
			// The two starting values differ, so an exchange of the outputs would show, and both
			// are exact in binary, so plain equality can prove that they were left alone.
			float kx = 0.25f, ky = 0.75f;
			EXPECT_FALSE( RenderingStream::CalculateContentScale( c.cw, c.ch, mode, c.sw, c.sh, kx, ky ) ) << c.name;
			EXPECT_EQ( 0.25f, kx ) << c.name;
			EXPECT_EQ( 0.75f, ky ) << c.name;
		}
	}

	// Through the stream: a resize to nothing keeps the scale, the mapping stays finite.
	FakeSurface surface( 640, 1136 );
	Stream s( 320, 480, RenderingStream::kScaleLetterbox, surface );
	s.stream.UpdateContentScale( 0.f, 0.f );
	EXPECT_EQ( 0.5f, s.stream.GetXContentScale() );
	EXPECT_EQ( 0.5f, s.stream.GetYContentScale() );
	// One bad dimension is enough for a refusal: the height is usable here, but the zero width
	// keeps the earlier scale in place.
	s.stream.SetScaleMode( RenderingStream::kScaleZoomStretch, 0.f, 1136.f );
	EXPECT_EQ( 0.5f, s.stream.GetXContentScale() );
	S32 x = 10, y = 10, w = 10, h = 10;
	// The origin is added before dividing by the scale. Letterbox left a y origin of 44, so y
	// becomes (10 + 44) / 0.5 = 108, while x becomes 10 / 0.5 = 20 and both sizes double.
	s.stream.ContentToScreen( x, y, w, h );
	EXPECT_EQ( ( std::vector<S32>{ 20, 108, 20, 20 } ), ( std::vector<S32>{ x, y, w, h } ) );
}

TEST( RenderingStreamTest, LetterboxOnATallerScreen )
{
	FakeSurface surface( 640, 1136 );
	Stream s( 320, 480, RenderingStream::kScaleLetterbox, surface );
	EXPECT_EQ( 0.5f, s.stream.GetXContentScale() );
	EXPECT_EQ( 0.5f, s.stream.GetYContentScale() );
	// The screen in content units is the device size times the scale: 640 * 0.5 = 320 and 1136 *
	// 0.5 = 568.
	EXPECT_EQ( 320, s.stream.GetScreenContentWidth() );
	EXPECT_EQ( 568, s.stream.GetScreenContentHeight() );
	EXPECT_EQ( 0.f, s.stream.GetXOriginOffset() );
	// The spare height is 568 - 480 = 88 units and centring puts half of it above the content. The
	// screen therefore starts at -44 and ends at 568 - 44 = 524 in content coordinates.
	EXPECT_EQ( 44.f, s.stream.GetYOriginOffset() );
	EXPECT_EQ( ( std::vector<float>{ 0, -44, 320, 524 } ), Bounds( s.stream.GetScreenBounds() ) );
	EXPECT_EQ( 640, s.stream.ScreenWidth() );
	EXPECT_EQ( 1136, s.stream.ScreenHeight() );
	// The viewable size covers only content that can be seen, so it stops at 480, while the actual
	// size also counts the bars and reaches 568.
	EXPECT_EQ( 320.f, s.stream.GetViewableContentWidth() );
	EXPECT_EQ( 480.f, s.stream.GetViewableContentHeight() );
	EXPECT_EQ( 320.f, s.stream.GetActualContentWidth() );
	EXPECT_EQ( 568.f, s.stream.GetActualContentHeight() );
}

TEST( RenderingStreamTest, ZoomEvenOnATallerScreen )
{
	FakeSurface surface( 640, 1136 );
	Stream s( 320, 480, RenderingStream::kScaleZoomEven, surface );
	EXPECT_FLOAT_EQ( 480.f / 1136.f, s.stream.GetXContentScale() );
	// 640 * 480 / 1136 is about 270.4, and the fraction is dropped.
	EXPECT_EQ( 270, s.stream.GetScreenContentWidth() ) << "the integer part";
	EXPECT_EQ( 480, s.stream.GetScreenContentHeight() );
	// The content is wider than the screen here, so the offset turns negative: (270 - 320) / 2 =
	// -25, which means 25 units are cut off on each side.
	EXPECT_EQ( -25.f, s.stream.GetXOriginOffset() );
	EXPECT_EQ( 0.f, s.stream.GetYOriginOffset() );
	EXPECT_EQ( 270.f, s.stream.GetViewableContentWidth() );
	EXPECT_EQ( 270.f, s.stream.GetActualContentWidth() );
	EXPECT_EQ( 480.f, s.stream.GetActualContentHeight() );
}

TEST( RenderingStreamTest, ActualContentSizeByMode )
{
	FakeSurface surface( 640, 1136 );
	// Stretch and adaptive report the content size itself, since the content covers the whole
	// screen. Without scaling the result is the surface size in pixels.
	const struct { const char* name; RenderingStream::ScaleMode mode; float w, h; } cases[] =
	{
		{ "stretch", RenderingStream::kScaleZoomStretch, 320, 480 },
		{ "adaptive", RenderingStream::kScaleAdaptive, 320, 480 },
		{ "none", RenderingStream::kScaleNone, 640, 1136 },
	};
	for ( const auto& c : cases )
	{
		Stream s( 320, 480, c.mode, surface );
		EXPECT_EQ( c.w, s.stream.GetActualContentWidth() ) << c.name;
		EXPECT_EQ( c.h, s.stream.GetActualContentHeight() ) << c.name;
	}
	// Letterbox with sideways content measures the surface across.
	Stream sideways( 320, 480, RenderingStream::kScaleLetterbox, surface, kRight );
	// Width pairs the y scale with the surface height, and height pairs the x scale with the
	// surface width. Both scales are 0.5 here, so the expected size is 568 x 320.
	EXPECT_EQ( sideways.stream.GetYContentScale() * 1136.f, sideways.stream.GetActualContentWidth() );
	EXPECT_EQ( sideways.stream.GetXContentScale() * 640.f, sideways.stream.GetActualContentHeight() );
}

TEST( RenderingStreamTest, AnUnconfiguredContentIsTheDevice )
{
	FakeSurface surface( 750, 1334 );
	GLRenderStream stream( nullptr );
	stream.Initialize( surface, kUp );
	// With no content size set, Initialize takes the device size, which makes one content unit one
	// pixel and leaves no origin offset.
	EXPECT_EQ( 750, stream.GetContentWidth() );
	EXPECT_EQ( 1334, stream.GetContentHeight() );
	EXPECT_EQ( 1.f, stream.GetXContentScale() );
	EXPECT_EQ( 750, stream.GetScreenContentWidth() );
	EXPECT_EQ( 1334, stream.GetScreenContentHeight() );
	EXPECT_EQ( 0.f, stream.GetXOriginOffset() );
	EXPECT_EQ( RenderingStream::kScaleNone, stream.GetScaleMode() );

	// In adaptive mode the content takes the surface's adaptive size.
	GLRenderStream adaptive( nullptr );
	// The mode has to be set before Initialize, because it decides there whether an unset content
	// size is filled from the device size or from the adaptive size.
	adaptive.SetScaleMode( RenderingStream::kScaleAdaptive, 750.f, 1334.f );
	adaptive.Initialize( surface, kUp );
	EXPECT_EQ( 375, adaptive.GetContentWidth() );
	EXPECT_EQ( 667, adaptive.GetContentHeight() );
}

TEST( RenderingStreamTest, AlignmentPlacesTheContent )
{
	// Content 50 x 100 letterboxed on 200 x 300 pixels: a screen of 66 x 100 content units.
	const struct { const char* name; S8 x, y; float ox, oy; } cases[] =
	{
		{ "centre", 0, 0, 8, 0 },
		{ "left top", -1, -1, 0, 0 },
		{ "right bottom", 1, 1, 16, 0 },
		{ "out of range: half the screen", 5, -7, 33, 50 },
	};
	// The ratios are 50 / 200 = 0.25 and 100 / 300 = 0.333, and letterbox takes the larger. The
	// width is then 66.7, cut to 66, which leaves 66 - 50 = 16 spare units across and none down.
	// Alignment -1, 0 and 1 give x origins of 0, 8 and 16. An alignment outside that range ignores
	// the content size and gives half the screen, 33 and 50.
	FakeSurface surface( 200, 300 );
	for ( const auto& c : cases )
	{
		Stream s( 50, 100, RenderingStream::kScaleLetterbox, surface, kUp, c.x, c.y );
		EXPECT_EQ( 66, s.stream.GetScreenContentWidth() ) << c.name;
		EXPECT_EQ( 100, s.stream.GetScreenContentHeight() ) << c.name;
		EXPECT_EQ( c.ox, s.stream.GetXOriginOffset() ) << c.name;
		EXPECT_EQ( c.oy, s.stream.GetYOriginOffset() ) << c.name;
		// The bounds start at minus the origin and keep the screen's size, so the centred case
		// runs from -8 to 58 across.
		EXPECT_EQ( ( std::vector<float>{ -c.ox, -c.oy, 66 - c.ox, 100 - c.oy } ), Bounds( s.stream.GetScreenBounds() ) ) << c.name;
	}
}

TEST( RenderingStreamTest, ASidewaysLaunchExchangesTheAxesOnce )
{
	FakeSurface surface( 640, 1136 );
	// The alignments differ in sign and the stretch scales differ per axis, so a missed or doubled
	// exchange shows in each of them.
	Stream s( 320, 480, RenderingStream::kScaleZoomStretch, surface, kLeft, -1, 1 );
	EXPECT_EQ( 480, s.stream.GetContentWidth() );
	EXPECT_EQ( 320, s.stream.GetContentHeight() );
	// The exchanged content width is measured along the long side of the device, 480 / 1136, and
	// the height along the short side, 320 / 640.
	EXPECT_FLOAT_EQ( 480.f / 1136.f, s.stream.GetXContentScale() );
	EXPECT_EQ( 0.5f, s.stream.GetYContentScale() );
	EXPECT_EQ( 1, s.stream.GetXAlignment() );
	EXPECT_EQ( -1, s.stream.GetYAlignment() );
	EXPECT_EQ( 480, s.stream.GetScreenContentWidth() ) << "the device measured sideways";
	EXPECT_EQ( 320, s.stream.GetScreenContentHeight() );
	EXPECT_EQ( kLeft, s.stream.GetLaunchOrientation() );
	EXPECT_EQ( kLeft, s.stream.GetContentOrientation() );
	// The surface orientation is what the surface reports, so launching sideways leaves it
	// upright.
	EXPECT_EQ( kUp, s.stream.GetSurfaceOrientation() );

	// Initialising again does nothing; re-initialising runs the set-up without an exchange.
	s.stream.Initialize( surface, kLeft );
	// A second exchange would have turned the width back to 320.
	EXPECT_EQ( 480, s.stream.GetContentWidth() );
	s.stream.Reinitialize( surface, kLeft );
	EXPECT_EQ( 480, s.stream.GetContentWidth() );
	EXPECT_EQ( 1, s.stream.GetXAlignment() );
	// The flag that holds off the exchange must not stay set after Reinitialize, whereas the
	// initialised flag must.
	EXPECT_FALSE( s.stream.IsFlag( RenderingStream::kSuppressAxisSwap ) );
	EXPECT_TRUE( s.stream.IsFlag( RenderingStream::kInitialized ) );
}

TEST( RenderingStreamTest, OrientationChanges )
{
	FakeSurface surface( 640, 1136 );
	Stream s( 320, 480, RenderingStream::kScaleLetterbox, surface, kUp, -1, 0 );
	EXPECT_EQ( 0.f, s.stream.GetXOriginOffset() );
	EXPECT_EQ( 44.f, s.stream.GetYOriginOffset() );

	// The same orientation changes nothing, not even the origin.
	s.stream.SetAlignment( 1, 1 );
	// Alignment 1 would move the y origin to 568 - 480 = 88 if it were worked out again, so a
	// value of 44 proves that the call returned early.
	s.stream.SetOrientation( kUp );
	EXPECT_EQ( 44.f, s.stream.GetYOriginOffset() );
	// Puts back the alignment that the turns below rely on.
	s.stream.SetAlignment( -1, 0 );

	// A quarter turn exchanges the screen, the content and the scales; each axis takes the
	// other's alignment.
	s.stream.SetOrientation( kRight );
	EXPECT_EQ( kRight, s.stream.GetContentOrientation() );
	EXPECT_EQ( 568, s.stream.GetScreenContentWidth() );
	EXPECT_EQ( 320, s.stream.GetScreenContentHeight() );
	EXPECT_EQ( 480, s.stream.GetContentWidth() );
	EXPECT_EQ( 320, s.stream.GetContentHeight() );
	// The x axis now has 568 - 480 = 88 spare units. Half of them is 44; had x kept its own left
	// alignment, the origin would be 0.
	EXPECT_EQ( 44.f, s.stream.GetXOriginOffset() ) << "x takes the centred y alignment";
	EXPECT_EQ( 0.f, s.stream.GetYOriginOffset() ) << "y takes the left x alignment";

	// A half turn from there exchanges nothing.
	s.stream.SetOrientation( kLeft );
	EXPECT_EQ( 568, s.stream.GetScreenContentWidth() );
	EXPECT_EQ( 480, s.stream.GetContentWidth() );

	// Going from sideways to upside down is a quarter turn again, so the axes are exchanged back
	// and the origins return to their launch values.
	s.stream.SetOrientation( kDown );
	EXPECT_EQ( 320, s.stream.GetScreenContentWidth() );
	EXPECT_EQ( 320, s.stream.GetContentWidth() );
	EXPECT_EQ( 0.f, s.stream.GetXOriginOffset() );
	EXPECT_EQ( 44.f, s.stream.GetYOriginOffset() );
}

TEST( RenderingStreamTest, RelativeOrientation )
{
	const struct { DeviceOrientation::Type surface, content, expected; } cases[] =
	{
		{ kUp, kUp, kUp },
		{ kRight, kUp, kRight },
		{ kUp, kLeft, kRight },
		{ kDown, kUp, kDown },
		{ kUp, kDown, kDown },
		{ kUp, kRight, kLeft },
		{ kLeft, kUp, kLeft },
		{ DeviceOrientation::kFaceUp, kRight, kUp },
		{ kRight, DeviceOrientation::kUnknown, kUp },
	};
	// Counting quarter turns as up 0, right 1, down 2 and left 3, the result is surface minus
	// content, modulo 4. An upright surface with left content gives 0 - 3, which wraps to 1,
	// sideways right. If either side is face up or unknown, the answer is upright.
	for ( const auto& c : cases )
	{
		FakeSurface surface( 100, 100, c.surface );
		GLRenderStream stream( nullptr );
		stream.Initialize( surface, kUp );
		// The content orientation is set after an upright launch, so the surface and content
		// orientations can be varied independently. The square surface keeps the sizes the same
		// through any exchange.
		stream.SetOrientation( c.content );
		EXPECT_EQ( c.expected, stream.GetRelativeOrientation() ) << c.surface << " " << c.content;
	}
}

TEST( RenderingStreamTest, ContentToScreenFollowsTheRelativeOrientation )
{
	// Content 100 x 200 on a 100 x 200 device (W = 100, H = 200 before any exchange); the
	// window has twice the device's pixels, across when the surface is sideways, so every
	// result doubles at the end.
	const struct
	{
		const char* name;
		DeviceOrientation::Type surface;
		std::vector<S32> rect; // x, y, w, h after the mapping
	}
	cases[] =
	{
		{ "upright", kUp, { 0, 0, 2, 2 } },
		{ "upside down mirrors both axes", kDown, { 198, 398, 2, 2 } },
		{ "sideways right", kRight, { 398, 0, 2, 2 } },
		{ "sideways left", kLeft, { 0, 198, 2, 2 } },
	};
	// The mirrored edge is measured from the far side of the rectangle. Upside down gives x = 100
	// - 0 - 1 = 99 and y = 200 - 0 - 1 = 199, doubled to 198 and 398. Sideways right takes x from
	// the mirrored y, 199 doubled, and y from x; sideways left takes x from y, and y from the
	// mirrored x, 99 doubled.
	for ( const auto& c : cases )
	{
		FakeSurface surface( 100, 200, c.surface );
		const bool sideways = RenderingStream::IsSideways( c.surface );
		// Only the window size changes; the device stays 100 x 200. That separates the final
		// window-to-device factor of 2 from the content scale, which is 1.
		surface.fWidth = sideways ? 400 : 200;
		surface.fHeight = sideways ? 200 : 400;
		Stream s( 100, 200, RenderingStream::kScaleZoomStretch, surface );
		S32 x = 0, y = 0, w = 1, h = 1;
		s.stream.ContentToScreen( x, y, w, h );
		EXPECT_EQ( c.rect, ( std::vector<S32>{ x, y, w, h } ) ) << c.name;
	}

	// The base stream only scales.
	FakeSurface surface( 640, 1136 );
	Stream s( 320, 480, RenderingStream::kScaleLetterbox, surface );
	// With a scale of 0.5 and a y origin of 44, y = 0 lands at 44 / 0.5 = 88.
	S32 x = 10, y = 0, w = 5, h = 7;
	s.stream.ContentToScreenInt( x, y, w, h );
	EXPECT_EQ( ( std::vector<S32>{ 20, 88, 10, 14 } ), ( std::vector<S32>{ x, y, w, h } ) );
	// The float version keeps fractions: 10.25 / 0.5 = 20.5 and (0.5 + 44) / 0.5 = 89.
	float fx = 10.25f, fy = 0.5f, fw = 5.f, fh = 7.f;
	s.stream.ContentToScreenFloat( fx, fy, fw, fh );
	EXPECT_EQ( ( std::vector<float>{ 20.5f, 89.f, 10.f, 14.f } ), ( std::vector<float>{ fx, fy, fw, fh } ) );
	// Truncation happens before scaling: 10.75 becomes 10 and then 20, where cutting after scaling
	// would give 21. In the same way 0.5 becomes 0, so y is 88, and 5.3 becomes 5, so the width is
	// 10.
	fx = 10.75f, fy = 0.5f, fw = 5.3f, fh = 7.f;
	s.stream.ContentToScreenTruncated( fx, fy, fw, fh );
	EXPECT_EQ( ( std::vector<float>{ 20.f, 88.f, 10.f, 14.f } ), ( std::vector<float>{ fx, fy, fw, fh } ) );
}

TEST( RenderingStreamTest, PixelsAreReadBackFromTheBoundFrameBuffer )
{
	REQUIRE_GL();
	RenderTest::GLTableGuard guard;
	glBindFramebuffer( GL_FRAMEBUFFER, 0 );
	glClearColor( 1.f, 0.f, 0.f, 1.f );
	glClear( GL_COLOR_BUFFER_BIT );

	// Through the renderer, as the display captures the screen.
	GLRenderer renderer( nullptr );
	GLRenderStream stream( nullptr );
	// Six pixels of four bytes, filled with 7 so that a byte the read does not write cannot pass
	// for red or opaque.
	std::vector<uint8_t> pixels( 2 * 3 * 4, 7 );
	const RenderingStream::PixelBuffer buffer = { pixels.data(), 2, 3 };
	// Reading starts at (1, 1), so the frame buffer must be at least 3 x 4 pixels; GL leaves
	// pixels outside it undefined.
	renderer.CaptureFrameBuffer( stream, buffer, 1, 1, 2, 3 );
	for ( size_t i = 0; i < pixels.size(); i += 4 )
	{
		EXPECT_EQ( ( std::vector<uint8_t>{ 255, 0, 0, 255 } ), std::vector<uint8_t>( pixels.begin() + i, pixels.begin() + i + 4 ) );
	}

	// Static because a lambda without captures can still reach it, and only such a lambda converts
	// to a plain function pointer. It keeps its value if the test is repeated in one process,
	// hence the separate reset.
	static int sReads;
	sReads = 0;
	// From here on reads are only counted and no pixels are written.
	GL().ReadPixels = []( GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void* ) { ++sReads; };
	const struct { const char* name; RenderingStream::PixelBuffer buffer; S32 w, h; } refused[] =
	{
		{ "empty width", { pixels.data(), 2, 3 }, 0, 3 },
		{ "negative height", { pixels.data(), 2, 3 }, 2, -1 },
		{ "buffer too narrow", { pixels.data(), 1, 3 }, 2, 3 },
		{ "buffer too short", { pixels.data(), 2, 2 }, 2, 3 },
		{ "no pixels", { nullptr, 2, 3 }, 2, 3 },
	};
	for ( const auto& c : refused )
	{
		// The count is not reset between cases, so the first refused case that reaches GL makes
		// the later ones fail too.
		stream.CaptureFrameBuffer( c.buffer, 0, 0, c.w, c.h );
		EXPECT_EQ( 0, sReads ) << c.name;
	}
	// A valid request shows that the counting function is really reached, so the zeros above come
	// from the refusals.
	stream.CaptureFrameBuffer( buffer, 0, 0, 2, 3 );
	EXPECT_EQ( 1, sReads );
}
