// The mapping between the game's content coordinates and the screen: the content size the
// game asked for, the scale mode, the alignment of the content inside the screen, the
// content scale (content units per screen pixel) on each axis, the origin offsets (how far
// the screen's left and top edges lie outside the content rectangle, in content units)
// and the orientations involved.
//
// Content coordinates have their origin at the top-left corner of the content rectangle,
// x to the right and y downwards, in content units. Screen coordinates are surface pixels.
#ifndef _Rtt_RenderingStream_H__
#define _Rtt_RenderingStream_H__

#include "Core/Rtt_Rect.h"
#include "Core/Rtt_Types.h"
#include "Events/Rtt_DeviceOrientation.h"

namespace Rtt
{

class PlatformSurface;

class RenderingStream
{
	public:
		typedef enum _ScaleMode : U8
		{
			kScaleNone = 0,
			kScaleZoomEven,
			kScaleZoomStretch,
			kScaleLetterbox,
			kScaleAdaptive,

			kNumScaleModes
		}
		ScaleMode;

		// For x and for y: left or top, centre, right or bottom.
		typedef enum _Alignment : S8
		{
			kAlignLeft = -1,
			kAlignTop = -1,
			kAlignCenter = 0,
			kAlignRight = 1,
			kAlignBottom = 1
		}
		Alignment;

		enum
		{
			kInitialized = 0x1,
			// Set while an operation re-runs set-up or stores an orientation: no axis swaps.
			kSuppressAxisSwap = 0x10
		};

		// Where captured pixels go: four bytes (RGBA) a pixel, width x height pixels. The
		// display hands a buffer bitmap's pixels this way.
		struct PixelBuffer
		{
			U8* pixels;
			U32 width;
			U32 height;
		};

		// True for the two landscape orientations.
		static bool IsSideways( int orientation );
		// Exactly one of the two is sideways.
		static bool IsAxisSwap( int a, int b );

		// Content units per screen pixel for the mode. A size that is not positive (a surface
		// that has no pixels yet) leaves both scales as they were and answers false.
		static bool CalculateContentScale( S32 contentWidth, S32 contentHeight, int mode, float screenWidth,
			float screenHeight, float& xScale, float& yScale );

	public:
		RenderingStream();
		virtual ~RenderingStream() = 0;

		RenderingStream( const RenderingStream& ) = delete;
		RenderingStream& operator=( const RenderingStream& ) = delete;

		// Takes the surface's sizes and orientation; a sideways launch orientation exchanges
		// the content's axes (unless axis swaps are suppressed).
		virtual void Initialize( const PlatformSurface& surface, DeviceOrientation::Type orientation );
		// Runs the set-up again for a changed surface, without exchanging axes.
		virtual void Reinitialize( const PlatformSurface& surface, DeviceOrientation::Type orientation );
		virtual void RefreshOrigin() {}

		// The surface measured in content units, in the content orientation (-1 here).
		virtual S32 GetScreenContentWidth() const { return -1; }
		virtual S32 GetScreenContentHeight() const { return -1; }
		// The part of the content that is on screen.
		virtual float GetViewableContentWidth() const { return 0.f; }
		virtual float GetViewableContentHeight() const { return 0.f; }
		// The content size as the scale mode shows it.
		virtual float GetActualContentWidth() const { return 0.f; }
		virtual float GetActualContentHeight() const { return 0.f; }

		virtual void UpdateOrigin( S32, S32 ) {}
		virtual void SetOrientation( DeviceOrientation::Type orientation );
		// The surface's orientation relative to the content's: 1 to 4.
		virtual DeviceOrientation::Type GetRelativeOrientation() const;

		// Reads a rectangle of the bound frame buffer into the pixels (nothing here).
		virtual void CaptureFrameBuffer( const PixelBuffer& destination, S32 x, S32 y, S32 width, S32 height );
		// A content rectangle in surface pixels (here only the scaling, rounded).
		virtual void ContentToScreen( S32& x, S32& y, S32& width, S32& height ) const;
		// The device's rotation in degrees.
		virtual S32 GetDeviceRotation() const { return 0; }

	public:
		void SetContentSize( S32 width, S32 height );
		void SetAlignment( S8 x, S8 y );
		// Stores the mode and computes the content scale for the given screen size.
		void SetScaleMode( ScaleMode mode, float screenWidth, float screenHeight );
		// The same computation with the stored mode (after a resize).
		void UpdateContentScale( float screenWidth, float screenHeight );
		// Exchange width and height, or x and y scale, unless axis swaps are suppressed.
		void SwapContentSize();
		void SwapContentScale();
		void SetFlag( U8 mask, bool on );
		bool IsFlag( U8 mask ) const { return ( fFlags & mask ) != 0; }

		// The screen's pixel size in the content orientation.
		S32 ScreenWidth() const;
		S32 ScreenHeight() const;

		void ContentToScreenFloat( float& x, float& y, float& width, float& height ) const;
		// Each result rounded (adding 0.5 and truncating).
		void ContentToScreenInt( S32& x, S32& y, S32& width, S32& height ) const;
		// Inputs x and y truncated first; results truncated (and kept as floats).
		void ContentToScreenTruncated( float& x, float& y, float& width, float& height ) const;

		S32 GetContentWidth() const { return fContentWidth; }
		S32 GetContentHeight() const { return fContentHeight; }
		float GetXContentScale() const { return fXContentScale; }
		float GetYContentScale() const { return fYContentScale; }
		float GetXOriginOffset() const { return fXOriginOffset; }
		float GetYOriginOffset() const { return fYOriginOffset; }
		const Rect& GetScreenBounds() const { return fScreenBounds; }
		ScaleMode GetScaleMode() const { return ScaleMode( fScaleMode ); }
		S8 GetXAlignment() const { return fXAlign; }
		S8 GetYAlignment() const { return fYAlign; }
		DeviceOrientation::Type GetLaunchOrientation() const { return DeviceOrientation::Type( fLaunchOrientation ); }
		DeviceOrientation::Type GetContentOrientation() const { return DeviceOrientation::Type( fContentOrientation ); }
		DeviceOrientation::Type GetSurfaceOrientation() const { return DeviceOrientation::Type( fSurfaceOrientation ); }
		S32 GetSurfaceWidth() const { return fSurfaceWidth; }
		S32 GetSurfaceHeight() const { return fSurfaceHeight; }

	protected:
		U8 fFlags;
		S8 fXAlign;
		S8 fYAlign;
		U8 fLaunchOrientation;
		U8 fContentOrientation;
		U8 fSurfaceOrientation;
		U8 fScaleMode;
		float fXContentScale;
		float fYContentScale;
		S32 fSurfaceWidth;
		S32 fSurfaceHeight;
		S32 fContentWidth;
		S32 fContentHeight;
		float fXOriginOffset;
		float fYOriginOffset;
		Rect fScreenBounds;
};

} // namespace Rtt

#endif // _Rtt_RenderingStream_H__
