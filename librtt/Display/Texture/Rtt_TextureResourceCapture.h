// A named texture that receives copies of regions of the rendered screen. The copies are
// asked for by invisible capture objects (ScreenCaptureObject), one per region: each frame
// such an object is drawn, the screen pixels under it are copied into the texture, so a
// game can show them as the fill of other objects.
#ifndef _Rtt_TextureResourceCapture_H__
#define _Rtt_TextureResourceCapture_H__

#include "Core/Rtt_SharedPtr.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"

namespace Rtt
{

class Display;
class FrameBufferObject;

class TextureResourceCapture : public TextureResource
{
	public:
		typedef TextureResource Super;

		// The resource registered under name, or a new capture texture of the pixel size
		// (three bytes per pixel) covering the content size, entered under name. The frame
		// buffer exists only when the renderer can blit between frame buffers.
		static TextureRegistry::Resource Create( Display& display, const char* name, float width, float height,
			S32 pixelWidth, S32 pixelHeight );

	public:
		~TextureResourceCapture() override;

	public:
		// TextureResource
		const MUserdataAdapter* GetAdapter() const override;

	public:
		// A reference to this resource that does not keep it alive (capture objects hold it).
		const WeakPtr< TextureResource >& GetWeakSelf() const { return fSelf; }

		FrameBufferObject* GetFrameBuffer() const { return fFrameBuffer; }
		Display& GetDisplay() const { return fDisplay; }

		float GetContentWidth() const { return fWidth; }
		float GetContentHeight() const { return fHeight; }
		S32 GetPixelWidth() const { return fPixelWidth; }
		S32 GetPixelHeight() const { return fPixelHeight; }

	private:
		TextureResourceCapture( Display& display, Texture* texture, float width, float height, S32 pixelWidth,
			S32 pixelHeight );

	private:
		Display& fDisplay;
		FrameBufferObject* fFrameBuffer;
		WeakPtr< TextureResource > fSelf;
		float fWidth;
		float fHeight;
		S32 fPixelWidth;
		S32 fPixelHeight;
};

} // namespace Rtt

#endif // _Rtt_TextureResourceCapture_H__
