/*
 * Resolves a font name in stages: fonts already installed, then the file name remembered from an
 * earlier lookup, then font files in the directory, and last the system font. The first lookup in
 * a directory also registers the fonts found beneath it, so the stages after it can find them by
 * name. Two process-wide tables keep the scanned directories and the names found in files; they
 * have no lock of their own.
 */
#include "Rtt_AppleFontLookup.h"

#include "Log/Rtt_Log.h"
#include "platform/host/modules/Rtt_HostTextModule.h"

#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>

namespace Rtt
{

namespace
{

typedef MHostText::FontRef Font;

// Font file path (as joined, without suffix) -> the PostScript name found in it.
std::map< std::string, std::string >&
FontNameCache()
{
	static std::map< std::string, std::string > sCache;
	return sCache;
}

// Directories whose shipped fonts were installed.
std::set< std::string >&
InstalledDirectories()
{
	static std::set< std::string > sDirs;
	return sDirs;
}

bool
HasFontSuffix( const std::string& name )
{
	static const char* const kSuffixes[] = { ".ttf", ".otf", ".ttc", ".TTF", ".OTF", ".TTC" };
	for ( const char* suffix : kSuffixes )
	{
		const std::string s( suffix );
		// The name has to be longer than the suffix, so "a.ttf" counts and a bare ".ttf" does not.
		if ( name.size() > s.size() && 0 == name.compare( name.size() - s.size(), s.size(), s ) ) { return true; }
	}
	return false;
}

// Registers the font files under dir (hidden entries and symbolic links left out; a few
// levels deep, as games keep fonts in a folder of their own).
void
InstallShippedFonts( MHostText& text, const std::string& dir, int depth )
{
	DIR* d = opendir( dir.c_str() );
	if ( ! d ) { return; }
	while ( struct dirent* e = readdir( d ) )
	{
		const std::string name = e->d_name;
		if ( name.empty() || '.' == name[0] ) { continue; }
		const std::string path = dir + "/" + name;
		struct stat st;
		// lstat reports a link as a link, so it is neither a folder nor a regular file below and
		// the scan cannot loop through one.
		if ( 0 != lstat( path.c_str(), &st ) ) { continue; }
		// Find starts with depth 3, so files are taken from the directory itself and from up to
		// three levels of folders below it.
		if ( S_ISDIR( st.st_mode ) && depth > 0 ) { InstallShippedFonts( text, path, depth - 1 ); }
		else if ( S_ISREG( st.st_mode ) && HasFontSuffix( name ) )
		{
			std::string error;
			if ( ! text.RegisterFontFile( path, error ) )
			{
				Rtt_Log( "Failed to register font: %s (%s)", name.c_str(), error.c_str() );
			}
		}
	}
	closedir( d );
}

// A name that names a file inside the directory: not absolute, no ".." component.
bool
StaysInside( const std::string& name )
{
	if ( name.empty() || '/' == name[0] ) { return false; }
	size_t start = 0;
	for ( ;; )
	{
		size_t end = name.find( '/', start );
		// Compares one whole component at a time: "a/../b" is refused at its second component,
		// while "a..b" passes.
		if ( 0 == name.compare( start, std::string::npos == end ? std::string::npos : end - start, ".." ) ) { return false; }
		if ( std::string::npos == end ) { return true; }
		start = end + 1;
	}
}


bool
IsFile( const std::string& path )
{
	struct stat st;
	return 0 == stat( path.c_str(), &st ) && S_ISREG( st.st_mode );
}

} // namespace

Font
AppleFontLookup::Find( const char* name, const char* directory, float size )
{
	MHostText* text = HostTextModule::Get();
	if ( ! text ) { return nullptr; }
	// The insert succeeds only the first time a directory is seen, which keeps later lookups from
	// scanning it again.
	if ( name && *name && directory && *directory && InstalledDirectories().insert( directory ).second )
	{
		InstallShippedFonts( *text, directory, 3 );
	}

	if ( name && *name )
	{
		const std::string fontName( name );
		if ( Font f = text->InstalledFont( fontName.c_str(), size ) ) { return f; }

		if ( directory && *directory && StaysInside( fontName ) )
		{
			std::string path( directory );
			if ( '/' != path.back() ) { path += '/'; }
			path += fontName;

			auto cached = FontNameCache().find( path );
			if ( cached != FontNameCache().end() )
			{
				// The cache holds only the name, not a font, so the size is applied here; if the
				// name no longer resolves, the files are tried again.
				if ( Font f = text->InstalledFont( cached->second.c_str(), size ) ) { return f; }
			}

			static const char* const kSuffixes[] = { "", ".ttf", ".otf", ".ttc" };
			for ( const char* suffix : kSuffixes )
			{
				const std::string candidate = path + suffix;
				if ( ! IsFile( candidate ) ) { continue; }
				const std::string psName = text->FontNameInFile( candidate );
				if ( psName.empty() ) { continue; }
				// Asked before registering, so a file whose font is already installed is not
				// registered twice.
				if ( Font f = text->InstalledFont( psName.c_str(), size ) )
				{
					FontNameCache()[path] = psName;
					return f;
				}
				std::string error;
				if ( ! text->RegisterFontFile( candidate, error ) )
				{
					Rtt_Log( "Failed to register font: %s (%s)", name, error.c_str() );
				}
				// Asked even after a failed registration; without a font the loop goes on to the
				// next suffix.
				if ( Font f = text->InstalledFont( psName.c_str(), size ) )
				{
					FontNameCache()[path] = psName;
					return f;
				}
			}
		}
	}

	Rtt_Log( "WARNING: The font (%s) could not be found. Using system font instead.\n", name ? name : "null" );
	return text->SystemFont( false, size );
}

} // namespace Rtt
