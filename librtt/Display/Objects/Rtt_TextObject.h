// A text drawn by the platform: the text is rasterised with a font into a one-byte mask,
// the mask clips the object, and the object is a rectangle of the mask's size whose fill
// paint colours the letters (so any paint can fill them). The mask is made again, lazily,
// when the text, font, size, alignment or the screen's content scale makes it wrong; on
// screens with more than one pixel per content unit the text is rasterised with a copy of
// the font at its size in pixels, so that it stays sharp. The mask keeps the text's shape in
// content units whatever the screen's: where the two axes scale differently (zoomStretch)
// it is rasterised for the finer axis and scaled back alike on both.
#ifndef _Rtt_TextObject_H__
#define _Rtt_TextObject_H__

#include "Core/Rtt_String.h"
#include "Display/Objects/Rtt_ShapeObject.h"

namespace Rtt
{

class Display;
class PlatformFont;

class TextObject : public ImageObject
{
	public:
		typedef ImageObject Super;

	public:
		// Takes font over; null means the platform's system font at its standard size.
		// width > 0 wraps the text at that width (content units); height > 0 fixes the
		// height of a wrapping text.
		TextObject( Display& display, const char* text, PlatformFont* font, float width, float height,
			const char* alignment );
		~TextObject() override;

	public:
		// DisplayObject
		bool UpdateTransform( const Matrix& parentToStage ) override;
		void GetSelfBounds( Rect& rect ) const override;
		const LuaProxyVTable& ProxyVTable() const override;

	public:
		// null means "".
		void SetText( const char* text );
		const char* GetText() const { return fText.GetString() ? fText.GetString() : ""; }
		// null is ignored.
		void SetAlignment( const char* alignment );
		const char* GetAlignment() const { return fAlignment.GetString() ? fAlignment.GetString() : "left"; }
		// Below 1 (NaN too): the platform's standard size in content units.
		void SetSize( float size );
		float GetSize() const;
		float GetBaselineOffset() const { return fBaselineOffset; }
		// Makes the mask now (normally done lazily).
		void Rebuild();
		Display& GetDisplay() const { return fDisplay; }

		// Content units per pixel of a text's raster: the finer of the display's two scales
		// (1 when the display has no scale yet). Font sizes in pixels convert by it.
		static float ContentPerPixel( const Display& display );

	private:
		// The font at the size in screen pixels, when that differs from the font's size.
		void UpdateScaledFont();
		// Removes the mask and the scaled font, so the next transform update makes them.
		void DropRendering();
		float StandardSize() const;
		float ContentPerPixel() const { return ContentPerPixel( fDisplay ); }

	private:
		Display& fDisplay;
		String fText;
		PlatformFont* fFont;
		PlatformFont* fScaledFont;
		float fWidth;
		float fHeight;
		float fBaselineOffset;
		String fAlignment;
};

} // namespace Rtt

#endif // _Rtt_TextObject_H__
