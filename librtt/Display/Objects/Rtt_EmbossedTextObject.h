// A text with an emboss: a highlight copy one screen pixel down-right and a shadow copy one
// pixel up-left, drawn before the text. Their colours follow the fill colour (a bright
// fill gets a faint highlight and a strong shadow, a dark one the opposite) until the game
// sets them.
#ifndef _Rtt_EmbossedTextObject_H__
#define _Rtt_EmbossedTextObject_H__

#include "Display/Objects/Rtt_TextObject.h"
#include "renderer/Rtt_Color.h"
#include "renderer/Rtt_RenderData.h"

namespace Rtt
{

class Geometry;
class Uniform;

class EmbossedTextObject : public TextObject
{
	public:
		typedef TextObject Super;

	public:
		EmbossedTextObject( Display& display, const char* text, PlatformFont* font, float width, float height,
			const char* alignment );
		~EmbossedTextObject() override;

	public:
		// DisplayObject
		void Prepare( const Display& display ) override;
		void Draw( Renderer& renderer ) const override;
		const LuaProxyVTable& ProxyVTable() const override;

	public:
		// Colours are RGBA, red in the lowest byte.
		void SetHighlightColor( Color color );
		void SetShadowColor( Color color );
		void UseDefaultHighlight();
		void UseDefaultShadow();
		Color GetHighlightColor() const { return fHighlightColor; }
		Color GetShadowColor() const { return fShadowColor; }

	private:
		Color DefaultColor( bool highlight ) const;
		// Makes the shifted copy of the fill geometry and its mask matrix for one pass.
		void PreparePass( const Display& display, bool highlight, Geometry*& geometry, Uniform*& uniform,
			Color& color, bool isDefault );

	private:
		Geometry* fHighlightGeometry;
		Geometry* fShadowGeometry;
		Uniform* fHighlightMaskUniform;
		Uniform* fShadowMaskUniform;
		Color fHighlightColor;
		Color fShadowColor;
		bool fHighlightIsDefault;
		bool fShadowIsDefault;
		// The render data of the two passes, filled when drawn.
		mutable RenderData fHighlightData;
		mutable RenderData fShadowData;
};

} // namespace Rtt

#endif // _Rtt_EmbossedTextObject_H__
