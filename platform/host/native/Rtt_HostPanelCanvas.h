// The picture a native-layer panel draws itself into (an alert's box, the photo library's
// list): straight-alpha RGBA rows, top row first, with filled rectangles and text laid out
// by the text module mixed in by its coverage. What falls outside the picture is cut.
#ifndef _Rtt_HostPanelCanvas_H__
#define _Rtt_HostPanelCanvas_H__

#include "Core/Rtt_Types.h"
#include "platform/host/modules/Rtt_HostText.h"

#include <memory>
#include <string>
#include <vector>

namespace Rtt
{

class HostPanelCanvas
{
	public:
		struct Rect
		{
			float x, y, width, height;
		};

		// The look the engine's boxes share (alerts, the library panel): sizes at a scale of
		// 1 (a view 320 pixels across), in surface pixels, and straight-alpha colours.
		static constexpr float kMargin = 16.0f; // the least space between a box and the view's edge
		static constexpr float kBoxWidth = 270.0f;
		static constexpr float kTitleSize = 17.0f;
		static constexpr float kBoxColor[4] = { 0.96f, 0.96f, 0.96f, 1.0f };
		static constexpr float kLineColor[4] = { 0.75f, 0.75f, 0.78f, 1.0f };
		static constexpr float kTitleColor[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
		static constexpr float kButtonColor[4] = { 0.0f, 0.40f, 0.90f, 1.0f };
		// The Escape key's keyboard usage code: it cancels a box.
		static constexpr int kEscapeKey = 41;

		// The scale of a box in a view of the size: 1 for 320 pixels across, from 0.75 to 4.
		static float Scale( int width, int height );

		// A label laid out on one line for a place width pixels wide (a button, a row): the
		// label itself when it fits, else as much of its start and of its end as fits with an
		// ellipsis between them, so that neither end is lost to the cut.
		static std::unique_ptr< MHostText::Layout > FitLabel( MHostText& text, const MHostText::Font& font,
			const std::string& label, float width );

	public:
		// Whether the native layer was drawn at a size other than the one the box was last
		// laid out for: width and height get it, which counts as laid out from then on.
		bool TakeSurfaceChange( int& width, int& height );
		// The box is laid out again on the next TakeSurfaceChange.
		void ForgetSurface() { fSurfaceWidth = fSurfaceHeight = 0; }

		// A transparent picture of the size (each side at most 8192 pixels).
		void Reset( int width, int height );
		// A box of the size: the light fill inside a one-pixel line.
		void ResetBox( int width, int height );
		int GetWidth() const { return fWidth; }
		int GetHeight() const { return fHeight; }
		const U8* GetPixels() const { return fImage.data(); }

		// Sets the pixels of the rectangle (rounded to whole pixels) to the colour.
		void Fill( const Rect& rect, const float color[4] );
		// The text laid out (null: nothing) drawn in the rectangle with the alignment, its
		// colour mixed into the pixels below by coverage; the rectangle cuts it.
		void DrawText( const MHostText::Layout* layout, const Rect& rect, int alignment, const float color[4] );

	private:
		int fSurfaceWidth = 0;
		int fSurfaceHeight = 0;
		int fWidth = 0;
		int fHeight = 0;
		std::vector< U8 > fImage;
		std::vector< U8 > fMask;
};

} // namespace Rtt

#endif // _Rtt_HostPanelCanvas_H__
