#include "renderer/Rtt_GLRenderStream.h"

#include "Core/Rtt_NumberConversion.h"
#include "Platform/Rtt_PlatformSurface.h"

#include "renderer/Rtt_GLEntryPoints.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Rtt
{

namespace
{

const float kFloatEpsilon = 1.1920929e-07f;

S32 Round( double value )
{
	return Rtt_ToInt32( value + 0.5 );
}

// A letterbox's actual content length: the single-precision scale times the surface side,
// multiplied in double. The scale is a ratio of whole sizes rounded to a float (2.4 for
// 480 / 200); when the length lies within that rounding of a whole number it is that
// whole number (480, not 480.00003).
float LetterboxLength( float scale, S32 side )
{
	const double length = double( scale ) * double( side );
	const double whole = std::round( length );
	return std::fabs( length - whole ) <= 4.0 * double( kFloatEpsilon ) * std::fabs( length ) ? float( whole ) : float( length );
}

// The offset of the content's centre on one axis for the alignment; anything but -1, 0 or
// 1 gives 0, which leaves the origin offset at half the screen.
float AlignmentOffset( int alignment, float content, float screen )
{
	switch ( alignment )
	{
		case RenderingStream::kAlignLeft: return -screen * 0.5f;
		case RenderingStream::kAlignCenter: return -content * 0.5f;
		case RenderingStream::kAlignRight: return screen * 0.5f - content;
		default: return 0.f;
	}
}

// The device's pixels in content units, whole units only. A product a hair below a whole
// number is that number: the scale is a float quotient, and 480 / 1136 x 1136 must give
// 480, not 479.
S32 ScreenContentSize( float scale, S32 deviceSize )
{
	if ( std::fabs( scale - 1.f ) <= kFloatEpsilon )
	{
		return deviceSize;
	}
	const double size = double( scale ) * deviceSize;
	const double nearest = std::floor( size + 0.5 );
	return Rtt_ToInt32( std::fabs( size - nearest ) < 1.0e-3 ? nearest : size );
}

} // anonymous namespace

GLRenderStream::GLRenderStream( Rtt_Allocator* allocator )
:	Super(),
	fAllocator( allocator ),
	fWindowWidth( 0 ),
	fWindowHeight( 0 ),
	fScreenContentWidth( 0 ),
	fScreenContentHeight( 0 ),
	fSavedScreenContentWidth( 0 ),
	fSavedScreenContentHeight( 0 ),
	fXOffset( 0.f ),
	fYOffset( 0.f )
{
}

GLRenderStream::~GLRenderStream()
{
}

void GLRenderStream::Initialize( const PlatformSurface& surface, DeviceOrientation::Type orientation )
{
	if ( IsFlag( kInitialized ) )
	{
		return;
	}
	Super::Initialize( surface, orientation );

	fWindowWidth = surface.Width();
	fWindowHeight = surface.Height();
	S32 deviceWidth = surface.DeviceWidth();
	S32 deviceHeight = surface.DeviceHeight();
	if ( IsSideways( orientation ) )
	{
		std::swap( deviceWidth, deviceHeight );
	}
	fScreenContentWidth = ScreenContentSize( fXContentScale, deviceWidth );
	fScreenContentHeight = ScreenContentSize( fYContentScale, deviceHeight );
	fSavedScreenContentWidth = fScreenContentWidth;
	fSavedScreenContentHeight = fScreenContentHeight;
	UpdateOrigin( fScreenContentWidth, fScreenContentHeight );
}

void GLRenderStream::RefreshOrigin()
{
	if ( IsFlag( kInitialized ) )
	{
		UpdateOrigin( fScreenContentWidth, fScreenContentHeight );
	}
}

void GLRenderStream::UpdateOrigin( S32 screenWidth, S32 screenHeight )
{
	const float sw = float( screenWidth );
	const float sh = float( screenHeight );
	// With the content turned a quarter from its launch orientation, each axis takes the
	// other axis's alignment.
	const bool swapped = IsAxisSwap( fLaunchOrientation, fContentOrientation );
	fXOffset = AlignmentOffset( swapped ? fYAlign : fXAlign, float( fContentWidth ), sw );
	fYOffset = AlignmentOffset( swapped ? fXAlign : fYAlign, float( fContentHeight ), sh );
	fXOriginOffset = sw * 0.5f + fXOffset;
	fYOriginOffset = sh * 0.5f + fYOffset;
	fScreenBounds = Rect( -fXOriginOffset, -fYOriginOffset, sw - fXOriginOffset, sh - fYOriginOffset );
}

void GLRenderStream::SetOrientation( DeviceOrientation::Type orientation )
{
	if ( orientation == fContentOrientation )
	{
		return;
	}
	const DeviceOrientation::Type old = GetContentOrientation();
	const bool wasSuppressed = IsFlag( kSuppressAxisSwap );
	SetFlag( kSuppressAxisSwap, true );
	Super::SetOrientation( orientation );
	SetFlag( kSuppressAxisSwap, wasSuppressed );

	if ( IsAxisSwap( old, orientation ) )
	{
		std::swap( fScreenContentWidth, fScreenContentHeight );
		SwapContentSize();
		SwapContentScale();
		fSavedScreenContentWidth = fScreenContentWidth;
		fSavedScreenContentHeight = fScreenContentHeight;
	}
	UpdateOrigin( fScreenContentWidth, fScreenContentHeight );
}

float GLRenderStream::GetViewableContentWidth() const
{
	return float( std::min( fScreenContentWidth, fContentWidth ) );
}

float GLRenderStream::GetViewableContentHeight() const
{
	return float( std::min( fScreenContentHeight, fContentHeight ) );
}

float GLRenderStream::GetActualContentWidth() const
{
	switch ( fScaleMode )
	{
		case kScaleZoomEven: return GetViewableContentWidth();
		case kScaleZoomStretch:
		case kScaleAdaptive:
			return float( fContentWidth );
		case kScaleLetterbox:
			return IsSideways( fContentOrientation ) ? LetterboxLength( fYContentScale, fSurfaceHeight )
				: LetterboxLength( fXContentScale, fSurfaceWidth );
		default: return float( fSurfaceWidth );
	}
}

float GLRenderStream::GetActualContentHeight() const
{
	switch ( fScaleMode )
	{
		case kScaleZoomEven: return GetViewableContentHeight();
		case kScaleZoomStretch:
		case kScaleAdaptive:
			return float( fContentHeight );
		case kScaleLetterbox:
			return IsSideways( fContentOrientation ) ? LetterboxLength( fXContentScale, fSurfaceWidth )
				: LetterboxLength( fYContentScale, fSurfaceHeight );
		default: return float( fSurfaceHeight );
	}
}

void GLRenderStream::ContentToScreen( S32& x, S32& y, S32& width, S32& height ) const
{
	ContentToScreenInt( x, y, width, height );
	S32 screenWidth = ScreenWidth();
	S32 screenHeight = ScreenHeight();

	const int relative = GetRelativeOrientation();
	if ( IsSideways( relative ) )
	{
		std::swap( x, y );
		std::swap( width, height );
		std::swap( screenWidth, screenHeight );
	}
	if ( DeviceOrientation::kSidewaysRight == relative || DeviceOrientation::kUpsideDown == relative )
	{
		x = screenWidth - ( x + width );
	}
	if ( DeviceOrientation::kUpsideDown == relative || DeviceOrientation::kSidewaysLeft == relative )
	{
		y = screenHeight - ( y + height );
	}

	// A screen without pixels has no window scale.
	const double fx = screenWidth > 0 ? double( fWindowWidth ) / screenWidth : 1.0;
	const double fy = screenHeight > 0 ? double( fWindowHeight ) / screenHeight : 1.0;
	x = Round( fx * x );
	width = Round( fx * width );
	y = Round( fy * y );
	height = Round( fy * height );
}

void GLRenderStream::CaptureFrameBuffer( const PixelBuffer& destination, S32 x, S32 y, S32 width, S32 height )
{
	if ( width <= 0 || height <= 0 || destination.width < U32( width ) || destination.height < U32( height ) )
	{
		return;
	}
	ReadPixels( destination.pixels, x, y, width, height );
}

void GLRenderStream::ReadPixels( void* pixels, S32 x, S32 y, S32 width, S32 height )
{
	if ( ! pixels || width <= 0 || height <= 0 )
	{
		return;
	}
	GL().PixelStorei( GL_PACK_ALIGNMENT, 4 );
	GL().ReadPixels( x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels );
}

} // namespace Rtt
