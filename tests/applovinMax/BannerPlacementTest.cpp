// The banner's top edge for each way of placing it, on a view with safe-area insets and a
// content scale, so that each inset and the conversion show in the result.
#include "plugins/applovinMax/ApplovinBannerPlacement.h"

#include <gtest/gtest.h>

namespace
{

using Lumora::Applovin::BannerAlignment;
using Lumora::Applovin::BannerPlacement;
using Lumora::Applovin::BannerPlacementInput;
using Lumora::Applovin::PlaceBanner;

TEST( BannerPlacement, FollowsAlignmentOffsetInsetsAndBounds )
{
	struct Case
	{
		const char* what;
		BannerAlignment alignment;
		double offset;
		bool safeArea;
		double containerHeight;
		double y;
		int warnings;
	};
	// View 375 x 812 points, insets top 44 and bottom 34; content units are half points
	// (y content = 2 y points), so a conversion that was skipped shows.
	const Case cases[] = {
		{ "bottom, safe area", BannerAlignment::kBottom, 0, true, 50, 812 - 50 - 34, 0 },
		{ "bottom, no safe area", BannerAlignment::kBottom, 0, false, 50, 762, 0 },
		{ "center ignores insets", BannerAlignment::kCenter, 0, true, 90, ( 812 - 90 ) / 2.0, 0 },
		{ "center, no safe area", BannerAlignment::kCenter, 0, false, 250, 281, 0 },
		{ "top, safe area", BannerAlignment::kTop, 0, true, 50, 44, 0 },
		{ "top, no safe area", BannerAlignment::kTop, 0, false, 50, 0, 0 },
		{ "no alignment, no offset", BannerAlignment::kNone, 0, true, 50, 44, 0 },
		{ "no alignment, no offset, no safe area", BannerAlignment::kNone, 0, false, 50, 0, 0 },
		{ "positive offset converted and floored", BannerAlignment::kNone, 100.75, true, 50, 50, 0 },
		{ "negative offset from the bottom, floored", BannerAlignment::kNone, -201, true, 50, 812 - 101, 0 },
		{ "negative offset too near the bottom edge", BannerAlignment::kNone, -60, false, 50, 762, 1 },
		{ "far below: moved to the bottom edge", BannerAlignment::kNone, 5000, true, 50, 762, 1 },
		{ "far above: moved to the top edge", BannerAlignment::kNone, -5000, true, 50, 0, 1 },
		{ "taller than the view: both corrections", BannerAlignment::kNone, 10, true, 900, 0, 2 },
		{ "no height: 50 is used", BannerAlignment::kBottom, 0, false, 0, 762, 0 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		BannerPlacementInput input;
		input.viewWidth = 375;
		input.viewHeight = 812;
		input.containerHeight = c.containerHeight;
		input.safeTop = 44;
		input.safeBottom = 34;
		input.alignment = c.alignment;
		input.offset = c.offset;
		input.safeArea = c.safeArea;
		input.contentToViewY = []( double y ) { return y / 2.0; };
		const BannerPlacement placed = PlaceBanner( input );
		EXPECT_DOUBLE_EQ( c.y, placed.y );
		EXPECT_EQ( c.warnings, placed.offScreenWarnings );
		EXPECT_DOUBLE_EQ( 375, placed.width );
		EXPECT_DOUBLE_EQ( c.containerHeight > 0 ? c.containerHeight : 50, placed.height );
	}
}

} // namespace
