// Text laid out with a font: UTF-8 made valid, broken into lines at line feeds, carriage
// returns and "\r\n" and (with a wrap width) at spaces and tabs; each line put in visual
// order by the Unicode bidirectional algorithm and cut into runs of one script and one face
// (libraqm over FriBidi and HarfBuzz), characters the font lacks taken from an installed
// font that has them; shaped with HarfBuzz, measured, and drawn with FreeType as white
// coverage into a one-byte mask. A tab advances to the next stop, every four spaces.
#ifndef _Rtt_HostTextLayout_H__
#define _Rtt_HostTextLayout_H__

#include "Rtt_HostFont.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Rtt
{

class HostTextLayout : public MHostText::Layout
{
	public:
		// The text with every byte that does not start a valid UTF-8 sequence (or ends
		// one early) replaced by U+FFFD. Reads exactly length bytes.
		static std::string MakeValidUtf8( const char* text, size_t length );

		// The pen position at every character boundary of one line of valid UTF-8 shaped
		// left to right, trailing blanks included: offsets gets one more entry than the
		// line has characters (the first 0). Tabs advance to their stops.
		static void CaretOffsets( const HostFont& font, const char* text, size_t length, std::vector< float >& offsets );

	public:
		// wrapWidth > 0: lines also break at spaces (or, for a word wider than a line,
		// between characters) so that no line is wider than wrapWidth pixels.
		HostTextLayout( const HostFont& font, const char* text, float wrapWidth );

		HostTextLayout( const HostTextLayout& ) = delete;
		HostTextLayout& operator=( const HostTextLayout& ) = delete;

	public:
		// The widest line (without trailing spaces) and the lines' total height, in pixels.
		float GetWidth() const override { return fWidth; }
		float GetHeight() const override;
		size_t GetLineCount() const { return fLines.size(); }
		float GetLineWidth( size_t line ) const { return line < fLines.size() ? fLines[line].width : 0.0f; }

		// Adds the text's coverage to a width x height mask (rows top to bottom, width
		// bytes each): the first line's top at row 0, each line placed by the alignment
		// within width. Nothing is drawn outside the mask.
		void Draw( uint8_t* pixels, int width, int height, int alignment ) const override;

	private:
		struct Glyph
		{
			uint32_t id;
			float x; // pen position of the glyph's origin, from the line's start
			float dx, dy; // HarfBuzz's offsets (dy up)
			HostTypeface* face; // the font's own or a fallback face
		};

		struct Line
		{
			std::vector< Glyph > glyphs;
			float width;
		};

		void AddParagraph( const char* text, size_t length, float wrapWidth );
		// direction: 0 from the text, 1 left to right, 2 right to left.
		void AddLine( const char* text, size_t length, int direction );
		float NextTabStop( float x ) const;

	private:
		const HostFont& fFont;
		HostFont::Metrics fMetrics;
		float fTabStop;
		std::vector< Line > fLines;
		float fWidth;
};

} // namespace Rtt

#endif // _Rtt_HostTextLayout_H__
