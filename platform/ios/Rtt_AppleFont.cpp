#include "Rtt_AppleFont.h"

#include "Rtt_AppleFontLookup.h"
#include "platform/host/text/Rtt_HostFont.h"
#include "platform/host/text/Rtt_HostFontCatalog.h"

namespace Rtt
{

AppleFont::AppleFont( const char* name, float size, const char* directory )
:	fFont( AppleFontLookup::Find( name, directory, size ) )
{
}

AppleFont::AppleFont( int kind, float size )
:	fFont( std::make_shared< HostFont >( HostFontCatalog::Shared().SystemTypeface( kSystemFontBold == kind ), size ) )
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
	HostFont resized( fFont->GetTypeface(), size );
	if ( resized.GetSize() != fFont->GetSize() )
	{
		fFont = std::make_shared< HostFont >( resized );
	}
}

float
AppleFont::Size() const
{
	return fFont ? fFont->GetSize() : 0.0f;
}

void*
AppleFont::NativeObject() const
{
	return const_cast< HostFont* >( fFont.get() );
}

} // namespace Rtt
