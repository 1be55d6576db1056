// The fonts of this machine: typefaces opened with FreeType, installed fonts found through
// fontconfig, font files registered by the running game, and the system font.
//
// The system font is pinned to the DejaVu Sans files (regular and bold), so that text
// measures and draws the same on every machine that has them; only when they are missing
// does fontconfig's choice for "sans-serif" stand in. Main thread only.
#ifndef _Rtt_HostFontCatalog_H__
#define _Rtt_HostFontCatalog_H__

#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace Rtt
{

// One face of a font file, opened once and shared by every font over it.
class HostTypeface
{
	public:
		HostTypeface( FT_Face face, const std::string& path, int index );
		~HostTypeface();

		HostTypeface( const HostTypeface& ) = delete;
		HostTypeface& operator=( const HostTypeface& ) = delete;

	public:
		FT_Face GetFace() const { return fFace; }
		const std::string& GetPath() const { return fPath; }
		int GetIndex() const { return fIndex; }
		// The PostScript name (the family name when the file has none).
		const std::string& GetPostScriptName() const { return fPostScriptName; }
		const std::string& GetFamilyName() const { return fFamilyName; }

	private:
		FT_Face fFace;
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
};

} // namespace Rtt

#endif // _Rtt_HostFontCatalog_H__
