// Content settings and scaling: the scale modes, alignment and origin offsets, orientation,
// the content-to-screen conversions, and the choice of suffixed image files.
#include "DisplayTestSupport.h"

#include "Core/Rtt_String.h"
#include "renderer/Rtt_RenderingStream.h"

#include <cmath>
#include <fstream>

using namespace Rtt;
using namespace DisplayTest;

namespace
{

// Checks how a display fits its content rectangle to the pixels of a surface and how that fit
// picks image files. Most tests set the surface size with MakeDisplay, pass a Lua table of
// settings to InitializeWith and then read the results through GetDisplay; the scale rule is also
// called directly with plain numbers. The scales are content units per pixel, so 320 units on 640
// pixels give 0.5, and going to the screen divides by them. A display accepts its settings once,
// so the loops over settings drop the runtime and build a new one on each pass. The image tests
// derive from this fixture and add real files in the resource directory.
class ContentScalingTest : public DisplayFixture
{
	protected:
		// A display on a surface of w x h pixels.
		void MakeDisplay( S32 w, S32 h )
		{
			// The platform gets its size before MakeRuntime, and InitializeWith comes later still,
			// so the settings are worked out against this surface.
			fPlatform->surfaceWidth = w;
			fPlatform->surfaceHeight = h;
			MakeRuntime();
		}
};

// The two ratios here are 320 / 640 = 0.5 and 480 / 1136 = 0.4225. Letterbox uses the larger for
// both axes, so all the content fits; zoomEven uses the smaller, so the content covers the screen
// and can overrun it. The other named modes keep one ratio per axis. At 1000 x 1000 the ratios are
// 0.32 and 0.48, so the height now decides letterbox and the width zoomEven.
TEST_F( ContentScalingTest, ScaleRuleForEveryMode )
{
	struct { U8 mode; S32 cw; S32 ch; float pw; float ph; float sx; float sy; } kCases[] =
	{
		// 320 x 480 content on a 640 x 1136 screen (taller than the content).
		{ Display::kLetterbox, 320, 480, 640, 1136, 0.5f, 0.5f },
		{ Display::kZoomEven, 320, 480, 640, 1136, 480.0f / 1136, 480.0f / 1136 },
		{ Display::kZoomStretch, 320, 480, 640, 1136, 0.5f, 480.0f / 1136 },
		{ Display::kAdaptive, 320, 480, 640, 1136, 0.5f, 480.0f / 1136 },
		{ Display::kScaleNone, 320, 480, 640, 1136, 0.5f, 480.0f / 1136 },
		// A wider screen swaps the roles of the axes.
		{ Display::kLetterbox, 320, 480, 1000, 1000, 0.48f, 0.48f },
		{ Display::kZoomEven, 320, 480, 1000, 1000, 0.32f, 0.32f },
		// Equal aspect ratios: both rules agree.
		{ Display::kLetterbox, 320, 480, 640, 960, 0.5f, 0.5f },
		{ Display::kZoomEven, 320, 480, 640, 960, 0.5f, 0.5f },
		// Unknown modes, and sizes that leave nothing to divide, give 1.
		{ 5, 320, 480, 640, 1136, 1.0f, 1.0f },
		{ Display::kLetterbox, 320, 480, 0, 1136, 1.0f, 1.0f },
		{ Display::kZoomStretch, 0, 480, 640, 1136, 1.0f, 1.0f },
	};
	for ( const auto& c : kCases )
	{
		// Both start at 0, which no row expects, so the rows that expect 1 prove that the call
		// writes its outputs even when it has nothing to divide.
		float sx = 0.0f, sy = 0.0f;
		Display::CalculateContentScale( c.cw, c.ch, c.mode, c.pw, c.ph, sx, sy );
		EXPECT_NEAR( c.sx, sx, 1e-5 ) << "mode " << (int)c.mode << " on " << c.pw << " x " << c.ph;
		EXPECT_NEAR( c.sy, sy, 1e-5 ) << "mode " << (int)c.mode << " on " << c.pw << " x " << c.ph;
	}
}

// With letterbox the screen is 1136 x 0.5 = 568 units high, and half of the spare 568 - 480 is the
// origin of 44. With zoomEven it is 640 x 0.4225 = 270 units wide, narrower than the content, so
// the origin is (270 - 320) / 2 = -25.
TEST_F( ContentScalingTest, ConfiguredContentOnATallScreen )
{
	struct
	{
		const char* content;
		float sx, sy;
		float originX, originY; // screenOriginX / Y are these negated
		S32 screenContentWidth, screenContentHeight;
		// For zoomEven 270.4 units are cut to 270, and 270 / 0.42254 comes back as 639 pixels
		// rather than 640.
		S32 screenWidth; // the screen content size is truncated: zoomEven loses a pixel
	}
	kCases[] =
	{
		{ "{ width = 320, height = 480, scale = 'letterbox' }", 0.5f, 0.5f, 0.0f, 44.0f, 320, 568, 640 },
		{ "{ width = 320, height = 480, scale = 'zoomEven' }", 0.42254f, 0.42254f, -25.0f, 0.0f, 270, 480, 639 },
		{ "{ width = 320, height = 480, scale = 'zoomStretch' }", 0.5f, 0.42254f, 0.0f, 0.0f, 320, 480, 640 },
	};
	for ( const auto& c : kCases )
	{
		// Each pass needs a display of its own, because InitializeWith is refused on one that
		// already has its settings.
		MakeDisplay( 640, 1136 );
		ASSERT_TRUE( InitializeWith( c.content ) ) << c.content;
		Display& display = GetDisplay();
		EXPECT_NEAR( c.sx, display.ContentScaleX(), 1e-4 ) << c.content;
		EXPECT_NEAR( c.sy, display.ContentScaleY(), 1e-4 ) << c.content;
		EXPECT_NEAR( c.originX, display.ContentOriginX(), 1.0 ) << c.content;
		EXPECT_NEAR( c.originY, display.ContentOriginY(), 1.0 ) << c.content;
		EXPECT_NEAR( c.screenContentWidth, display.ScreenContentWidth(), 1 ) << c.content;
		EXPECT_NEAR( c.screenContentHeight, display.ScreenContentHeight(), 1 ) << c.content;
		EXPECT_EQ( 320, display.ContentWidth() );
		EXPECT_EQ( 480, display.ContentHeight() );
		// The screen's content size is truncated, so a scaled size may lose a unit.
		EXPECT_NEAR( c.screenWidth, display.ScreenWidth(), 3 ) << c.content;
		EXPECT_NEAR( 1136, display.ScreenHeight(), 3 ) << c.content;
		// The display reference taken above is not used past this point; the next pass fetches a
		// new one from the new runtime.
		fRuntime.reset();
	}

	// Letterbox leaves a bar of 44 content units above and below.
	MakeDisplay( 640, 1136 );
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480, scale = 'letterbox' }" ) );
	EXPECT_EQ( Rect( 0.0f, -44.0f, 320.0f, 524.0f ), GetDisplay().GetScreenContentBounds() );
	// The viewable size is the configured rectangle, while the actual size below it includes the
	// bars: 480 + 2 x 44 = 568.
	EXPECT_EQ( 320, GetDisplay().ViewableContentWidth() );
	EXPECT_EQ( 480, GetDisplay().ViewableContentHeight() );
	EXPECT_FLOAT_EQ( 320.0f, GetDisplay().ActualContentWidth() );
	EXPECT_FLOAT_EQ( 568.0f, GetDisplay().ActualContentHeight() );
	// A position is shifted by the origin and then scaled, a size is only scaled: y = (0 + 44) /
	// 0.5 = 88, but h = 480 / 0.5 = 960.
	S32 x = 0, y = 0, w = 320, h = 480;
	GetDisplay().ContentToScreen( x, y, w, h );
	EXPECT_EQ( 0, x );
	EXPECT_EQ( 88, y );
	EXPECT_EQ( 640, w );
	EXPECT_EQ( 960, h );
}

TEST_F( ContentScalingTest, ScaleNamesAreReadWithoutRegardToCase )
{
	// The names hold Lua source, hence the inner quotes. This lets nil and 42 reach the settings
	// as values of another type instead of as strings.
	struct { const char* scale; U8 mode; } kCases[] =
	{
		{ "'letterbox'", Display::kLetterbox },
		{ "'LETTERBOX'", Display::kLetterbox },
		{ "'LetterBox'", Display::kLetterbox },
		{ "'ZOOMEVEN'", Display::kZoomEven },
		{ "'zoomstretch'", Display::kZoomStretch },
		{ "'Adaptive'", Display::kAdaptive },
		{ "''", Display::kZoomStretch }, // empty: the default with a content size
		{ "nil", Display::kZoomStretch },
		{ "'fill'", Display::kZoomStretch }, // unknown
		{ "42", Display::kZoomStretch }, // not a string
	};
	// Nothing here fails to initialise: a name that can't be used falls back to the default mode
	// and InitializeWith still returns true.
	for ( const auto& c : kCases )
	{
		MakeDisplay( 640, 1136 );
		ASSERT_TRUE( InitializeWith( std::string( "{ width = 320, height = 480, scale = " ) + c.scale + " }" ) );
		EXPECT_EQ( c.mode, GetDisplay().GetScaleMode() ) << c.scale;
		fRuntime.reset();
	}
}

// A width and a height must both be numbers above 0 after conversion. If either is not, the other
// is dropped too, and the content becomes the 640 x 1136 surface at scale 1 with no offset.
TEST_F( ContentScalingTest, WithoutAContentSizeTheSurfaceIsTheContent )
{
	struct { const char* content; } kCases[] =
	{
		{ "{}" },
		{ "{ width = 320 }" },
		{ "{ width = 0, height = 480, scale = 'letterbox', xAlign = 'left' }" },
		{ "{ width = -320, height = 480 }" },
		{ "{ width = 0/0, height = 480 }" }, // NaN converts to 0
		{ "{ width = true, height = 480 }" }, // not a number
	};
	for ( const auto& c : kCases )
	{
		MakeDisplay( 640, 1136 );
		ASSERT_TRUE( InitializeWith( c.content ) ) << c.content;
		Display& display = GetDisplay();
		// The mode falls back to kScaleNone here even where the table asks for letterbox; the
		// zoomStretch default applies only when there is a content size.
		EXPECT_EQ( Display::kScaleNone, display.GetScaleMode() ) << c.content;
		EXPECT_EQ( 640, display.ContentWidth() ) << c.content;
		EXPECT_EQ( 1136, display.ContentHeight() ) << c.content;
		EXPECT_FLOAT_EQ( 1.0f, display.ContentScaleX() ) << c.content;
		EXPECT_FLOAT_EQ( 0.0f, display.ContentOriginX() ) << c.content;
		EXPECT_EQ( 640, display.ScreenContentWidth() ) << c.content;
		fRuntime.reset();
	}
}

// 1e300 doesn't fit an S32, so the width is held at the largest value, 2147483647. The scale made
// from it, about 2147483647 / 640, is still an ordinary float.
TEST_F( ContentScalingTest, HugeContentSizesSaturateInsteadOfOverflowing )
{
	MakeDisplay( 640, 1136 );
	ASSERT_TRUE( InitializeWith( "{ width = 1e300, height = 480, scale = 'letterbox' }" ) );
	EXPECT_EQ( 2147483647, GetDisplay().ContentWidth() );
	EXPECT_TRUE( std::isfinite( GetDisplay().ContentScaleX() ) );
}

// Alignment decides how much of the spare room lies before the content: none for top or left, half
// for center, all for bottom or right. On 640 x 1136 that is 0, 44 or 88 of 568 - 480 units; on
// 1000 x 1000 it is 0, 80 or 160 of 480 - 320.
TEST_F( ContentScalingTest, AlignmentSetsTheOriginOffsets )
{
	// zoomStretch would fill the screen; letterbox on 640 x 1136 leaves 88 units of height,
	// and on 1000 x 1000 leaves 500 - 320 = 180 units of width (scale 0.48).
	struct { S32 pw; S32 ph; const char* align; float originX; float originY; } kCases[] =
	{
		{ 640, 1136, "yAlign = 'top'", 0.0f, 0.0f },
		{ 640, 1136, "yAlign = 'center'", 0.0f, 44.0f },
		{ 640, 1136, "yAlign = 'bottom'", 0.0f, 88.0f },
		{ 640, 1136, "yAlign = 'BOTTOM'", 0.0f, 88.0f },
		{ 640, 1136, "yAlign = 'middle'", 0.0f, 44.0f }, // unknown: centre
		{ 1000, 1000, "xAlign = 'left'", 0.0f, 0.0f },
		{ 1000, 1000, "xAlign = 'right'", 160.0f, 0.0f },
		{ 1000, 1000, "xAlign = 'center'", 80.0f, 0.0f },
	};
	// On 1000 x 1000 the screen's content width (0.48 x 1000) is truncated: allow a unit.
	for ( const auto& c : kCases )
	{
		MakeDisplay( c.pw, c.ph );
		// Each row names the alignment of the axis that has room to spare. The other axis is
		// filled exactly by letterbox, so its origin is expected to stay 0.
		ASSERT_TRUE( InitializeWith( std::string( "{ width = 320, height = 480, scale = 'letterbox', " ) + c.align + " }" ) );
		EXPECT_NEAR( c.originX, GetDisplay().ContentOriginX(), 1.0 ) << c.align;
		EXPECT_NEAR( c.originY, GetDisplay().ContentOriginY(), 1.0 ) << c.align;
		fRuntime.reset();
	}
}

// In adaptive mode the size reported by the platform replaces the configured 320 x 480. The scale
// then follows from the new size: 375 / 750 and 667 / 1334 are both 0.5.
TEST_F( ContentScalingTest, AdaptiveTakesTheSurfacesAdaptiveSize )
{
	fPlatform->adaptiveWidth = 375;
	fPlatform->adaptiveHeight = 667;
	MakeDisplay( 750, 1334 );
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480, scale = 'adaptive' }" ) );
	EXPECT_EQ( 375, GetDisplay().ContentWidth() );
	EXPECT_EQ( 667, GetDisplay().ContentHeight() );
	EXPECT_FLOAT_EQ( 0.5f, GetDisplay().ContentScaleX() );
	EXPECT_FLOAT_EQ( 0.5f, GetDisplay().ContentScaleY() );
}

// The table is written for an upright device. A sideways launch exchanges width with height and
// the x scale with the y scale, so 320 x 480 at (0.5, 0.4225) becomes 480 x 320 at (0.4225, 0.5).
TEST_F( ContentScalingTest, SidewaysLaunchExchangesTheStoredPairs )
{
	MakeDisplay( 640, 1136 );
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480, scale = 'zoomStretch', xAlign = 'left' }",
		DeviceOrientation::kSidewaysLeft ) );
	Display& display = GetDisplay();
	EXPECT_EQ( 480, display.ContentWidth() );
	EXPECT_EQ( 320, display.ContentHeight() );
	EXPECT_NEAR( 480.0f / 1136, display.ContentScaleX(), 1e-5 );
	EXPECT_NEAR( 0.5f, display.ContentScaleY(), 1e-5 );
	EXPECT_EQ( DeviceOrientation::kSidewaysLeft, display.GetLaunchOrientation() );
	EXPECT_EQ( DeviceOrientation::kSidewaysLeft, display.GetContentOrientation() );
	EXPECT_EQ( DeviceOrientation::kUpright, display.GetSurfaceOrientation() );
	// The difference 1 - 4 = -3 counts as 1 modulo 4, so the formula gives 2.
	EXPECT_EQ( DeviceOrientation::kSidewaysRight, display.GetRelativeOrientation() ) << "upright surface, content 4: 1 + (1 - 4) mod 4";

	// Initialising again does nothing.
	EXPECT_FALSE( InitializeWith( "{ width = 100, height = 100 }" ) );
	// Still 480 and not 100: the refused call left the earlier settings as they were.
	EXPECT_EQ( 480, display.ContentWidth() );
}

TEST_F( ContentScalingTest, ChangingOrientationSwapsOnlyAcrossAxes )
{
	MakeDisplay( 640, 1136 );
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480, scale = 'letterbox' }" ) );
	Display& display = GetDisplay();
	// A copy of the bounds, so later changes to the display can't alter what is compared.
	Rect before = display.GetScreenContentBounds();

	display.SetContentOrientation( DeviceOrientation::kUpright );
	EXPECT_EQ( before, display.GetScreenContentBounds() ) << "the same orientation changes nothing";

	display.SetContentOrientation( DeviceOrientation::kUpsideDown );
	EXPECT_EQ( 320, display.ContentWidth() ) << "no axis change";
	EXPECT_EQ( DeviceOrientation::kUpsideDown, display.GetRelativeOrientation() );

	// Going from upside down to sideways crosses the axes, so the stored pairs are exchanged once.
	// The screen size turns with the content: 320 x 568 becomes 568 x 320.
	display.SetContentOrientation( DeviceOrientation::kSidewaysRight );
	EXPECT_EQ( 480, display.ContentWidth() );
	EXPECT_EQ( 320, display.ContentHeight() );
	EXPECT_EQ( 568, display.ScreenContentWidth() );
	EXPECT_EQ( 320, display.ScreenContentHeight() );

	// With this flag set the request for upright is ignored, and the content keeps its sideways
	// orientation.
	fRuntime->SetFlags( Runtime::kIsOrientationLocked, true );
	display.SetContentOrientation( DeviceOrientation::kUpright );
	EXPECT_EQ( DeviceOrientation::kSidewaysRight, display.GetContentOrientation() ) << "a fixed orientation stays";
}

// Without a content size the scale is 1, so window and content units agree and only the mirroring
// shows. Upside down, the far edge of the box becomes its near one: x = 100 - 0 - 1 = 99 and y =
// 200 - 0 - 1 = 199.
TEST_F( ContentScalingTest, WindowContentMappingMirrorsForTheRelativeOrientation )
{
	MakeDisplay( 100, 200 );
	ASSERT_TRUE( InitializeWith( "{}" ) );
	Display& display = GetDisplay();
	struct { DeviceOrientation::Type content; S32 x, y; } kCases[] =
	{
		{ DeviceOrientation::kUpright, 0, 0 },
		{ DeviceOrientation::kUpsideDown, 99, 199 },
	};
	for ( const auto& c : kCases )
	{
		display.SetContentOrientation( c.content );
		// The box is 1 x 1 rather than empty, because its size enters the mirrored position; with
		// w = 0 the result would be 100, outside the window.
		S32 x = 0, y = 0, w = 1, h = 1;
		display.ContentToWindow( x, y, w, h );
		EXPECT_EQ( c.x, x ) << c.content;
		EXPECT_EQ( c.y, y ) << c.content;
		EXPECT_EQ( 1, w ) << c.content;
	}
}

TEST_F( ContentScalingTest, ContentToScreenScaleUsesTheDeviceSize )
{
	MakeDisplay( 640, 1136 );
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480, scale = 'letterbox' }" ) );
	float sx = 0, sy = 0;
	// The result is again content units per pixel, which is why the conversion below divides: x =
	// (10 + 0) / 0.5 = 20.
	GetDisplay().CalculateContentToScreenScale( sx, sy );
	EXPECT_FLOAT_EQ( 0.5f, sx );
	EXPECT_FLOAT_EQ( 0.5f, sy );

	float px = 10.0f, py = 10.0f;
	GetDisplay().ContentToScreenUnrounded( px, py );
	EXPECT_FLOAT_EQ( 20.0f, px );
	EXPECT_FLOAT_EQ( 108.0f, py ) << "(10 + 44) / 0.5";
}

TEST_F( ContentScalingTest, ViewProjectionPutsTheContentRectangleOnTheClipSquare )
{
	MakeDisplay( 640, 1136 );
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480, scale = 'letterbox' }" ) );
	float view[16], projection[16];
	GetDisplay().GetViewProjectionMatrix( view, projection );
	EXPECT_FLOAT_EQ( -0.5f, view[14] );

	// Content (0, -44), the screen's top left, is clip (-1, 1); (320, 524) is (1, -1).
	struct { float x, y, cx, cy; } kPoints[] = { { 0, -44, -1, 1 }, { 320, 524, 1, -1 }, { 160, 240, 0, 0 } };
	for ( const auto& p : kPoints )
	{
		// The matrix is stored by columns, so elements 12 and 13 hold the translation. Across, 320
		// units span the clip width of 2; down, the 568 units from -44 to 524 span it with the
		// sign turned, since content y grows downwards. The middle, (160, 240), lands on 0.
		float cx = projection[0] * p.x + projection[4] * p.y + projection[12];
		float cy = projection[1] * p.x + projection[5] * p.y + projection[13];
		EXPECT_NEAR( p.cx, cx, 1e-5 ) << p.x << ", " << p.y;
		EXPECT_NEAR( p.cy, cy, 1e-5 ) << p.x << ", " << p.y;
	}
}

// ----------------------------------------------------------------------------

class ImageSuffixTest : public ContentScalingTest
{
	protected:
		// The temporary stream closes at the end of the statement, so the file is on disk when
		// this returns. It outlives a reset of the runtime, which a later test relies on.
		void Touch( const char* name )
		{
			std::ofstream( fResourceDir + "/" + name ) << "x";
		}

		std::string Suffix()
		{
			String suffix;
			GetDisplay().GetImageSuffix( suffix );
			// An empty result is answered with a literal, so the returned string is built from
			// GetString only when there is text.
			return suffix.IsEmpty() ? "" : suffix.GetString();
		}

		// Folds the return value and the output string into one value to compare. Because out is
		// filled beforehand, "false:unchanged" shows both that the lookup failed and that it left
		// the caller's string alone.
		std::string Filename( const char* name )
		{
			String out;
			out.Set( "unchanged" );
			bool found = GetDisplay().GetImageFilename( name, MPlatform::kResourceDir, out );
			return found ? out.GetString() : std::string( "false:" ) + out.GetString();
		}
};

// With t = 1 / scale, an entry fits if its number is not above t, and the largest one that fits
// wins. At t = 4 both 1.5 and 3.0 fit and '@4x' is chosen; at t = 2 only 1.5 does. The 480 and 960
// rows sit on the edge of an entry, so they are sensitive to rounding in the comparison.
TEST_F( ImageSuffixTest, TheLargestScaleThatFitsIsChosen )
{
	// Content scale = content width / surface width.
	struct { S32 surfaceWidth; const char* expected; } kCases[] =
	{
		{ 640, "@2x" }, // scale 0.5: t = 2.0
		{ 1280, "@4x" }, // scale 0.25: t = 4.0
		{ 320, "" }, // scale 1: nothing is chosen
		{ 400, "" }, // scale 0.8: t = 1.25, below every entry
		{ 480, "@2x" }, // t = 1.5: an entry equal to t fits
		{ 960, "@4x" }, // t = 3 (the float scale is a hair above 1/3)
	};
	for ( const auto& c : kCases )
	{
		// The height is 1.5 times the width, the shape of 320 x 480, so both axes have the same
		// scale and t doesn't depend on the axis.
		MakeDisplay( c.surfaceWidth, c.surfaceWidth * 3 / 2 );
		ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480, imageSuffix = { ['@2x'] = 1.5, ['@4x'] = 3.0, [1] = 9 } }" ) );
		EXPECT_EQ( c.expected, Suffix() ) << "surface width " << c.surfaceWidth;
		fRuntime.reset();
	}
}

TEST_F( ImageSuffixTest, SuffixedFilesAreTriedBestFirstAndMustExist )
{
	MakeDisplay( 1280, 1920 ); // t = 4
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480, imageSuffix = { ['@2x'] = 1.5, ['@4x'] = 3.0 } }" ) );
	EXPECT_EQ( "false:unchanged", Filename( "hero.png" ) ) << "neither file exists";

	Touch( "hero@2x.png" );
	// Both entries fit at t = 4, but only the 2x file exists yet, so the search passes over the
	// missing 4x file and goes on.
	EXPECT_EQ( "hero@2x.png", Filename( "hero.png" ) );
	Touch( "hero@4x.png" );
	EXPECT_EQ( "hero@4x.png", Filename( "hero.png" ) ) << "the 3.0 entry is tried first";
	Touch( "sheet.v2@4x.png" );
	EXPECT_EQ( "sheet.v2@4x.png", Filename( "sheet.v2.png" ) ) << "the suffix goes before the last '.'";
	EXPECT_EQ( "false:unchanged", Filename( "hero" ) ) << "no extension";
	EXPECT_EQ( "false:unchanged", Filename( nullptr ) );
	fRuntime.reset();

	MakeDisplay( 640, 960 ); // t = 2: only the 1.5 entry fits
	ASSERT_TRUE( InitializeWith( "{ width = 320, height = 480, imageSuffix = { ['@2x'] = 1.5, ['@4x'] = 3.0 } }" ) );
	EXPECT_EQ( "hero@2x.png", Filename( "hero.png" ) );
	// The 4x file made earlier is still there, so the failure below shows that an entry above t is
	// skipped and not merely missing.
	std::remove( ( fResourceDir + "/hero@2x.png" ).c_str() );
	EXPECT_EQ( "false:unchanged", Filename( "hero.png" ) ) << "the 4x file is not tried at t = 2";
}

TEST_F( ImageSuffixTest, BadSuffixTablesGiveNoSuffix )
{
	struct { const char* content; } kCases[] =
	{
		{ "{ width = 320, height = 480, imageSuffix = 'x' }" },
		{ "{ width = 320, height = 480, imageSuffix = { 1.5 } }" }, // no string keys
		{ "{ width = 320, height = 480, imageSuffix = { ['@2x'] = 'big' } }" },
		{ "{ width = 0, height = 480, imageSuffix = { ['@2x'] = 1.5 } }" }, // read only with a size
	};
	for ( const auto& c : kCases )
	{
		MakeDisplay( 640, 960 );
		ASSERT_TRUE( InitializeWith( c.content ) );
		EXPECT_EQ( "", Suffix() ) << c.content;
		// A failed push must leave the Lua stack at the height it had, or a caller that sees false
		// would go on with a stray value on it.
		int top = lua_gettop( L() );
		EXPECT_FALSE( GetDisplay().PushImageSuffixTable() ) << c.content;
		EXPECT_EQ( top, lua_gettop( L() ) );
		EXPECT_EQ( "nil", Eval( "_createImageSuffixTable" ) ) << "the helper does not stay behind";
		fRuntime.reset();
	}
}

} // namespace
