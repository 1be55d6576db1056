/*
 * Finds font files by name, style or character, opens them with FreeType and keeps their sized
 * faces and glyph images. Name lookups try registered faces before fontconfig, and each path to a
 * file ends in Open, which shares one typeface per file and index. A typeface hands out sized
 * faces, which must be active on their FreeType face before they shape or render, since a face has
 * one current size at a time. The catalogue's map of open faces keeps them alive, so the fallback
 * cache can hold plain pointers.
 */
#include "Rtt_HostFontCatalog.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace Rtt
{

namespace
{

const char kSystemFamily[] = "DejaVu Sans";
// Where Debian's fonts-dejavu-core puts the two system faces, should fontconfig not list
// them (a machine whose configuration leaves that folder out).
const char* const kSystemFiles[2] = {
	"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
	"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

bool
IsRegularFile( const std::string& path )
{
	// stat follows symbolic links, so a link to a font file passes; a folder, a device or a
	// missing path does not.
	struct stat st;
	return 0 == stat( path.c_str(), &st ) && S_ISREG( st.st_mode );
}

std::string
PatternString( FcPattern* pattern, const char* object )
{
	// fontconfig owns the string it returns, so callers get a copy that outlives the pattern. Only
	// the first value is read.
	FcChar8* value = nullptr;
	if ( FcResultMatch == FcPatternGetString( pattern, object, 0, &value ) && value )
	{
		return std::string( reinterpret_cast< const char* >( value ) );
	}
	return std::string();
}

int
PatternInt( FcPattern* pattern, const char* object, int fallback )
{
	int value = fallback;
	// A property that is absent or of another type, such as the weight range of a variable font,
	// counts as the fallback.
	if ( FcResultMatch != FcPatternGetInteger( pattern, object, 0, &value ) ) { value = fallback; }
	return value;
}

// How far a listed face is from the wanted weight, upright and normal width.
int
StyleDistance( FcPattern* pattern, int weight )
{
	// Lower is closer. With regular (80) wanted, an upright bold (200) scores 120, a condensed
	// regular (width 75) 250 and a regular italic 1000, so slant outweighs the usual differences
	// in weight.
	int d = std::abs( PatternInt( pattern, FC_WEIGHT, FC_WEIGHT_REGULAR ) - weight );
	d += 1000 * ( FC_SLANT_ROMAN != PatternInt( pattern, FC_SLANT, FC_SLANT_ROMAN ) );
	d += 10 * std::abs( PatternInt( pattern, FC_WIDTH, FC_WIDTH_NORMAL ) - FC_WIDTH_NORMAL );
	return d;
}

// The listed faces whose string object equals value: (file, index) of the one closest to
// the wanted weight; false when none is listed.
bool
ListFace( const char* object, const std::string& value, int weight, std::string& file, int& index )
{
	FcPattern* pattern = FcPatternCreate();
	if ( ! pattern ) { return false; }
	FcPatternAddString( pattern, object, reinterpret_cast< const FcChar8* >( value.c_str() ) );
	// Listed patterns carry only the properties named here. One that StyleDistance reads but this
	// set lacks would silently count as its fallback.
	FcObjectSet* objects = FcObjectSetBuild( FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, (char*)nullptr );
	FcFontSet* set = objects ? FcFontList( nullptr, pattern, objects ) : nullptr;
	bool found = false;
	int best = 0;
	for ( int i = 0; set && i < set->nfont; i++ )
	{
		FcPattern* font = set->fonts[i];
		std::string path = PatternString( font, FC_FILE );
		if ( path.empty() ) { continue; }
		int d = StyleDistance( font, weight );
		// Ties go to the smaller path, so that the answer does not depend on list order.
		if ( ! found || d < best || ( d == best && path < file ) )
		{
			found = true;
			best = d;
			file = path;
			index = PatternInt( font, FC_INDEX, 0 );
		}
	}
	if ( set ) { FcFontSetDestroy( set ); }
	if ( objects ) { FcObjectSetDestroy( objects ); }
	FcPatternDestroy( pattern );
	return found;
}

// Glyph outlines are drawn as designed: hinting would move them off the positions that
// shaping gives.
const int kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING;

// Sizes kept per face, and glyph image bytes kept per size before the images are let go.
const size_t kMaxSizesPerFace = 16;
// 4 MiB; at one byte per pixel that is 1024 images of 64 by 64.
const size_t kMaxGlyphBytesPerSize = 4u << 20;
// Characters whose fallback face is remembered before the memory is let go.
const size_t kMaxFallbacks = 1u << 16;

} // namespace

// ----------------------------------------------------------------------------
// HostSizedFace
// ----------------------------------------------------------------------------

HostSizedFace::HostSizedFace( HostTypeface& typeface, long size )
:	fTypeface( typeface ),
	fSizeValue( size ),
	fSize( nullptr ),
	fShaping( nullptr ),
	fSpaceAdvance( -1.0f ),
	fGlyphs(),
	fPixels()
{
	FT_Face face = typeface.GetFace();
	if ( ! face || 0 != FT_New_Size( face, &fSize ) ) { fSize = nullptr; return; }
	// FT_Set_Char_Size changes the face's active size, so the new one is activated first. At 72
	// dpi a point is a pixel, which lets the 26.6 value pass unchanged: 800 means 12.5 pixels.
	if ( 0 != FT_Activate_Size( fSize ) || 0 != FT_Set_Char_Size( face, 0, size, 72, 72 ) )
	{
		FT_Done_Size( fSize );
		fSize = nullptr;
	}
}

HostSizedFace::~HostSizedFace()
{
	// The HarfBuzz font holds its own reference to the face; until it is dropped, FT_Done_Face
	// only lowers a count.
	if ( fShaping ) { hb_font_destroy( fShaping ); }
	if ( fSize ) { FT_Done_Size( fSize ); }
}

bool
HostSizedFace::Activate() const
{
	// Repeated before each use, because another size of the same face may have become current
	// since.
	return fSize && 0 == FT_Activate_Size( fSize );
}

hb_font_t*
HostSizedFace::GetShapingFont()
{
	if ( ! Activate() ) { return nullptr; }
	if ( ! fShaping )
	{
		// Takes its scale from the active size.
		fShaping = hb_ft_font_create_referenced( fTypeface.GetFace() );
		// The same flags as in Render, so that advances are measured on the outlines that get
		// drawn.
		hb_ft_font_set_load_flags( fShaping, kLoadFlags );
	}
	return fShaping;
}

float
HostSizedFace::GetSpaceAdvance()
{
	// Negative means not measured yet. A face without a usable space gets a quarter of the size, 4
	// pixels at size 1024 (16 pixels), so the result stays above zero for the positive sizes
	// AtSize lets through.
	if ( fSpaceAdvance < 0.0f )
	{
		hb_font_t* font = GetShapingFont();
		const FT_UInt space = font ? FT_Get_Char_Index( fTypeface.GetFace(), ' ' ) : 0;
		fSpaceAdvance = space ? (float)hb_font_get_glyph_h_advance( font, space ) / 64.0f : 0.0f;
		if ( ! ( fSpaceAdvance > 0.0f ) ) { fSpaceAdvance = (float)fSizeValue / 64.0f * 0.25f; }
	}
	return fSpaceAdvance;
}

bool
HostSizedFace::Render( uint32_t glyph, int dx, int dy, GlyphImage& image )
{
	// 64 is allowed because a fraction just under one pixel rounds up to it. The range 0..64 takes
	// 7 bits, hence the shifts below: glyph 5 at dx 32, dy 16 has the key 81920 + 4096 + 16 =
	// 86032.
	if ( dx < 0 || dx > 64 || dy < 0 || dy > 64 ) { return false; }
	const uint64_t key = ( (uint64_t)glyph << 14 ) | ( (uint64_t)dx << 7 ) | (uint64_t)dy;
	auto it = fGlyphs.find( key );
	if ( it == fGlyphs.end() )
	{
		// Starts as a failure and is stored either way, so a glyph that FreeType cannot render is
		// not tried on every call.
		Entry entry = { 0, 0, 0, 0, 0, false };
		FT_Face face = fTypeface.GetFace();
		if ( Activate() )
		{
			FT_Vector delta;
			delta.x = dx;
			// FreeType's y axis points up, while dy counts downwards.
			delta.y = -dy;
			FT_Set_Transform( face, nullptr, &delta );
			const bool loaded = 0 == FT_Load_Glyph( face, glyph, kLoadFlags | FT_LOAD_RENDER );
			// The transform belongs to the face, not to this size; left in place it would shift
			// later glyph loads at other sizes too.
			FT_Set_Transform( face, nullptr, nullptr );
			const FT_Bitmap& bitmap = face->glyph->bitmap;
			const bool gray = FT_PIXEL_MODE_GRAY == bitmap.pixel_mode, mono = FT_PIXEL_MODE_MONO == bitmap.pixel_mode;
			if ( loaded && ( gray || mono ) )
			{
				const size_t bytes = (size_t)bitmap.width * bitmap.rows;
				// Entries hold offsets into fPixels, so the two are emptied together. An image
				// larger than the whole limit is still stored, alone.
				if ( fPixels.size() + bytes > kMaxGlyphBytesPerSize )
				{
					// Too many images kept: start again (the capacity stays).
					fGlyphs.clear();
					fPixels.clear();
				}
				entry.ok = true;
				entry.left = face->glyph->bitmap_left;
				entry.top = face->glyph->bitmap_top;
				entry.width = (int)bitmap.width;
				entry.height = (int)bitmap.rows;
				entry.offset = fPixels.size();
				fPixels.resize( fPixels.size() + bytes );
				const unsigned char* rows = bitmap.buffer;
				// A negative pitch means the bottom row comes first in memory. With pitch -10 and
				// 4 rows, the top row starts at byte 30 and each step down goes back 10.
				if ( rows && bitmap.pitch < 0 ) { rows += (ptrdiff_t)( -bitmap.pitch ) * ( bitmap.rows - 1 ); }
				for ( int y = 0; rows && y < entry.height; y++ )
				{
					const unsigned char* src = rows + (ptrdiff_t)bitmap.pitch * y;
					uint8_t* dst = fPixels.data() + entry.offset + (size_t)y * entry.width;
					for ( int x = 0; x < entry.width; x++ )
					{
						// Mono bitmaps pack eight pixels to a byte, leftmost in the highest bit: x
						// = 10 reads byte 1 with mask 0x20. They widen to 0 or 255, so the cache
						// holds one format.
						dst[x] = mono ? ( ( src[x >> 3] & ( 0x80 >> ( x & 7 ) ) ) ? 255 : 0 ) : src[x];
					}
				}
			}
		}
		// Inserted only now, since the clearing above would have removed an entry made earlier.
		it = fGlyphs.emplace( key, entry ).first;
	}
	const Entry& e = it->second;
	if ( ! e.ok ) { return false; }
	image.left = e.left;
	image.top = e.top;
	image.width = e.width;
	image.height = e.height;
	image.pixels = fPixels.data() + e.offset;
	return true;
}

// ----------------------------------------------------------------------------
// HostTypeface
// ----------------------------------------------------------------------------

HostTypeface::HostTypeface( FT_Face face, const std::string& path, int index )
:	fFace( face ),
	fSizes(),
	fPath( path ),
	fIndex( index ),
	fPostScriptName(),
	fFamilyName( face && face->family_name ? face->family_name : "" )
{
	const char* ps = face ? FT_Get_Postscript_Name( face ) : nullptr;
	fPostScriptName = ps ? ps : fFamilyName;
}

HostTypeface::~HostTypeface()
{
	// The sizes belong to the face: they go first.
	fSizes.clear();
	if ( fFace ) { FT_Done_Face( fFace ); }
}

// Searches the sizes in order of last use and moves a hit to the front: asking for c in a, b, c
// leaves c, a, b. The typeface owns the result, and adding a size when sixteen are kept destroys
// the last one with its images, so callers should ask again rather than store the pointer.
HostSizedFace*
HostTypeface::AtSize( long size )
{
	if ( ! fFace || size <= 0 ) { return nullptr; }
	for ( size_t i = 0; i < fSizes.size(); i++ )
	{
		if ( fSizes[i]->GetSize() == size )
		{
			if ( i > 0 ) { std::rotate( fSizes.begin(), fSizes.begin() + (ptrdiff_t)i, fSizes.begin() + (ptrdiff_t)i + 1 ); }
			return fSizes[0].get();
		}
	}
	std::unique_ptr< HostSizedFace > sized( new HostSizedFace( *this, size ) );
	if ( ! sized->IsValid() ) { return nullptr; }
	if ( fSizes.size() >= kMaxSizesPerFace ) { fSizes.pop_back(); }
	fSizes.insert( fSizes.begin(), std::move( sized ) );
	return fSizes[0].get();
}

bool
HostTypeface::HasGlyph( uint32_t codepoint ) const
{
	// Glyph 0 is FreeType's answer for a character the face does not map.
	return fFace && 0 != FT_Get_Char_Index( fFace, codepoint );
}

// ----------------------------------------------------------------------------
// HostFontCatalog
// ----------------------------------------------------------------------------

HostFontCatalog&
HostFontCatalog::Shared()
{
	static HostFontCatalog sCatalog;
	return sCatalog;
}

HostFontCatalog::HostFontCatalog()
:	fLibrary( nullptr ),
	fFallbackFonts( nullptr ),
	fFallbackListed( false ),
	fFallbacks()
{
	// Without the library, Open and RegisterFile refuse every file, while names can still be
	// listed through fontconfig.
	if ( 0 != FT_Init_FreeType( &fLibrary ) ) { fLibrary = nullptr; }
	FcInit();
}

HostFontCatalog::~HostFontCatalog()
{
	// Faces go before the library that made them.
	fSystem[0].reset();
	fSystem[1].reset();
	fRegistered.clear();
	// These are plain pointers to typefaces that fOpen keeps alive, so they go first.
	fFallbacks.clear();
	fOpen.clear();
	if ( fFallbackFonts ) { FcFontSetDestroy( fFallbackFonts ); }
	if ( fLibrary ) { FT_Done_FreeType( fLibrary ); }
	// Every pattern and set made here is destroyed: fontconfig can let its caches go.
	FcFini();
}

HostFontCatalog::Typeface
HostFontCatalog::Open( const std::string& path, int index )
{
	if ( ! fLibrary || path.empty() || ! IsRegularFile( path ) ) { return Typeface(); }
	const std::string key = path + "#" + std::to_string( index );
	auto it = fOpen.find( key );
	if ( it != fOpen.end() ) { return it->second; }

	FT_Face face = nullptr;
	if ( 0 != FT_New_Face( fLibrary, path.c_str(), index, &face ) || ! face ) { return Typeface(); }
	if ( ! FT_IS_SCALABLE( face ) )
	{
		// Bitmap-only fonts cannot be drawn at any size.
		FT_Done_Face( face );
		return Typeface();
	}
	Typeface typeface = std::make_shared< HostTypeface >( face, path, index );
	// This reference is what keeps the pointers returned by FallbackFor valid. Failed opens are
	// not recorded, so a later call tries the file again.
	fOpen[key] = typeface;
	return typeface;
}

HostFontCatalog::Typeface
HostFontCatalog::OpenFile( const std::string& path )
{
	return Open( path, 0 );
}

HostFontCatalog::Typeface
HostFontCatalog::FindRegistered( const std::string& name ) const
{
	// All PostScript names are compared before any family name, so an exact face wins even if
	// registered after a family match. Among equals the first registered wins.
	for ( const Typeface& t : fRegistered )
	{
		if ( t->GetPostScriptName() == name ) { return t; }
	}
	for ( const Typeface& t : fRegistered )
	{
		if ( t->GetFamilyName() == name && t->GetFace() && 0 == ( t->GetFace()->style_flags & ( FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC ) ) )
		{
			return t;
		}
	}
	return Typeface();
}

HostFontCatalog::Typeface
HostFontCatalog::FindThroughFontconfig( const std::string& name )
{
	static const char* const kObjects[] = { FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FAMILY };
	for ( const char* object : kObjects )
	{
		std::string file;
		int index = 0;
		if ( ListFace( object, name, FC_WEIGHT_REGULAR, file, index ) )
		{
			Typeface t = Open( file, index );
			// A listed file that FreeType cannot open does not end the search; the next kind of
			// name is tried.
			if ( t ) { return t; }
		}
	}
	return Typeface();
}

HostFontCatalog::Typeface
HostFontCatalog::FindInstalled( const char* name )
{
	if ( ! name || ! *name ) { return Typeface(); }
	Typeface t = FindRegistered( name );
	// A registered font hides an installed one of the same name.
	return t ? t : FindThroughFontconfig( name );
}

HostFontCatalog::Typeface
HostFontCatalog::SystemTypeface( bool bold )
{
	// A reference, so whatever is found below is remembered for the next call; a slot left null is
	// searched again.
	Typeface& slot = fSystem[bold ? 1 : 0];
	if ( slot ) { return slot; }

	std::string file;
	int index = 0;
	if ( ListFace( FC_FAMILY, kSystemFamily, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, file, index ) )
	{
		slot = Open( file, index );
	}
	if ( ! slot ) { slot = Open( kSystemFiles[bold ? 1 : 0], 0 ); }
	if ( ! slot )
	{
		// No DejaVu: whatever this machine draws sans-serif text with.
		FcPattern* pattern = FcNameParse( reinterpret_cast< const FcChar8* >( bold ? "sans-serif:bold" : "sans-serif" ) );
		if ( pattern )
		{
			// fontconfig expects both substitutions before matching: they add the configuration's
			// aliases and fill in unset properties.
			FcConfigSubstitute( nullptr, pattern, FcMatchPattern );
			FcDefaultSubstitute( pattern );
			FcResult result = FcResultNoMatch;
			FcPattern* match = FcFontMatch( nullptr, pattern, &result );
			if ( match )
			{
				slot = Open( PatternString( match, FC_FILE ), PatternInt( match, FC_INDEX, 0 ) );
				FcPatternDestroy( match );
			}
			FcPatternDestroy( pattern );
		}
	}
	// Recurses once at most, as the regular case never gets here. The regular face then fills the
	// bold slot as well.
	if ( ! slot && bold ) { slot = SystemTypeface( false ); }
	return slot;
}

// Remembers the answer for each character, null included, so one that no font covers costs a
// single search. The pointer is borrowed from the catalogue.
HostTypeface*
HostFontCatalog::FallbackFor( uint32_t codepoint )
{
	auto known = fFallbacks.find( codepoint );
	if ( known != fFallbacks.end() ) { return known->second; }

	// A flag of its own, because a null list may also mean that listing failed, and that should
	// not be repeated for each new character.
	if ( ! fFallbackListed )
	{
		// Listed once: every installed font, closest to the system font first, with those
		// that add no characters to the ones before them left out.
		fFallbackListed = true;
		FcPattern* pattern = FcNameParse( reinterpret_cast< const FcChar8* >( kSystemFamily ) );
		if ( pattern )
		{
			FcPatternAddString( pattern, FC_FAMILY, reinterpret_cast< const FcChar8* >( "sans-serif" ) );
			FcConfigSubstitute( nullptr, pattern, FcMatchPattern );
			FcDefaultSubstitute( pattern );
			FcResult result = FcResultNoMatch;
			fFallbackFonts = FcFontSort( nullptr, pattern, FcTrue, nullptr, &result );
			FcPatternDestroy( pattern );
		}
	}

	HostTypeface* found = nullptr;
	for ( int i = 0; fFallbackFonts && i < fFallbackFonts->nfont && ! found; i++ )
	{
		FcPattern* font = fFallbackFonts->fonts[i];
		FcCharSet* chars = nullptr;
		// The character set comes with the pattern, so fonts without the character are passed over
		// before their files are opened.
		if ( FcResultMatch != FcPatternGetCharSet( font, FC_CHARSET, 0, &chars ) || ! FcCharSetHasChar( chars, codepoint ) )
		{
			continue;
		}
		Typeface t = Open( PatternString( font, FC_FILE ), PatternInt( font, FC_INDEX, 0 ) );
		if ( t && t->HasGlyph( codepoint ) ) { found = t.get(); }
	}
	if ( fFallbacks.size() >= kMaxFallbacks ) { fFallbacks.clear(); }
	fFallbacks.emplace( codepoint, found );
	return found;
}

bool
HostFontCatalog::RegisterFile( const std::string& path, std::string& error )
{
	if ( IsRegistered( path ) ) { return true; }
	if ( ! fLibrary ) { error = "the font library is not available"; return false; }

	FT_Face probe = nullptr;
	// Index -1 opens no particular face and only has FreeType identify the file and count its
	// faces.
	if ( ! IsRegularFile( path ) || 0 != FT_New_Face( fLibrary, path.c_str(), -1, &probe ) || ! probe )
	{
		error = "the file is not a font file";
		return false;
	}
	const long count = probe->num_faces;
	FT_Done_Face( probe );

	bool any = false;
	// A collection holds several faces. Those that fail to open, such as bitmap-only ones, are
	// skipped; one success is enough.
	for ( long i = 0; i < count && i < 256; i++ )
	{
		Typeface t = Open( path, (int)i );
		if ( t )
		{
			fRegistered.push_back( t );
			any = true;
		}
	}
	if ( ! any )
	{
		error = "the file holds no scalable font";
		return false;
	}
	// Recorded only on success, so a file that failed can be registered again later.
	fRegisteredPaths.push_back( path );
	return true;
}

bool
HostFontCatalog::IsRegistered( const std::string& path ) const
{
	return fRegisteredPaths.end() != std::find( fRegisteredPaths.begin(), fRegisteredPaths.end(), path );
}

void
HostFontCatalog::GetFontNames( std::vector< std::string >& names )
{
	// The map and sets give the name order and drop duplicates, such as a registered face that is
	// also installed.
	std::map< std::string, std::set< std::string > > families;

	// An empty pattern matches every installed font.
	FcPattern* pattern = FcPatternCreate();
	FcObjectSet* objects = FcObjectSetBuild( FC_FAMILY, FC_POSTSCRIPT_NAME, (char*)nullptr );
	FcFontSet* set = ( pattern && objects ) ? FcFontList( nullptr, pattern, objects ) : nullptr;
	for ( int i = 0; set && i < set->nfont; i++ )
	{
		std::string family = PatternString( set->fonts[i], FC_FAMILY );
		std::string ps = PatternString( set->fonts[i], FC_POSTSCRIPT_NAME );
		if ( ! family.empty() && ! ps.empty() ) { families[family].insert( ps ); }
	}
	if ( set ) { FcFontSetDestroy( set ); }
	if ( objects ) { FcObjectSetDestroy( objects ); }
	if ( pattern ) { FcPatternDestroy( pattern ); }

	for ( const Typeface& t : fRegistered )
	{
		families[t->GetFamilyName()].insert( t->GetPostScriptName() );
	}
	for ( const auto& family : families )
	{
		// Appends, so what the caller already had in names stays in front.
		names.insert( names.end(), family.second.begin(), family.second.end() );
	}
}

} // namespace Rtt
