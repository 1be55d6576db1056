/*
 * Gives application events their names and Lua fields. Each Push here calls MEvent::Push first,
 * adds its own fields to the event and returns 1, the number of Lua results. Events that define
 * only a name inherit Push from their base class.
 */
#include "Events/Rtt_ApplicationEvents.h"

#include "Events/Rtt_DeviceOrientation.h"
#include "Events/Rtt_EventFields.h"
#include "Events/Rtt_EventNames.h"

namespace Rtt
{

const char*
OrientationEvent::Name() const
{
	return "orientation";
}

int
OrientationEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetString( L, "type", DeviceOrientation::StringForType( fType ) );
	// The rotation is taken from the previous orientation to the new one and then negated: a
	// result of 90 is sent as -90.
	EventFields::SetInteger( L, "delta", -DeviceOrientation::CalculateRotation( fPreviousType, fType ) );
	return 1;
}

const char*
ResizeEvent::Name() const
{
	return "resize";
}

const char*
WindowStateEvent::Name() const
{
	return "windowState";
}

int
WindowStateEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetString( L, "phase", EventNames::WindowPhase( fForeground ) );
	return 1;
}

const char*
MemoryWarningEvent::Name() const
{
	return "memoryWarning";
}

const char*
NotificationEvent::Name() const
{
	return "notification";
}

int
NotificationEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	// Both values are plain ints turned into strings by EventNames; nothing here checks their
	// range.
	EventFields::SetString( L, "type", EventNames::NotificationType( fType ) );
	EventFields::SetString( L, "applicationState", EventNames::NotificationApplicationState( fApplicationState ) );
	return 1;
}

const char*
CompletionEvent::Name() const
{
	return "completion";
}

const char*
PopupClosedEvent::Name() const
{
	return "popupClosed";
}

int
PopupClosedEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	// The event keeps only the pointer it was given, so the string must stay alive until Push has
	// run.
	EventFields::SetString( L, "type", fType );
	EventFields::SetBoolean( L, "cancelled", fWasCancelled );
	return 1;
}

const char*
AdsRequestEvent::Name() const
{
	return "adsRequest";
}

int
AdsRequestEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	// Held by pointer as well: the caller's string must outlive the event's delivery.
	EventFields::SetString( L, "provider", fProvider );
	EventFields::SetBoolean( L, "isError", fIsError );
	return 1;
}

const char*
GameNetworkEvent::Name() const
{
	return "gameNetwork";
}

} // namespace Rtt
