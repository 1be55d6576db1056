// The text module's entry: the one symbol liblumora_text.so exports.
#include "platform/host/modules/Rtt_HostText.h"

#include "Rtt_HostFont.h"
#include "Rtt_HostFontCatalog.h"
#include "Rtt_HostTextLayout.h"

namespace Rtt
{

namespace
{

// The engine's fonts are only ever this module's.
const HostFont&
Own( const MHostText::Font& font )
{
	// The cast is unchecked: a Font of another class would be undefined behaviour. SystemFont and
	// InstalledFont make only HostFont objects, which keeps it valid.
	return static_cast< const HostFont& >( font );
}

class FreeTypeText : public MHostText
{
	public:
		FontRef SystemFont( bool bold, float size ) override
		{
			return std::make_shared< const HostFont >( HostFontCatalog::Shared().SystemTypeface( bold ), size );
		}

		FontRef InstalledFont( const char* name, float size ) override
		{
			HostFontCatalog::Typeface t = HostFontCatalog::Shared().FindInstalled( name );
			// An unknown name gives a null FontRef rather than a substitute, so the caller must
			// test the result.
			return t ? std::make_shared< const HostFont >( t, size ) : nullptr;
		}

		std::string FontNameInFile( const std::string& path ) override
		{
			HostFontCatalog::Typeface t = HostFontCatalog::Shared().OpenFile( path );
			// A file that yields no typeface is answered with an empty name; there is no separate
			// error.
			return t ? t->GetPostScriptName() : std::string();
		}

		bool RegisterFontFile( const std::string& path, std::string& error ) override
		{
			return HostFontCatalog::Shared().RegisterFile( path, error );
		}

		void GetFontNames( std::vector< std::string >& names ) override
		{
			HostFontCatalog::Shared().GetFontNames( names );
		}

		std::unique_ptr< Layout > NewLayout( const Font& font, const char* text, float wrapWidth ) override
		{
			// The layout keeps a reference to the font, not a share in it, so the font must
			// outlive the layout.
			return std::unique_ptr< Layout >( new HostTextLayout( Own( font ), text, wrapWidth ) );
		}

		void CaretOffsets( const Font& font, const char* text, size_t length, std::vector< float >& offsets ) override
		{
			HostTextLayout::CaretOffsets( Own( font ), text, length, offsets );
		}

		std::string MakeValidUtf8( const char* text, size_t length ) override
		{
			return HostTextLayout::MakeValidUtf8( text, length );
		}
};

} // namespace

} // namespace Rtt

extern "C" __attribute__( ( visibility( "default" ) ) ) Rtt::MHostText*
LumoraModule_text( int version )
{
	// Only an exact match is accepted, because caller and module must agree on the layout of the
	// virtual interface.
	if ( Rtt::MHostText::kVersion != version ) { return nullptr; }
	// Built on the first matching call and never deleted; later calls answer the same pointer,
	// which the caller must not free.
	static Rtt::FreeTypeText* module = new Rtt::FreeTypeText;
	return module;
}
