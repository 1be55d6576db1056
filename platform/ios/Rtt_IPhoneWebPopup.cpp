/*
 * Shows one web page over the engine's content and keeps its frame in step with the content's
 * place on screen. The script's properties set a base, as text or a system directory, which Show
 * uses to make a relative address absolute before opening the page once the web view is ready.
 * Navigation and failures come back through the view's delegate calls and are put to the listener.
 */
#include "Rtt_IPhoneWebPopup.h"

#include "Core/Rtt_String.h"
#include "Events/Rtt_MContentMapping.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "Runtime/Rtt_MPlatform.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace
{


// Takes the text before the first colon as a scheme only if it is not empty and holds just
// letters, digits, "+", "-" or ".". So "page.html?t=1:2" counts as relative, because "?" comes
// before the colon.
bool
HasScheme( const std::string& url )
{
	size_t colon = url.find( ':' );
	if ( std::string::npos == colon || 0 == colon ) { return false; }
	for ( size_t i = 0; i < colon; i++ )
	{
		char c = url[i];
		if ( ! ( isalnum( (unsigned char)c ) || '+' == c || '-' == c || '.' == c ) ) { return false; }
	}
	return true;
}

// A path as a file URL: its characters that URLs reserve escaped.
std::string
FileUrl( const std::string& path )
{
	static const char kHex[] = "0123456789ABCDEF";
	std::string url = "file://";
	for ( unsigned char c : path )
	{
		if ( isalnum( c ) || strchr( "/-._~", c ) ) { url += (char)c; }
		else
		{
			// One byte becomes three characters: a space, 0x20, is written as "%20".
			url += '%';
			url += kHex[c >> 4];
			url += kHex[c & 15];
		}
	}
	return url;
}

} // namespace

IPhoneWebPopup::IPhoneWebPopup( const MPlatform& platform, const MContentMapping& display )
:	WebPopup(),
	fPlatform( platform ),
	fDisplay( display ),
	fView( *this ),
	fBaseUrl(),
	fBaseDirectory( -1 )
{
}

IPhoneWebPopup::~IPhoneWebPopup()
{
	fView.Close();
}

int
IPhoneWebPopup::GetNativeProperty( lua_State* L, const char* key ) const
{
	if ( key && 0 == strcmp( key, "hasBackground" ) )
	{
		lua_pushboolean( L, fView.HasBackground() );
		return 1;
	}
	return 0;
}

bool
IPhoneWebPopup::SetNativeProperty( lua_State* L, const char* key, int valueIndex )
{
	if ( ! key ) { return false; }
	if ( 0 == strcmp( key, "baseUrl" ) )
	{
		if ( LUA_TSTRING == lua_type( L, valueIndex ) )
		{
			fBaseUrl = lua_tostring( L, valueIndex );
			// ResolveUrl looks at the directory first, so a text base takes effect only once an
			// earlier directory is dropped.
			fBaseDirectory = -1;
		}
		else if ( lua_islightuserdata( L, valueIndex ) )
		{
			fBaseDirectory = LuaLibSystem::ToDirectoryOrDefault( L, valueIndex, -1 );
		}
		return true;
	}
	if ( 0 == strcmp( key, "hasBackground" ) )
	{
		fView.SetHasBackground( lua_toboolean( L, valueIndex ) );
		return true;
	}
	return false;
}

std::string
IPhoneWebPopup::ResolveUrl( const std::string& url ) const
{
	if ( HasScheme( url ) ) { return url; }
	std::string base;
	if ( fBaseDirectory >= 0 )
	{
		String path;
		fPlatform.PathForFile( nullptr, (MPlatform::Directory)fBaseDirectory, MPlatform::kDefaultPathFlags, path );
		if ( path.GetString() ) { base = FileUrl( path.GetString() ); }
	}
	else if ( ! fBaseUrl.empty() )
	{
		base = fBaseUrl;
	}
	if ( base.empty() ) { return url; }
	if ( '/' != base.back() ) { base += '/'; }
	// Exactly one slash joins the two: base "a/b" with "/c.html" gives "a/b/c.html".
	return base + ( ! url.empty() && '/' == url[0] ? url.substr( 1 ) : url );
}

void
IPhoneWebPopup::Show( const char* url )
{
	Rect bounds;
	GetScreenBounds( fDisplay, bounds );
	if ( bounds.IsEmpty() || ! ( bounds.Width() > 0.0f ) || ! ( bounds.Height() > 0.0f ) ) { return; }
	fView.GetPanel().SetFrame( bounds.xMin, bounds.yMin, bounds.Width(), bounds.Height() ); // the page's size
	// The address is resolved here, not when the view is ready, so a later change of the base does
	// not alter the page being opened.
	fView.WhenReady( [this, url = ResolveUrl( url ? url : "" ), bounds]()
	{
		fView.Open( url, bounds.xMin, bounds.yMin, bounds.Width(), bounds.Height() );
	} );
	// The pop-up keeps its place in the content when the window's size changes.
	fView.GetPanel().SetWillDraw( [this]()
	{
		Rect now;
		GetScreenBounds( fDisplay, now );
		// An empty rectangle leaves the panel at its last frame.
		if ( ! now.IsEmpty() ) { fView.GetPanel().SetFrame( now.xMin, now.yMin, now.Width(), now.Height() ); }
	} );
}

bool
IPhoneWebPopup::Close()
{
	return fView.Close();
}

bool
IPhoneWebPopup::ShouldLoad( const std::string& url )
{
	if ( ShouldLoadUrl( url.c_str() ) ) { return true; }
	// The callback is dropped before the view closes, so a call made during the close finds no
	// listener.
	SetCallback( nullptr );
	fView.Close();
	return false;
}

bool
IPhoneWebPopup::DidFail( const std::string& url, const std::string& message, int code )
{
	return DidFailLoadUrl( url.c_str(), message.c_str(), code );
}

} // namespace Rtt
