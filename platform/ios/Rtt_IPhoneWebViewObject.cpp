/*
 * Gives Lua a web view as a display object: ValueForKey hands out the methods, which find their
 * object through Self and queue the work until the web engine is ready. The host's web view then
 * reports navigation, finish and failure, which become "urlRequest" events. The loading flag joins
 * the two sides: starting a load sets it, and a finish is reported only while it is set.
 */
#include "Rtt_IPhoneWebViewObject.h"

#include "Core/Rtt_String.h"
#include "Events/Rtt_NativeObjectEvents.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Rtt
{

namespace
{

std::string
Lower( std::string s )
{
	std::transform( s.begin(), s.end(), s.begin(), []( unsigned char c ) { return (char)tolower( c ); } );
	return s;
}

} // namespace

IPhoneWebViewObject::IPhoneWebViewObject( const Rect& bounds )
:	IPhoneDisplayObject( bounds ),
	fWeb( *this ),
	fMethod( "GET" ),
	fIsLoading( false ),
	fBounces( true )
{
}

IPhoneWebViewObject::~IPhoneWebViewObject()
{
	// Members are destroyed after this body, so the draw hook is taken off while the panel still
	// exists.
	fWeb.GetPanel().SetWillDraw( nullptr );
}

void
IPhoneWebViewObject::RemovedFromParent( lua_State* L, GroupObject* parent )
{
	IPhoneDisplayObject::RemovedFromParent( L, parent );
	// With the flag down, a finish reported from here on is dropped by DidFinish.
	fIsLoading = false;
	fWeb.Remove();
}

bool
IPhoneWebViewObject::Initialize()
{
	AttachView( &fWeb.GetPanel() );
	return true;
}

const LuaProxyVTable&
IPhoneWebViewObject::ProxyVTable() const
{
	return GetProxyVTable( kWebView );
}

// Gives null when the first argument is not a table or stands for another kind of object; the Lua
// methods then do nothing, and Back and Forward answer false.
IPhoneWebViewObject*
IPhoneWebViewObject::Self( lua_State* L )
{
	if ( ! lua_istable( L, 1 ) ) { return nullptr; }
	return dynamic_cast< IPhoneWebViewObject* >( LuaProxy::ToObject( L, 1 ) );
}

// The Lua argument is read at once and copied into the returned function, because the stack slot
// is gone by the time queued work runs. Only the conversion of a directory path to a file URL
// waits. An argument of another type, or an unknown directory, gives a function that returns "".
std::function< std::string() >
IPhoneWebViewObject::BaseUrl( lua_State* L, int index )
{
	if ( LUA_TSTRING == lua_type( L, index ) ) { return [url = std::string( lua_tostring( L, index ) )]() { return url; }; }
	auto none = []() { return std::string(); };
	if ( ! lua_islightuserdata( L, index ) ) { return none; }
	int dir = Lua::ConstantHandleToIndex( LuaLibSystem::GetDirectoryKeyBase(), lua_touserdata( L, index ),
		MPlatform::kNumDirs, -1 );
	Runtime* runtime = LuaContext::GetRuntime( L );
	if ( dir < 0 || ! runtime ) { return none; }
	String path;
	runtime->Platform().PathForFile( nullptr, (MPlatform::Directory)dir, 0, path );
	if ( ! path.GetString() ) { return none; }
	return [path = std::string( path.GetString() )]()
	{
		std::string result = HostWebView::FileUrlOfPath( path );
		// By URL rules a relative address replaces what follows the last slash of its base.
		// Without the added slash, "p.html" against a directory "docs" would land beside "docs"
		// instead of inside it.
		if ( ! result.empty() && '/' != result.back() ) { result += '/'; }
		return result;
	};
}

void
IPhoneWebViewObject::RequestUrl( const std::string& url )
{
	bool wasLoading = fIsLoading;
	if ( wasLoading ) { fWeb.Stop(); }
	// A jump to another place of the page shown: the parts before the first "#" are equal
	// and the new URL has one (without, the engine loads the page again).
	std::string before = Lower( fLoadingUrl ), after = Lower( url );
	// From "p.html#a" to "p.html#b" both sides cut to "p.html", so this is a jump. From "p.html#a"
	// to "p.html" is a load, and so is asking for the same address twice, since before equals
	// after. Lower case serves the comparison only; the address is opened as given.
	bool samePage = before != after && std::string::npos != after.find( '#' )
		&& before.substr( 0, before.find( '#' ) ) == after.substr( 0, after.find( '#' ) );
	fLoadingUrl = url;
	HostNativePanel& panel = fWeb.GetPanel();
	if ( ! fWeb.Open( url, panel.GetX(), panel.GetY(), panel.GetWidth(), panel.GetHeight() ) ) { return; }
	FollowObject();
	if ( ! samePage ) { fIsLoading = true; }
}

int
IPhoneWebViewObject::Request( lua_State* L )
{
	IPhoneWebViewObject* self = Self( L );
	if ( ! self || LUA_TSTRING != lua_type( L, 2 ) ) { return 0; }
	// The text is copied into the queued function, as Lua may collect its string once this call
	// returns.
	self->fWeb.WhenReady( [self, url = std::string( lua_tostring( L, 2 ) ), base = BaseUrl( L, 3 )]()
	{
		self->RequestUrl( HostWebView::ResolveUrl( url, base() ) );
	} );
	return 0;
}

int
IPhoneWebViewObject::Load( lua_State* L )
{
	IPhoneWebViewObject* self = Self( L );
	if ( ! self || LUA_TSTRING != lua_type( L, 2 ) ) { return 0; }
	self->fWeb.WhenReady( [self, html = std::string( lua_tostring( L, 2 ) ), base = BaseUrl( L, 3 )]()
	{
		if ( self->fIsLoading ) { self->fWeb.Stop(); }
		// An HTML string has no address of its own, so a later request for "p.html#a" must count
		// as a load and not as a jump.
		self->fLoadingUrl.clear();
		self->fIsLoading = true;
		HostNativePanel& panel = self->fWeb.GetPanel();
		self->fWeb.OpenHtml( html, base(), panel.GetX(), panel.GetY(), panel.GetWidth(), panel.GetHeight() );
		self->FollowObject();
	} );
	return 0;
}

int
IPhoneWebViewObject::Stop( lua_State* L )
{
	if ( IPhoneWebViewObject* self = Self( L ) ) { self->fWeb.WhenReady( [self]() { self->fWeb.Stop(); } ); }
	return 0;
}

int
IPhoneWebViewObject::Back( lua_State* L )
{
	// Before the engine is at hand nothing was shown: no page to go back to.
	IPhoneWebViewObject* self = Self( L );
	// The flag is shared with the queued function because that may run after this method has
	// returned, when a local variable would be gone. In that case Lua has already been given
	// false.
	auto went = std::make_shared< bool >( false );
	if ( self ) { self->fWeb.WhenReady( [self, went]() { *went = self->fWeb.GoBack(); } ); }
	lua_pushboolean( L, *went );
	return 1;
}

int
IPhoneWebViewObject::Forward( lua_State* L )
{
	IPhoneWebViewObject* self = Self( L );
	auto went = std::make_shared< bool >( false );
	if ( self ) { self->fWeb.WhenReady( [self, went]() { *went = self->fWeb.GoForward(); } ); }
	lua_pushboolean( L, *went );
	return 1;
}

int
IPhoneWebViewObject::Reload( lua_State* L )
{
	if ( IPhoneWebViewObject* self = Self( L ) ) { self->fWeb.WhenReady( [self]() { self->fWeb.Reload(); } ); }
	return 0;
}

int
IPhoneWebViewObject::Resize( lua_State* )
{
	return 0;
}

int
IPhoneWebViewObject::DeleteCookies( lua_State* L )
{
	// The deletion is a static call, not bound to this object, which only supplies the moment when
	// the engine is ready.
	if ( IPhoneWebViewObject* self = Self( L ) ) { self->fWeb.WhenReady( []() { HostWebView::DeleteCookies(); } ); }
	return 0;
}

int
IPhoneWebViewObject::ValueForKey( lua_State* L, const char* key ) const
{
	if ( ! key ) { return 0; }
	static const struct { const char* name; lua_CFunction f; } kMethods[] = {
		{ "request", &Request }, { "load", &Load }, { "stop", &Stop }, { "back", &Back }, { "forward", &Forward },
		{ "reload", &Reload }, { "resize", &Resize }, { "deleteCookies", &DeleteCookies },
	};
	// Method names are tried before the properties, and a key found in neither goes on to the base
	// class.
	for ( const auto& m : kMethods )
	{
		if ( 0 == strcmp( key, m.name ) )
		{
			lua_pushcfunction( L, m.f );
			return 1;
		}
	}
	if ( 0 == strcmp( key, "bounces" ) ) { lua_pushboolean( L, fBounces ); }
	else if ( 0 == strcmp( key, "canGoBack" ) ) { lua_pushboolean( L, fWeb.CanGoBack() ); }
	else if ( 0 == strcmp( key, "canGoForward" ) ) { lua_pushboolean( L, fWeb.CanGoForward() ); }
	else { return IPhoneDisplayObject::ValueForKey( L, key ); }
	return 1;
}

bool
IPhoneWebViewObject::SetValueForKey( lua_State* L, const char* key, int valueIndex )
{
	if ( ! key ) { return false; }
	if ( 0 == strcmp( key, "bounces" ) ) { fBounces = lua_toboolean( L, valueIndex ); return true; }
	// Assigning to these names is swallowed, so ValueForKey goes on answering with the built-in
	// function.
	for ( const char* name : { "request", "stop", "back", "forward", "reload", "resize" } )
	{
		if ( 0 == strcmp( key, name ) ) { return true; } // accepted; nothing changes
	}
	return IPhoneDisplayObject::SetValueForKey( L, key, valueIndex );
}

void
IPhoneWebViewObject::WillNavigate( const std::string& url, int kind )
{
	// These kinds start a load that no Lua method has marked as loading; RequestUrl and Load set
	// the flag themselves. Other kinds are reported without touching it, which keeps a jump within
	// the page from looking like a load.
	if ( HostWebView::kLinkNavigation == kind || HostWebView::kHistoryNavigation == kind
		|| HostWebView::kReloadNavigation == kind )
	{
		fIsLoading = true;
	}
	DispatchEventWithTarget( UrlRequestEvent( url.c_str(), kind ) );
}

void
IPhoneWebViewObject::DidFinish( const std::string& url )
{
	// A finish with no load under way, such as after a jump within the page, sends no "loaded"
	// event.
	if ( ! fIsLoading ) { return; }
	fIsLoading = false;
	DispatchEventWithTarget( UrlRequestEvent( url.c_str(), UrlRequestEvent::kLoaded ) );
}

bool
IPhoneWebViewObject::DidFail( const std::string& url, const std::string& message, int code )
{
	// Cleared before the event goes out, so that a listener asking for another page from it starts
	// from an idle state and its new flag is not overwritten.
	fIsLoading = false;
	DispatchEventWithTarget( UrlRequestEvent( url.c_str(), message.c_str(), code ) );
	return true;
}

} // namespace Rtt
