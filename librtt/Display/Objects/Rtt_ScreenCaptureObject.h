// An invisible 10 x 10 rectangle that, each frame it is drawn, asks the renderer to copy the
// screen pixels under it into a capture texture (the texture's pixel size around the
// object's centre). It draws nothing itself and is never culled. It holds the texture
// weakly: once the texture is gone, the object does nothing.
#ifndef _Rtt_ScreenCaptureObject_H__
#define _Rtt_ScreenCaptureObject_H__

#include "Core/Rtt_SharedPtr.h"
#include "Display/Objects/Rtt_ShapeObject.h"

namespace Rtt
{

class Display;
class TextureResource;
class TextureResourceCapture;

class ScreenCaptureObject : public ImageObject
{
	public:
		typedef ImageObject Super;

		// Made with the display's allocator for capture.
		static ScreenCaptureObject* New( Display& display, TextureResourceCapture& capture );

	public:
		ScreenCaptureObject( RectTesselatedPath* path, Display& display, TextureResourceCapture& capture );
		~ScreenCaptureObject() override;

	public:
		// The screen region (pixels, top-left origin, end exclusive) that the object copies
		// now, unclipped and clipped to the screen; false when the texture is gone or the
		// clipped region is empty.
		bool GetCaptureRegion( Rect& unclipped, Rect& clipped ) const;

	public:
		// DisplayObject
		void Draw( Renderer& renderer ) const override;
		bool CanCull() const override;

	private:
		Display& fDisplay;
		WeakPtr< TextureResource > fCapture;
};

} // namespace Rtt

#endif // _Rtt_ScreenCaptureObject_H__
