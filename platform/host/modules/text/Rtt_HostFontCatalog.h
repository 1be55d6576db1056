// The fonts of this machine: typefaces opened with FreeType, installed fonts found through
// fontconfig, font files registered by the running game, and the system font.
//
// The system font is pinned to the DejaVu Sans files (regular and bold), so that text
// measures and draws the same on every machine that has them; only when they are missing
// does fontconfig's choice for "sans-serif" stand in. Main thread only.
#ifndef _Rtt_HostFontCatalog_H__
#define _Rtt_HostFontCatalog_H__

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_SizeRec_* FT_Size;
typedef struct hb_font_t hb_font_t;
typedef struct _FcFontSet FcFontSet;

namespace Rtt
{

class HostTypeface;

// A typeface at one size (26.6 pixels): FreeType's size object, the HarfBuzz font that
// shapes with it (HarfBuzz keeps its shape plans with the font's face, so they are made
// once), and the glyph images rendered at it, by glyph and subpixel position.
class HostSizedFace
{
	public:
		// Glyph coverage, one byte per pixel, top row first; left and top place it from the
		// pen position as FreeType's bitmap_left and bitmap_top do.
		struct GlyphImage
		{
			int left, top;
			int width, height;
			const uint8_t* pixels; // valid until the next Render on this size
		};

	public:
		HostSizedFace( HostTypeface& typeface, long size );
		~HostSizedFace();

		HostSizedFace( const HostSizedFace& ) = delete;
		HostSizedFace& operator=( const HostSizedFace& ) = delete;

	public:
		bool IsValid() const { return nullptr != fSize; }
		long GetSize() const { return fSizeValue; }
		HostTypeface& GetTypeface() const { return fTypeface; }

		// Makes this size the face's current one (FreeType and HarfBuzz read it from there).
		bool Activate() const;
		// Activated first; null when the size could not be made.
		hb_font_t* GetShapingFont();

		// The glyph's image with its origin moved right by dx and down by dy (1/64 pixel,
		// 0..64); rendered once, then answered from the cache. False when FreeType cannot.
		bool Render( uint32_t glyph, int dx, int dy, GlyphImage& image );

		// The advance of a space, in pixels.
		float GetSpaceAdvance();

	private:
		struct Entry
		{
			int left, top, width, height;
			size_t offset;
			bool ok;
		};

		HostTypeface& fTypeface;
		long fSizeValue;
		FT_Size fSize;
		hb_font_t* fShaping;
		float fSpaceAdvance;
		std::unordered_map< uint64_t, Entry > fGlyphs;
		std::vector< uint8_t > fPixels;
};

// One face of a font file, opened once and shared by every font over it.
class HostTypeface
{
	public:
		HostTypeface( FT_Face face, const std::string& path, int index );
		~HostTypeface();

		HostTypeface( const HostTypeface& ) = delete;
		HostTypeface& operator=( const HostTypeface& ) = delete;

	public:
		// The face at a size (26.6 pixels), kept for the life of the face; the least
		// recently asked of too many sizes is let go. Null when FreeType cannot size it.
		HostSizedFace* AtSize( long size );

		// Whether the face maps the character to a glyph.
		bool HasGlyph( uint32_t codepoint ) const;

		FT_Face GetFace() const { return fFace; }
		const std::string& GetPath() const { return fPath; }
		int GetIndex() const { return fIndex; }
		// The PostScript name (the family name when the file has none).
		const std::string& GetPostScriptName() const { return fPostScriptName; }
		const std::string& GetFamilyName() const { return fFamilyName; }

	private:
		FT_Face fFace;
		// Most recently used first.
		std::vector< std::unique_ptr< HostSizedFace > > fSizes;
		std::string fPath;
		int fIndex;
		std::string fPostScriptName;
		std::string fFamilyName;
};

class HostFontCatalog
{
	public:
		typedef std::shared_ptr< HostTypeface > Typeface;

		static HostFontCatalog& Shared();

	public:
		HostFontCatalog();
		~HostFontCatalog();

		HostFontCatalog( const HostFontCatalog& ) = delete;
		HostFontCatalog& operator=( const HostFontCatalog& ) = delete;

	public:
		// An installed or registered font by its PostScript name, full name or family
		// name (the family's regular face); null when none has that name.
		Typeface FindInstalled( const char* name );

		// The system font (bold or regular); null only when the machine has no font.
		Typeface SystemTypeface( bool bold );

		// An installed face that has a glyph for the character, from fontconfig's list of
		// fonts sorted by closeness to the system font; null when none has one.
		HostTypeface* FallbackFor( uint32_t codepoint );

		// The first face of a font file; null when the file is not a font FreeType reads.
		Typeface OpenFile( const std::string& path );

		// Makes the faces of a font file findable by name for the rest of the process.
		// False with a reason when the file holds no readable font.
		bool RegisterFile( const std::string& path, std::string& error );
		bool IsRegistered( const std::string& path ) const;

		// Installed font names: for each family in name order, its faces' PostScript
		// names in name order; registered files' faces included.
		void GetFontNames( std::vector< std::string >& names );

	private:
		Typeface Open( const std::string& path, int index );
		Typeface FindRegistered( const std::string& name ) const;
		Typeface FindThroughFontconfig( const std::string& name );

	private:
		FT_Library fLibrary;
		// Open faces by "path#index"; they stay open for the process.
		std::map< std::string, Typeface > fOpen;
		// Faces of registered files, in registration order.
		std::vector< Typeface > fRegistered;
		std::vector< std::string > fRegisteredPaths;
		Typeface fSystem[2];
		FcFontSet* fFallbackFonts;
		bool fFallbackListed;
		std::unordered_map< uint32_t, HostTypeface* > fFallbacks;
};

} // namespace Rtt

#endif // _Rtt_HostFontCatalog_H__
