// Where the banner goes when it is shown: the container's top edge in points of the host
// view, from the alignment or the offset the game gave, the view's size and its safe-area
// insets. Kept apart from the views so that the arithmetic can be checked on its own.
#ifndef _ApplovinBannerPlacement_H__
#define _ApplovinBannerPlacement_H__

#include <functional>

namespace Lumora
{
namespace Applovin
{

enum class BannerAlignment
{
	kNone,
	kTop,
	kCenter,
	kBottom
};

struct BannerPlacementInput
{
	double viewWidth = 0.0; // W, points
	double viewHeight = 0.0; // H, points
	double containerHeight = 0.0; // the container's frame height; 50 is used when it is 0 or less
	double safeTop = 0.0;
	double safeBottom = 0.0;
	BannerAlignment alignment = BannerAlignment::kNone;
	double offset = 0.0; // content units; 0 means no offset
	bool safeArea = true;
	// Converts a y in content units to the host view's points (the context's point conversion).
	std::function< double( double ) > contentToViewY;
};

struct BannerPlacement
{
	double y = 0.0; // the container's top edge
	double width = 0.0;
	double height = 0.0;
	double convertedY = 0.0; // the offset in points, when an offset was given
	int offScreenWarnings = 0; // how many times the banner had to be moved back on screen
};

BannerPlacement PlaceBanner( const BannerPlacementInput& input );

} // namespace Applovin
} // namespace Lumora

#endif // _ApplovinBannerPlacement_H__
