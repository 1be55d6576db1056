// The interface of the text module (liblumora_text.so, opened on first use through
// HostModule): the machine's fonts and text layout, done with FreeType, HarfBuzz, fontconfig,
// FriBidi and libraqm (modules/text/). Only the module links them, so a game that shows no
// text never maps them or the libraries behind them. Both sides include this header; the
// module sees nothing else of the engine. Fonts and layouts are made on the main thread.
//
// The module's entry is extern "C" MHostText* LumoraModule_text( int version ): it answers
// null when the engine's version differs from the module's (a stale module).
#ifndef _Rtt_HostText_H__
#define _Rtt_HostText_H__

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Rtt
{

class MHostText
{
	public:
		enum { kVersion = 1 };

		// A typeface at a size in pixels: what a platform font object holds. Immutable and
		// shared; a font at another size is another font over the same typeface.
		class Font : public std::enable_shared_from_this< Font >
		{
			public:
				// The font's own vertical metrics at its size, in pixels: ascent above the
				// baseline (positive), descent below it (negative, as the font stores it), the
				// gap between lines, and the distance from one baseline to the next.
				struct Metrics
				{
					float ascent;
					float descent;
					float leading;
					float lineHeight;
				};

				// Sizes outside 1..kMaxSize are brought into it (NaN becomes 1).
				static constexpr float kMaxSize = 4096.0f;
				static float ClampSize( float size )
				{
					if ( ! ( size >= 1.0f ) ) { return 1.0f; }
					return size > kMaxSize ? kMaxSize : size;
				}

			public:
				virtual ~Font() {}

				float GetSize() const { return fSize; }
				// False for the system font of a machine without fonts.
				virtual bool HasFace() const = 0;
				// The PostScript name of the face ("" without a face).
				virtual const std::string& GetName() const = 0;
				virtual Metrics GetMetrics() const = 0;
				// The same typeface at another size (this font when the size is its own).
				virtual std::shared_ptr< const Font > Resized( float size ) const = 0;

			protected:
				explicit Font( float size ) : fSize( ClampSize( size ) ) {}

			private:
				float fSize;
		};
		typedef std::shared_ptr< const Font > FontRef;

		// A text laid out with a font (see modules/text/Rtt_HostTextLayout.h).
		class Layout
		{
			public:
				enum Alignment
				{
					kLeft = 0,
					kCenter = 1,
					kRight = 2
				};

			public:
				virtual ~Layout() {}
				// The widest line and the lines' total height, in pixels.
				virtual float GetWidth() const = 0;
				virtual float GetHeight() const = 0;
				// Adds the text's coverage to a width x height mask (rows top to bottom), each
				// line placed by the alignment.
				virtual void Draw( uint8_t* pixels, int width, int height, int alignment ) const = 0;
		};

	public:
		virtual ~MHostText() {}

		// The system font (bold or regular); never null (a font without a face on a machine
		// without fonts).
		virtual FontRef SystemFont( bool bold, float size ) = 0;
		// An installed or registered font by its PostScript, full or family name; null when
		// none has that name.
		virtual FontRef InstalledFont( const char* name, float size ) = 0;
		// The PostScript name of a font file's first face; "" when it is not a font.
		virtual std::string FontNameInFile( const std::string& path ) = 0;
		// Makes a font file's faces findable by name for the rest of the process; false with
		// a reason when it holds no readable font.
		virtual bool RegisterFontFile( const std::string& path, std::string& error ) = 0;
		// Installed and registered font names, families in name order.
		virtual void GetFontNames( std::vector< std::string >& names ) = 0;

		// wrapWidth > 0 breaks lines so that none is wider. The font must outlive the layout.
		virtual std::unique_ptr< Layout > NewLayout( const Font& font, const char* text, float wrapWidth ) = 0;
		// The pen position at every character boundary of one line of valid UTF-8.
		virtual void CaretOffsets( const Font& font, const char* text, size_t length, std::vector< float >& offsets ) = 0;
		// The text with every byte that does not start a valid UTF-8 sequence replaced by
		// U+FFFD.
		virtual std::string MakeValidUtf8( const char* text, size_t length ) = 0;
};

} // namespace Rtt

#endif // _Rtt_HostText_H__
