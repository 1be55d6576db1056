/*
 * Turns the outcomes of network requests, social connections, colour sampling and audio playback
 * into Lua event tables. Each Push lets its base class create the table, adds fields to that table
 * at the top of the stack and returns 1. Strings are held as bare pointers, so the caller's text
 * must stay valid until the push is done. The network event also delivers itself here, straight to
 * a single listener.
 */
#include "Events/Rtt_ResultEvents.h"

#include "Events/Rtt_EventFields.h"
#include "Events/Rtt_EventNames.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaResource.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"

namespace Rtt
{

NetworkRequestEvent::NetworkRequestEvent( const char* url, const char* response, int status, const char* header )
:	fUrl( url ),
	fResponse( response ),
	fStatus( status ),
	fHeader( header ),
	fIsError( false )
{
}

// The zero status keeps "status" out of the pushed table, because Push adds it only when positive.
NetworkRequestEvent::NetworkRequestEvent( const char* url, const char* response )
:	fUrl( url ),
	fResponse( response ),
	fStatus( 0 ),
	fHeader( nullptr ),
	fIsError( true )
{
}

const char*
NetworkRequestEvent::Name() const
{
	return "networkRequest";
}

int
NetworkRequestEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetString( L, "url", fUrl );
	EventFields::SetStringOrEmpty( L, "response", fResponse );
	if ( fStatus > 0 ) { EventFields::SetInteger( L, "status", fStatus ); }
	EventFields::SetString( L, "header", fHeader );
	// Goes through IsError() so that the status counts too: 404 alone gives false, while -1 gives
	// true even though fIsError is false.
	EventFields::SetBoolean( L, "isError", IsError() );
	return 1;
}

void
NetworkRequestEvent::DispatchEvent( const LuaResource& listener ) const
{
	int narg = listener.PushListenerAndEvent( *this );
	if ( narg <= 0 ) { return; }

	lua_State* L = listener.GetLuaState();
	Runtime* runtime = LuaContext::GetRuntime( L );
	MPlatform* platform = LuaContext::GetPlatform( L );
	// Both are needed for the bracket, and the flag is kept so that begin and end stay paired.
	bool bracket = runtime && platform;
	if ( bracket ) { platform->BeginRuntime( *runtime ); }
	// A failed call leaves one error value on the stack. Popping it keeps the stack balanced, and
	// control still reaches EndRuntime.
	if ( 0 != LuaContext::DoCall( L, narg, 0 ) )
	{
		lua_pop( L, 1 ); // the error value, reported by the traceback handler
	}
	if ( bracket ) { platform->EndRuntime( *runtime ); }
}

// ----------------------------------------------------------------------------

SocialConnectEvent::SocialConnectEvent( int type, const char* response, bool isError )
:	fType( type ),
	fResponse( response ),
	fIsError( isError )
{
}

const char*
SocialConnectEvent::Name() const
{
	return "fbconnect";
}

int
SocialConnectEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetString( L, "type", EventNames::StringFor( EventNames::kSocialConnectType, fType ) );
	EventFields::SetBoolean( L, "isError", fIsError );
	EventFields::SetStringOrEmpty( L, "response", fResponse );
	return 1;
}

// The null response passed to the base reaches Lua as an empty string.
SocialConnectSessionEvent::SocialConnectSessionEvent( int phase, const char* token, double expiration )
:	SocialConnectEvent( kSession, nullptr, false ),
	fPhase( phase ),
	fToken( token ),
	fExpiration( expiration )
{
}

// The error message travels as the base's "response". The null token keeps both "token" and
// "expiration" out of the table.
SocialConnectSessionEvent::SocialConnectSessionEvent( int phase, const char* errorMessage )
:	SocialConnectEvent( kSession, errorMessage, true ),
	fPhase( phase ),
	fToken( nullptr ),
	fExpiration( 0.0 )
{
}

int
SocialConnectSessionEvent::Push( lua_State* L ) const
{
	SocialConnectEvent::Push( L );
	EventFields::SetString( L, "phase", EventNames::StringFor( EventNames::kSocialConnectSessionPhase, fPhase ) );
	if ( fToken )
	{
		EventFields::SetString( L, "token", fToken );
		EventFields::SetNumber( L, "expiration", fExpiration );
	}
	return 1;
}

// The type comes last here but first in the base constructor, so take care with the order when
// forwarding.
SocialConnectDialogEvent::SocialConnectDialogEvent( const char* response, bool isError, bool didComplete, int type )
:	SocialConnectEvent( type, response, isError ),
	fDidComplete( didComplete )
{
}

int
SocialConnectDialogEvent::Push( lua_State* L ) const
{
	SocialConnectEvent::Push( L );
	EventFields::SetBoolean( L, "didComplete", fDidComplete );
	return 1;
}

// ----------------------------------------------------------------------------

ColorSampleEvent::ColorSampleEvent( float x, float y, U8 r, U8 g, U8 b, U8 a )
:	fX( x ),
	fY( y ),
	fColor{ r, g, b, a }
{
}

const char*
ColorSampleEvent::Name() const
{
	return "colorSample";
}

int
ColorSampleEvent::Push( lua_State* L ) const
{
	static const char* kKeys[4] = { "r", "g", "b", "a" };
	MEvent::Push( L );
	EventFields::SetNumber( L, "x", fX );
	EventFields::SetNumber( L, "y", fY );
	// Scales a byte to 0..1: 255 gives 1.0 and 51 gives 0.2. The keys must stay in the order in
	// which the constructor fills fColor.
	for ( int i = 0; i < 4; i++ ) { EventFields::SetNumber( L, kKeys[i], fColor[i] / 255.0 ); }
	return 1;
}

// ----------------------------------------------------------------------------

AudioEvent::AudioEvent( int channel, int source, void* handle, bool completed )
:	fChannel( channel + 1 ),
	fSource( source ),
	fHandle( handle ),
	fCompleted( completed )
{
}

const char*
AudioEvent::Name() const
{
	return "audio";
}

int
AudioEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	// The constructor has already added one, so channel 0 is pushed as 1. A default-constructed
	// event pushes -1 unchanged.
	EventFields::SetInteger( L, "channel", fChannel );
	EventFields::SetInteger( L, "source", fSource );
	// Light userdata is a bare pointer value: Lua neither owns nor frees what it points to.
	lua_pushlightuserdata( L, fHandle );
	lua_setfield( L, -2, "handle" );
	EventFields::SetBoolean( L, "completed", fCompleted );
	EventFields::SetString( L, "phase", "stopped" );
	return 1;
}

} // namespace Rtt
