// A named texture that renders display objects handed to it. Objects given to draw wait in
// the canvas group; at the next frame they are drawn over the texture (cleared first on
// the first render and when asked) and then kept in the cache group. invalidate("cache")
// redraws every kept object.
#ifndef _Rtt_TextureResourceCanvas_H__
#define _Rtt_TextureResourceCanvas_H__

#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "renderer/Rtt_Color.h"

namespace Rtt
{

class Display;
class FrameBufferObject;
class GroupObject;

class TextureResourceCanvas : public TextureResource
{
	public:
		typedef TextureResource Super;

		// The resource registered under name, or a new canvas of the pixel size showing
		// the content size, entered under name. Mask canvases use four bytes per pixel too.
		static TextureRegistry::Resource Create( Display& display, const char* name, float width, float height,
			S32 pixelWidth, S32 pixelHeight, bool isMask );

	public:
		~TextureResourceCanvas() override;

	public:
		// TextureResource
		void Render( Renderer& renderer ) override;
		void ReleaseLuaSide() override;
		// The groups go while the display's stages still exist; the texture is inert after.
		void Teardown() override;
		const MUserdataAdapter* GetAdapter() const override;

	public:
		// With cache, every kept object is drawn again; with clear, the texture is cleared
		// first. Either way the texture is rendered at the next frame.
		void Invalidate( bool cache, bool clear );

		// False after Teardown.
		bool HasGroups() const { return nullptr != fCacheGroup; }
		GroupObject& GetCacheGroup() const { return *fCacheGroup; }
		GroupObject& GetCanvasGroup() const { return *fCanvasGroup; }

		float GetContentWidth() const { return fWidth; }
		float GetContentHeight() const { return fHeight; }
		void SetContentWidth( float value ) { fWidth = value; }
		void SetContentHeight( float value ) { fHeight = value; }
		S32 GetPixelWidth() const { return fPixelWidth; }
		S32 GetPixelHeight() const { return fPixelHeight; }
		float GetAnchorX() const { return fAnchorX; }
		float GetAnchorY() const { return fAnchorY; }
		void SetAnchorX( float value ) { fAnchorX = value; }
		void SetAnchorY( float value ) { fAnchorY = value; }
		void SetClearColor( Color color ) { fClearColor = color; }

	private:
		TextureResourceCanvas( Display& display, Texture* texture, float width, float height, S32 pixelWidth,
			S32 pixelHeight );

		// Updates and prepares group over the drawing region, then draws it into the texture.
		void RenderGroup( Renderer& renderer, GroupObject& group, bool clear );
		// Moves every canvas object, first to last, to the end of the cache group.
		void KeepCanvasObjects();

	private:
		Display& fDisplay;
		GroupObject* fCacheGroup;
		GroupObject* fCanvasGroup;
		FrameBufferObject* fFrameBuffer;
		Color fClearColor;
		float fWidth;
		float fHeight;
		float fAnchorX;
		float fAnchorY;
		S32 fPixelWidth;
		S32 fPixelHeight;
		bool fCachePending;
		bool fClearPending;
};

} // namespace Rtt

#endif // _Rtt_TextureResourceCanvas_H__
