/*
 * Wraps one shared font object, obtained by name through AppleFontLookup or as a system font from
 * the text module. The object may be null, and the getters then answer with an empty name, size 0
 * or null.
 */
#include "Rtt_AppleFont.h"

#include "Rtt_AppleFontLookup.h"
#include "platform/host/modules/Rtt_HostTextModule.h"

namespace Rtt
{

AppleFont::AppleFont( const char* name, float size, const char* directory )
:	fFont( AppleFontLookup::Find( name, directory, size ) )
{
}

AppleFont::AppleFont( int kind, float size )
:	fFont( HostTextModule::Get() ? HostTextModule::Get()->SystemFont( kSystemFontBold == kind, size ) : nullptr )
{
}

AppleFont::AppleFont( const FontObject& font )
:	fFont( font )
{
}

AppleFont::AppleFont( const AppleFont& other )
:	Super(),
	fFont( other.fFont )
{
}

AppleFont::~AppleFont()
{
}

PlatformFont*
AppleFont::CloneUsing( Rtt_Allocator* allocator ) const
{
	// The allocator is only tested for null; the clone itself comes from plain new.
	return allocator ? new AppleFont( *this ) : nullptr;
}

const char*
AppleFont::Name() const
{
	return fFont ? fFont->GetName().c_str() : "";
}

void
AppleFont::SetSize( float size )
{
	if ( ! fFont ) { return; }
	// The same font at the new size; the old object stays with whoever shares it.
	fFont = fFont->Resized( size );
}

float
AppleFont::Size() const
{
	return fFont ? fFont->GetSize() : 0.0f;
}

void*
AppleFont::NativeObject() const
{
	// The raw pointer takes no share in the object, so SetSize or destruction can end its life.
	return const_cast< MHostText::Font* >( fFont.get() );
}

} // namespace Rtt
