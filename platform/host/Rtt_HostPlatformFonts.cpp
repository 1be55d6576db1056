// The host platform's fonts: system and named fonts, font names, text bitmaps and font
// metrics, through the platform layer's font classes.
#include "Rtt_HostPlatform.h"

#include "platform/host/modules/Rtt_HostTextModule.h"
#include "platform/host/modules/Rtt_HostText.h"
#include "platform/ios/Rtt_AppleFont.h"
#include "platform/ios/Rtt_AppleTextBitmap.h"

#include <lua.hpp>

#include <vector>

namespace Rtt
{

float
HostPlatform::GetStandardFontSize() const
{
	// The label font size of the platform; one screen pixel per point here.
	return 17.0f;
}

S32
HostPlatform::GetFontNames( lua_State* L, int index ) const
{
	if ( index < 0 && index > LUA_REGISTRYINDEX ) { index = lua_gettop( L ) + index + 1; }
	std::vector< std::string > names;
	if ( MHostText* text = HostTextModule::Get() ) { text->GetFontNames( names ); }
	S32 count = 0;
	for ( const std::string& name : names )
	{
		lua_pushstring( L, name.c_str() );
		lua_rawseti( L, index, ++count );
	}
	return count;
}

// Without the text module no font can be made: the caller's answer for a font that cannot
// be loaded.
PlatformFont*
HostPlatform::CreateSystemFont( int kind, float size ) const
{
	return HostTextModule::Get() ? new AppleFont( kind, size ) : nullptr;
}

PlatformFont*
HostPlatform::CreateFont( const char* name, float size ) const
{
	if ( ! name || ! HostTextModule::Get() ) { return nullptr; }
	const std::string dir = SystemResourcePath( nullptr );
	return new AppleFont( name, size, dir.empty() ? nullptr : dir.c_str() );
}

BitmapSource*
HostPlatform::CreateBitmapMask( const char* text, const PlatformFont& font, float width, float height,
	const char* alignment, float& baselineOffset ) const
{
	return new AppleTextBitmap( text, font, width, height, alignment, baselineOffset );
}

void
HostPlatform::GetFontMetrics( const PlatformFont& font, std::map< std::string, float >& metrics ) const
{
	const MHostText::Font* object = static_cast< const MHostText::Font* >( font.NativeObject() );
	if ( ! object || ! object->HasFace() ) { return; }
	const MHostText::Font::Metrics m = object->GetMetrics();
	metrics["ascent"] = m.ascent;
	metrics["descent"] = m.descent;
	metrics["leading"] = m.leading;
	metrics["height"] = m.lineHeight;
}

} // namespace Rtt
