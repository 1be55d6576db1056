/*
 * Turns content rectangles into surface pixels and keeps the content size, scales, alignments and
 * orientations this needs. The scales are content units per pixel, so conversions add the origin
 * offset and divide; sizes skip the offset because they are distances. The scale mode and any
 * wanted content size are set first, then set-up fills in what is missing, and the scales are
 * recomputed once the sizes are known. Sideways orientations exchange the axes, unless the
 * suppress flag is set. The origin offsets stay 0 here, so derived classes have to supply them.
 */
#include "renderer/Rtt_RenderingStream.h"

#include "Core/Rtt_NumberConversion.h"
#include "Platform/Rtt_PlatformSurface.h"

#include <cmath>
#include <utility>

namespace Rtt
{

namespace
{

// Adds 0.5 and truncates (saturating).
S32 Round( double value )
{
	return Rtt_ToInt32( value + 0.5 );
}

// Truncates toward zero (saturating) a pixel value that a division by a float content scale
// may leave a hair short of the whole number it stands for (100 units at 0.8 units a pixel:
// 124.999998): within float rounding of a whole number, it is that number.
S32 Truncate( double value )
{
	// The tolerance is relative, because float error grows with the value: near 125 it is 0.00005,
	// so 124.999998 becomes 125 while 124.9 still becomes 124.
	double whole = std::nearbyint( value );
	if ( std::fabs( value - whole ) <= std::fabs( value ) * 4e-7 ) { return Rtt_ToInt32( whole ); }
	return Rtt_ToInt32( value );
}

// Infinity must be refused as well as zero and NaN: an infinite screen size would give a scale of
// 0, by which the conversions later divide.
bool IsPositiveFinite( float value )
{
	return std::isfinite( value ) && value > 0.f;
}

} // anonymous namespace

bool RenderingStream::IsSideways( int orientation )
{
	return DeviceOrientation::kSidewaysRight == orientation || DeviceOrientation::kSidewaysLeft == orientation;
}

bool RenderingStream::IsAxisSwap( int a, int b )
{
	return IsSideways( a ) != IsSideways( b );
}

bool RenderingStream::CalculateContentScale( S32 contentWidth, S32 contentHeight, int mode, float screenWidth,
	float screenHeight, float& xScale, float& yScale )
{
	// A surface or content without pixels would give infinite or NaN scales: keep the last
	// valid ones instead.
	if ( contentWidth <= 0 || contentHeight <= 0 || ! IsPositiveFinite( screenWidth ) || ! IsPositiveFinite( screenHeight ) )
	{
		return false;
	}
	const float cw = float( contentWidth );
	const float ch = float( contentHeight );
	const float sw = screenWidth;
	const float sh = screenHeight;
	switch ( mode )
	{
		// Each axis gets its own ratio, so content whose proportions differ from the screen's is
		// distorted.
		case kScaleNone:
		case kScaleZoomStretch:
		case kScaleAdaptive:
			xScale = cw / sw;
			yScale = ch / sh;
			break;
		// Takes the smaller ratio. Content of 320 x 480 on a 640 x 1200 screen has ratios 0.5 and
		// 0.4; 0.4 makes it 800 x 1200 pixels, 160 wider than the screen.
		case kScaleZoomEven:
			// The content fills the screen and overflows on one axis.
			xScale = ( sw / sh > cw / ch ) ? cw / sw : ch / sh;
			yScale = xScale;
			break;
		// Takes the larger ratio. The same 320 x 480 content at 0.5 covers 640 x 960 pixels and
		// leaves 240 rows of margin.
		case kScaleLetterbox:
			// The whole content is visible, with margins on one axis.
			xScale = ( sw / sh > cw / ch ) ? ch / sh : cw / sw;
			yScale = xScale;
			break;
		default:
			xScale = 1.f;
			yScale = 1.f;
			break;
	}
	return true;
}

// The content size of -1 marks it as not chosen yet; set-up replaces it, and until then the scales
// stay at 1.
RenderingStream::RenderingStream()
:	fFlags( 0 ),
	fXAlign( kAlignCenter ),
	fYAlign( kAlignCenter ),
	fLaunchOrientation( DeviceOrientation::kUpright ),
	fContentOrientation( DeviceOrientation::kUpright ),
	fSurfaceOrientation( DeviceOrientation::kUpright ),
	fScaleMode( kScaleNone ),
	fXContentScale( 1.f ),
	fYContentScale( 1.f ),
	fSurfaceWidth( 0 ),
	fSurfaceHeight( 0 ),
	fContentWidth( -1 ),
	fContentHeight( -1 ),
	fXOriginOffset( 0.f ),
	fYOriginOffset( 0.f ),
	fScreenBounds()
{
}

// A pure virtual destructor still needs a body, since derived destructors call it.
RenderingStream::~RenderingStream()
{
}

void RenderingStream::Initialize( const PlatformSurface& surface, DeviceOrientation::Type orientation )
{
	SetFlag( kInitialized, true );
	fSurfaceWidth = surface.DeviceWidth();
	fSurfaceHeight = surface.DeviceHeight();
	// One negative dimension replaces both. A size already set survives, so running set-up again
	// does not pick up a new surface size as content size.
	if ( fContentWidth < 0 || fContentHeight < 0 )
	{
		const bool adaptive = kScaleAdaptive == fScaleMode;
		fContentWidth = adaptive ? surface.AdaptiveWidth() : fSurfaceWidth;
		fContentHeight = adaptive ? surface.AdaptiveHeight() : fSurfaceHeight;
	}
	if ( IsSideways( orientation ) && ! IsFlag( kSuppressAxisSwap ) )
	{
		std::swap( fContentWidth, fContentHeight );
		std::swap( fXContentScale, fYContentScale );
		std::swap( fXAlign, fYAlign );
	}
	// Also recorded as the content orientation, so a later SetOrientation exchanges scales only
	// when it departs from the launch axes.
	fLaunchOrientation = U8( orientation );
	fContentOrientation = U8( orientation );
	fSurfaceOrientation = U8( surface.GetOrientation() );
}

void RenderingStream::Reinitialize( const PlatformSurface& surface, DeviceOrientation::Type orientation )
{
	// Restores the caller's setting afterwards instead of clearing the flag, so a suppression
	// already in force outlives this call.
	const bool wasSuppressed = IsFlag( kSuppressAxisSwap );
	SetFlag( kInitialized, false );
	SetFlag( kSuppressAxisSwap, true );
	Initialize( surface, orientation );
	SetFlag( kSuppressAxisSwap, wasSuppressed );
}

void RenderingStream::SetOrientation( DeviceOrientation::Type orientation )
{
	// Compares with the stored orientation before overwriting it; repeating the same orientation
	// therefore never swaps twice. Only the scales are exchanged, and the content size is left to
	// SwapContentSize.
	if ( IsAxisSwap( orientation, fContentOrientation ) && ! IsFlag( kSuppressAxisSwap ) )
	{
		std::swap( fXContentScale, fYContentScale );
	}
	fContentOrientation = U8( orientation );
}

DeviceOrientation::Type RenderingStream::GetRelativeOrientation() const
{
	const int s = fSurfaceOrientation;
	const int c = fContentOrientation;
	if ( ! DeviceOrientation::IsInterfaceOrientation( s ) || ! DeviceOrientation::IsInterfaceOrientation( c ) )
	{
		return DeviceOrientation::kUpright;
	}
	// The remainder of a negative difference is negative in C++, hence the added 4. Surface 1 and
	// content 4 give -3, then 1, then the answer 2; equal orientations give 1.
	return DeviceOrientation::Type( 1 + ( ( s - c ) % 4 + 4 ) % 4 );
}

void RenderingStream::CaptureFrameBuffer( const PixelBuffer&, S32, S32, S32, S32 )
{
}

void RenderingStream::ContentToScreen( S32& x, S32& y, S32& width, S32& height ) const
{
	ContentToScreenInt( x, y, width, height );
}

void RenderingStream::SetContentSize( S32 width, S32 height )
{
	fContentWidth = width;
	fContentHeight = height;
}

void RenderingStream::SetAlignment( S8 x, S8 y )
{
	fXAlign = x;
	fYAlign = y;
}

// Uses the content size as it stands. If a size is not positive yet, the mode is still stored and
// the old scales remain, so UpdateContentScale has to follow once the sizes are known.
void RenderingStream::SetScaleMode( ScaleMode mode, float screenWidth, float screenHeight )
{
	fScaleMode = U8( mode );
	CalculateContentScale( fContentWidth, fContentHeight, mode, screenWidth, screenHeight, fXContentScale, fYContentScale );
}

void RenderingStream::UpdateContentScale( float screenWidth, float screenHeight )
{
	CalculateContentScale( fContentWidth, fContentHeight, fScaleMode, screenWidth, screenHeight, fXContentScale,
		fYContentScale );
}

void RenderingStream::SwapContentSize()
{
	if ( ! IsFlag( kSuppressAxisSwap ) )
	{
		std::swap( fContentWidth, fContentHeight );
	}
}

void RenderingStream::SwapContentScale()
{
	if ( ! IsFlag( kSuppressAxisSwap ) )
	{
		std::swap( fXContentScale, fYContentScale );
	}
}

void RenderingStream::SetFlag( U8 mask, bool on )
{
	fFlags = on ? U8( fFlags | mask ) : U8( fFlags & ~mask );
}

// Counts the left offset twice, for equal margins on both sides: content 320 with offset 40 at
// scale 0.5 gives ( 320 + 80 ) / 0.5 = 800 pixels.
S32 RenderingStream::ScreenWidth() const
{
	return Round( ( double( fContentWidth ) + 2.0 * fXOriginOffset ) / fXContentScale );
}

S32 RenderingStream::ScreenHeight() const
{
	return Round( ( double( fContentHeight ) + 2.0 * fYOriginOffset ) / fYContentScale );
}

void RenderingStream::ContentToScreenFloat( float& x, float& y, float& width, float& height ) const
{
	x = ( x + fXOriginOffset ) / fXContentScale;
	y = ( y + fYOriginOffset ) / fYContentScale;
	width = width / fXContentScale;
	height = height / fYContentScale;
}

void RenderingStream::ContentToScreenInt( S32& x, S32& y, S32& width, S32& height ) const
{
	// Computed in double, since a float cannot hold every 32-bit integer exactly. Position and
	// size are rounded separately, so x + width can differ by a pixel from the rounded right edge.
	x = Round( ( double( x ) + fXOriginOffset ) / fXContentScale );
	y = Round( ( double( y ) + fYOriginOffset ) / fYContentScale );
	width = Round( double( width ) / fXContentScale );
	height = Round( double( height ) / fYContentScale );
}

void RenderingStream::ContentToScreenTruncated( float& x, float& y, float& width, float& height ) const
{
	// Only the position loses its fraction before scaling. With offset 0 and scale 0.5, an x of
	// 10.9 becomes 10 and then 20, while a width of 10.9 becomes 21.8 and then 21.
	x = float( Truncate( ( double( Rtt_ToInt32( x ) ) + fXOriginOffset ) / fXContentScale ) );
	y = float( Truncate( ( double( Rtt_ToInt32( y ) ) + fYOriginOffset ) / fYContentScale ) );
	width = float( Truncate( double( width ) / fXContentScale ) );
	height = float( Truncate( double( height ) / fYContentScale ) );
}

} // namespace Rtt
