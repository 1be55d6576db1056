// The OpenGL ES rendering stream: the content-to-screen mapping of the screen surface,
// with the alignment offsets, the content orientation's view of the screen and pixel
// read-back for captures.
#ifndef _Rtt_GLRenderStream_H__
#define _Rtt_GLRenderStream_H__

#include "renderer/Rtt_RenderingStream.h"

struct Rtt_Allocator;

namespace Rtt
{

class GLRenderStream : public RenderingStream
{
	public:
		typedef RenderingStream Super;

		explicit GLRenderStream( Rtt_Allocator* allocator );
		~GLRenderStream() override;

		// Once only; later calls do nothing (Reinitialize runs the set-up again).
		void Initialize( const PlatformSurface& surface, DeviceOrientation::Type orientation ) override;
		void RefreshOrigin() override;

		S32 GetScreenContentWidth() const override { return fScreenContentWidth; }
		S32 GetScreenContentHeight() const override { return fScreenContentHeight; }
		float GetViewableContentWidth() const override;
		float GetViewableContentHeight() const override;
		float GetActualContentWidth() const override;
		float GetActualContentHeight() const override;

		void UpdateOrigin( S32 screenWidth, S32 screenHeight ) override;
		void SetOrientation( DeviceOrientation::Type orientation ) override;

		// glReadPixels (RGBA bytes) into the pixels; nothing when they hold fewer than
		// width x height pixels.
		void CaptureFrameBuffer( const PixelBuffer& destination, S32 x, S32 y, S32 width, S32 height ) override;
		// The full device mapping: scaling, the surface's orientation relative to the
		// content, and the window's pixels.
		void ContentToScreen( S32& x, S32& y, S32& width, S32& height ) const override;

		// glReadPixels of the rectangle (RGBA bytes) into pixels; nothing for an empty one.
		static void ReadPixels( void* pixels, S32 x, S32 y, S32 width, S32 height );

		Rtt_Allocator* GetAllocator() const { return fAllocator; }
		S32 GetWindowWidth() const { return fWindowWidth; }
		S32 GetWindowHeight() const { return fWindowHeight; }
		float GetXOffset() const { return fXOffset; }
		float GetYOffset() const { return fYOffset; }

	private:
		Rtt_Allocator* fAllocator;
		S32 fWindowWidth;
		S32 fWindowHeight;
		S32 fScreenContentWidth;
		S32 fScreenContentHeight;
		S32 fSavedScreenContentWidth;
		S32 fSavedScreenContentHeight;
		float fXOffset;
		float fYOffset;
};

} // namespace Rtt

#endif // _Rtt_GLRenderStream_H__
