/*
 * Computes the banner's top edge in one pass: a named alignment decides it alone, a missing offset
 * falls back to the top, and another offset is converted, measured from the top or bottom by its
 * sign, and moved back into the view.
 */
#include "ApplovinBannerPlacement.h"

#include <cmath>

namespace Lumora
{
namespace Applovin
{

BannerPlacement
PlaceBanner( const BannerPlacementInput& input )
{
	BannerPlacement result;
	const double H = input.viewHeight;
	const double h = input.containerHeight > 0.0 ? input.containerHeight : 50.0;
	result.width = input.viewWidth;
	result.height = h;

	switch ( input.alignment )
	{
		case BannerAlignment::kBottom:
			result.y = H - h - ( input.safeArea ? input.safeBottom : 0.0 );
			return result;
		case BannerAlignment::kCenter:
			result.y = ( H - h ) / 2.0;
			return result;
		case BannerAlignment::kTop:
			result.y = input.safeArea ? input.safeTop : 0.0;
			return result;
		case BannerAlignment::kNone:
			break;
	}
	if ( 0.0 == input.offset || std::isnan( input.offset ) )
	{
		result.y = input.safeArea ? input.safeTop : 0.0;
		return result;
	}

	const double p = input.contentToViewY ? input.contentToViewY( input.offset ) : input.offset;
	result.convertedY = p;
	// With H 480, h 50 and no conversion, offset -10 gives 470; 520 exceeds 480, so Y becomes 430
	// with one warning.
	double Y = input.offset > 0.0 ? std::floor( p ) : H + std::floor( p );
	if ( ! ( Y + h <= H ) ) // also catches a conversion that gave no number
	{
		++result.offScreenWarnings;
		Y = H - h;
	}
	if ( Y < 0.0 )
	{
		++result.offScreenWarnings;
		Y = 0.0;
	}
	result.y = Y;
	return result;
}

} // namespace Applovin
} // namespace Lumora
