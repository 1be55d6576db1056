/*
 * Turns font names, file paths and requests for the system font into open FreeType faces.
 * Fontconfig only supplies a file and a face index; Open loads that pair or returns the face it
 * already holds for it. Registering a file puts its faces in a list that name lookups search
 * before they ask fontconfig. Failure shows as a null Typeface or false, and without a FreeType
 * library Open refuses every request. Fontconfig objects are destroyed in the function that made
 * them, while faces are shared and have to be closed before the library.
 */
#include "Rtt_HostFontCatalog.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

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
	// stat follows symbolic links, so a link to a font file passes; folders and devices do not.
	struct stat st;
	return 0 == stat( path.c_str(), &st ) && S_ISREG( st.st_mode );
}

std::string
PatternString( FcPattern* pattern, const char* object )
{
	FcChar8* value = nullptr;
	if ( FcResultMatch == FcPatternGetString( pattern, object, 0, &value ) && value )
	{
		// Copied because the characters belong to the pattern, which callers destroy.
		return std::string( reinterpret_cast< const char* >( value ) );
	}
	return std::string();
}

int
PatternInt( FcPattern* pattern, const char* object, int fallback )
{
	int value = fallback;
	// A missing property and one of another type both end in the fallback.
	if ( FcResultMatch != FcPatternGetInteger( pattern, object, 0, &value ) ) { value = fallback; }
	return value;
}

// How far a listed face is from the wanted weight, upright and normal width.
int
StyleDistance( FcPattern* pattern, int weight )
{
	// With regular (80) wanted, an upright bold (200) of normal width scores 120, a regular
	// condensed (75 against 100) scores 250 and a regular italic 1000. So a wrong weight is
	// preferred to a wrong width, and slant outweighs both of these.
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
	// Listed patterns carry just the properties named here, so whatever StyleDistance reads has to
	// be in this set; otherwise its fallbacks would make faces look alike.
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

} // namespace

// ----------------------------------------------------------------------------
// HostTypeface
// ----------------------------------------------------------------------------

HostTypeface::HostTypeface( FT_Face face, const std::string& path, int index )
:	fFace( face ),
	fPath( path ),
	fIndex( index ),
	fPostScriptName(),
	fFamilyName( face && face->family_name ? face->family_name : "" )
{
	// Set in the body because fPostScriptName is declared before fFamilyName: an initializer would
	// read the family name before it was built.
	const char* ps = face ? FT_Get_Postscript_Name( face ) : nullptr;
	fPostScriptName = ps ? ps : fFamilyName;
}

HostTypeface::~HostTypeface()
{
	if ( fFace ) { FT_Done_Face( fFace ); }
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
:	fLibrary( nullptr )
{
	// A null library is the mark of failure that Open and RegisterFile test.
	if ( 0 != FT_Init_FreeType( &fLibrary ) ) { fLibrary = nullptr; }
	FcInit();
}

HostFontCatalog::~HostFontCatalog()
{
	// Faces go before the library that made them.
	fSystem[0].reset();
	// These calls drop only the catalog's own shares. A face closes when its last holder lets go,
	// so a Typeface kept elsewhere has to be released before the catalog is destroyed.
	fSystem[1].reset();
	fRegistered.clear();
	fOpen.clear();
	if ( fLibrary ) { FT_Done_FreeType( fLibrary ); }
	// Every pattern and set made here is destroyed: fontconfig can let its caches go.
	FcFini();
}

HostFontCatalog::Typeface
HostFontCatalog::Open( const std::string& path, int index )
{
	if ( ! fLibrary || path.empty() || ! IsRegularFile( path ) ) { return Typeface(); }
	// Each face of a collection has its own entry: face 1 of "a.ttc" is kept as "a.ttc#1". Failed
	// opens are not stored, so a later call tries the file again.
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
	// From here the HostTypeface owns the face and closes it.
	Typeface typeface = std::make_shared< HostTypeface >( face, path, index );
	fOpen[key] = typeface;
	return typeface;
}

HostFontCatalog::Typeface
HostFontCatalog::OpenFile( const std::string& path )
{
	return Open( path, 0 );
}

// Two passes, so that a PostScript name on a later face still beats a family name on an earlier
// one. Within a pass the first registered wins, and a family with only bold or italic faces is not
// found by its family name.
HostFontCatalog::Typeface
HostFontCatalog::FindRegistered( const std::string& name ) const
{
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

// Tries the most specific kind of name first. A listed file that Open refuses does not end the
// search; the next kind is tried. Listing does not substitute, so an unknown name gives null
// rather than a similar font.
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
	return t ? t : FindThroughFontconfig( name );
}

HostFontCatalog::Typeface
HostFontCatalog::SystemTypeface( bool bold )
{
	// Slot 0 is regular and 1 bold, the same order as kSystemFiles. A slot left null is searched
	// for again on the next call.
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
			// FcFontMatch expects both substitutions to have been applied to the pattern first.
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
	// The recursion is one level deep, since the inner call is not bold. The regular face is then
	// kept in the bold slot too.
	if ( ! slot && bold ) { slot = SystemTypeface( false ); }
	return slot;
}

bool
HostFontCatalog::RegisterFile( const std::string& path, std::string& error )
{
	// Paths are compared as text, so another spelling of the same file counts as a new one.
	if ( IsRegistered( path ) ) { return true; }
	if ( ! fLibrary ) { error = "the font library is not available"; return false; }

	// Index -1 asks FreeType only about the file, giving a probe whose num_faces is read and which
	// is then closed.
	FT_Face probe = nullptr;
	if ( ! IsRegularFile( path ) || 0 != FT_New_Face( fLibrary, path.c_str(), -1, &probe ) || ! probe )
	{
		error = "the file is not a font file";
		return false;
	}
	const long count = probe->num_faces;
	FT_Done_Face( probe );

	bool any = false;
	for ( long i = 0; i < count && i < 256; i++ )
	{
		// Faces that cannot be opened or scaled are skipped; one usable face is enough for
		// success.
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
	// Recorded only after success, so a file that failed can be registered again later.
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
	// The map and sets sort the names and merge duplicates, such as a registered face that is also
	// installed. Families B (b2, b1) and A (a1) come out as a1, b1, b2.
	std::map< std::string, std::set< std::string > > families;

	// A pattern with no properties matches every listed font.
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
		// Appended: what the caller already had in names stays in front.
		names.insert( names.end(), family.second.begin(), family.second.end() );
	}
}

} // namespace Rtt
