/*
 * Keeps a web pop-up's listener, stage bounds and display scale, and turns the listener's answers
 * into decisions. Both URL methods build an event and pass it to AskListener, which reduces the
 * outcome to one boolean; they differ in their answer when no listener is set.
 */
#include "Platform/Rtt_WebPopup.h"

#include "Events/Rtt_MContentMapping.h"
#include "Events/Rtt_NativeObjectEvents.h"
#include "Lua/Rtt_LuaResource.h"
#include "Platform/Rtt_NativeScreenMapping.h"

namespace Rtt
{

namespace
{

// Calls the listener with the event and one result; answers its truth, true when the call
// failed.
bool
AskListener( const LuaResource& listener, const MEvent& event )
{
	lua_State* L = listener.GetLuaState();
	int top = L ? lua_gettop( L ) : 0;
	int status = listener.DispatchEventWithResults( event, 1 );
	// A non-zero status counts as true, so a listener that fails lets the URL load, while one that
	// returns nil or false stops it.
	bool result = ( 0 != status ) || ( L && lua_gettop( L ) > top && lua_toboolean( L, -1 ) );
	if ( L ) { lua_settop( L, top ); }
	return result;
}

} // namespace

WebPopup::WebPopup()
:	fCallback( nullptr ),
	fInCallback( false ),
	fContentToScreenSx( 1.0f ),
	fContentToScreenSy( 1.0f ),
	fStageBounds()
{
}

WebPopup::~WebPopup()
{
	delete fCallback;
}

void
WebPopup::Preinitialize( const MContentMapping& display )
{
	NativeScreenMapping::ReciprocalScale( display, fContentToScreenSx, fContentToScreenSy );
}

void
WebPopup::SetCallback( LuaResource* callback )
{
	// Passing the listener already held must change nothing, or it would be deleted and then kept.
	if ( callback != fCallback )
	{
		delete fCallback;
		fCallback = callback;
	}
}

void
WebPopup::GetScreenBounds( const MContentMapping& display, Rect& bounds ) const
{
	// The display's scale now: a resized window changes it.
	float sx = fContentToScreenSx, sy = fContentToScreenSy;
	// Only the local copies are passed, so the factors stored by Preinitialize stay as they were.
	NativeScreenMapping::ReciprocalScale( display, sx, sy );
	bounds = fStageBounds;
	NativeScreenMapping::CalculateScreenBounds( display, bounds, sx, sy );
}

bool
WebPopup::ShouldLoadUrl( const char* url ) const
{
	if ( ! fCallback ) { return true; }

	// The flag is mutable so that this const method can mark the time the listener runs.
	fInCallback = true;
	UrlRequestEvent event( url );
	bool result = AskListener( *fCallback, event );
	fInCallback = false;
	return result;
}

bool
WebPopup::DidFailLoadUrl( const char* url, const char* errorMessage, int errorCode ) const
{
	if ( ! fCallback ) { return false; }

	UrlRequestEvent event( url, errorMessage, errorCode );
	return AskListener( *fCallback, event );
}

} // namespace Rtt
