/*
 * Builds the Lua tables for events that concern a single object. A Push starts from its base
 * class's table and turns the numeric phase or type into a name through EventNames. Sprite and
 * finalize events also replace the default dispatch, so they go through LuaProxy to their target
 * instead of the Runtime object. Strings and targets are held as plain pointers or references and
 * must outlive the event's use.
 */
#include "Events/Rtt_NativeObjectEvents.h"

#include "Events/Rtt_EventFields.h"
#include "Events/Rtt_EventNames.h"
#include "Lua/Rtt_LuaProxy.h"

namespace Rtt
{

UrlRequestEvent::UrlRequestEvent( const char* url, int type )
:	fUrl( url ),
	fType( type )
{
}

// The type stays kUnknown (-1), so the pushed table of a failed request has a url and the error
// fields but no type.
UrlRequestEvent::UrlRequestEvent( const char* url, const char* errorMessage, int errorCode )
:	fUrl( url ),
	fType( kUnknown )
{
	SetError( errorMessage, errorCode );
}

const char*
UrlRequestEvent::Name() const
{
	return "urlRequest";
}

int
UrlRequestEvent::Push( lua_State* L ) const
{
	ErrorEvent::Push( L );
	EventFields::SetString( L, "url", fUrl );
	EventFields::SetString( L, "type", EventNames::StringFor( EventNames::kUrlRequestType, fType ) );
	return 1;
}

// ----------------------------------------------------------------------------

UserInputEvent::UserInputEvent( int phase )
:	fPhase( phase ),
	fStartPosition( 0 ),
	fNumDeleted( 0 ),
	fNewCharacters( nullptr ),
	fOldText( nullptr ),
	fText( nullptr )
{
}

UserInputEvent::UserInputEvent( int startPosition, int numDeleted, const char* newCharacters, const char* oldText,
	const char* text )
:	fPhase( kEditing ),
	fStartPosition( startPosition ),
	fNumDeleted( numDeleted ),
	fNewCharacters( newCharacters ),
	fOldText( oldText ),
	fText( text )
{
}

const char*
UserInputEvent::Name() const
{
	return "userInput";
}

int
UserInputEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetString( L, "phase", EventNames::StringFor( EventNames::kUserInputPhase, fPhase ) );
	// The test is on the phase, not on the constructor used: an editing event built from a phase
	// alone also writes its positions, both 0.
	if ( kEditing == fPhase )
	{
		EventFields::SetInteger( L, "startPosition", fStartPosition );
		EventFields::SetInteger( L, "numDeleted", fNumDeleted );
		EventFields::SetString( L, "newCharacters", fNewCharacters );
		EventFields::SetString( L, "oldText", fOldText );
		EventFields::SetString( L, "text", fText );
	}
	return 1;
}

// ----------------------------------------------------------------------------

const char*
VideoEvent::Name() const
{
	return "video";
}

int
VideoEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetString( L, "phase", EventNames::StringFor( EventNames::kVideoPhase, fPhase ) );
	return 1;
}

// ----------------------------------------------------------------------------

const char*
SpriteEvent::Name() const
{
	return "sprite";
}

int
SpriteEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetString( L, "phase", EventNames::StringFor( EventNames::kSpritePhase, fPhase ) );
	// The proxy lands above the event table, which puts the table at -2 for lua_setfield; that
	// call pops the proxy and leaves the table on top for the caller.
	LuaProxy::PushObject( L, &fSprite );
	lua_setfield( L, -2, "target" );
	return 1;
}

void
SpriteEvent::Dispatch( lua_State* L, Runtime& ) const
{
	LuaProxy::DispatchEventHandled( L, fSprite, *this );
}

// ----------------------------------------------------------------------------

const char*
FinalizeEvent::Name() const
{
	return "finalize";
}

void
FinalizeEvent::Dispatch( lua_State* L, Runtime& ) const
{
	// Push is not overridden, so the target's listeners receive a table holding just the event
	// name.
	if ( fTarget ) { LuaProxy::DispatchEventHandled( L, *fTarget, *this ); }
}

} // namespace Rtt
