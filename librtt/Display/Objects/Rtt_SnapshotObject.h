// A rectangle whose fill is a texture that it renders from its own group of children when
// told to. A second group, the canvas, holds objects drawn once over the current texture:
// in "append" mode they then join the group, in "discard" mode they are thrown away (the
// texture keeps their pixels).
#ifndef _Rtt_SnapshotObject_H__
#define _Rtt_SnapshotObject_H__

#include "Display/Objects/Rtt_ShapeObject.h"

struct lua_State;

namespace Rtt
{

class Display;
class FrameBufferObject;
class GroupObject;

class SnapshotObject : public ImageObject
{
	public:
		typedef ImageObject Super;

		enum InvalidationBits
		{
			kGroupBit = 0x1, // render the group over a cleared texture
			kCanvasBit = 0x2 // draw the canvas over the current texture
		};

		enum CanvasMode
		{
			kAppendMode = 0,
			kDiscardMode = 1
		};

		// The view and projection that draw content rectangle bounds into a whole texture
		// the way an image file's pixels sit in one: the rectangle's top row (yMin) in the
		// texture's first row, where texture coordinate v = 0 and a fill expects the
		// picture's top, and its left column (xMin) in the first column. Every picture drawn
		// into a texture (snapshots, canvases, captures) uses it, so that all of them are
		// shown upright and read back top row first.
		static void TextureFrustum( const Rect& bounds, float view[16], float projection[16] );

		// Draws group into frameBuffer, viewing content rectangle bounds. With clearColor,
		// the texture is first cleared to it (red in the lowest byte). With restoreView, the
		// renderer's viewport and matrices are put back afterwards (its frame buffer always).
		static void RenderGroup( Renderer& renderer, FrameBufferObject& frameBuffer, const Rect& bounds,
			GroupObject& group, const U32* clearColor, bool restoreView );

		// A group on the display's off-screen stage, the root of its own render target.
		static GroupObject* NewOffscreenGroup( Display& display );

		// The snapshot's rectangle of (width, height), made with the display's allocator.
		static SnapshotObject* New( Display& display, float width, float height );

	public:
		SnapshotObject( RectTesselatedPath* path, Display& display );
		~SnapshotObject() override;

	public:
		// The render target: both groups' proxies, a texture of the screen pixels that the
		// content covers, the locked fill over it and the frame buffer.
		void InitializeTexture( lua_State* L );

		// kCanvasBit for the canvas, anything else for the group.
		void InvalidateTexture( U8 bit );

	public:
		// DisplayObject
		bool UpdateTransform( const Matrix& parentToStage ) override;
		void Prepare( const Display& display ) override;
		void Draw( Renderer& renderer ) const override;
		void FinalizeSelf( lua_State* L ) override;
		const LuaProxyVTable& ProxyVTable() const override;

	public:
		GroupObject& GetGroup() const { return *fGroup; }
		GroupObject& GetCanvas() const { return *fCanvas; }

		U32 GetClearColor() const { return fClearColor; }
		void SetClearColor( U32 color ) { fClearColor = color; }

		CanvasMode GetCanvasMode() const { return (CanvasMode)fCanvasMode; }
		void SetCanvasMode( CanvasMode mode ) { fCanvasMode = (U8)mode; }

		// The fill texture (null before InitializeTexture).
		Texture* GetTexture() const;

	private:
		// Moves every canvas child, first to last, to the end of the group.
		void MoveCanvasToGroup() const;

	private:
		Display& fDisplay;
		GroupObject* fGroup;
		GroupObject* fCanvas;
		FrameBufferObject* fFrameBuffer;
		U32 fClearColor;
		mutable U8 fInvalidBits;
		U8 fCanvasMode;
};

} // namespace Rtt

#endif // _Rtt_SnapshotObject_H__
