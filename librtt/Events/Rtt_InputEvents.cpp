/*
 * Builds the Lua tables for input events and, for keys and characters, brings the listeners'
 * answer back to the caller. Those two replace the default Dispatch with a shared helper that asks
 * Lua for one result and stores its truth in fResult, to be read through GetResult after dispatch.
 * Devices, axes and strings are held as plain pointers, so they must stay valid until the event
 * has been pushed.
 */
#include "Events/Rtt_InputEvents.h"

#include "Events/Rtt_EventFields.h"
#include "Events/Rtt_EventNames.h"
#include "Events/Rtt_MEventInputAxis.h"
#include "Events/Rtt_MEventInputDevice.h"
#include "Lua/Rtt_LuaContext.h"

#include <string>

namespace Rtt
{

bool
Rtt_DispatchRuntimeEventWithResult( const MEvent& event, lua_State* L )
{
	int narg = event.PrepareDispatch( L );
	// Returns before the pop below, since no call was made that could have left a value.
	if ( narg <= 0 ) { return false; }

	bool result = false;
	if ( 0 == LuaContext::DoCall( L, narg, 1 ) )
	{
		// Lua truth applies: nil and false give false, while anything else, including 0 and an
		// empty string, counts as handled.
		result = lua_toboolean( L, -1 );
	}
	// Runs on both paths, because a failed call leaves one value too; skipping it would grow the
	// stack with each event.
	lua_pop( L, 1 ); // the result or the error value
	return result;
}

// ----------------------------------------------------------------------------

InputDeviceStatusEvent::InputDeviceStatusEvent( const MEventInputDevice* device, bool connectionStateChanged, bool reconfigured )
:	fDevice( device ),
	fConnectionStateChanged( connectionStateChanged ),
	fReconfigured( reconfigured )
{
}

const char*
InputDeviceStatusEvent::Name() const
{
	return "inputDeviceStatus";
}

int
InputDeviceStatusEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetDevice( L, fDevice );
	EventFields::SetBoolean( L, "connectionStateChanged", fConnectionStateChanged );
	EventFields::SetBoolean( L, "reconfigured", fReconfigured );
	return 1;
}

// ----------------------------------------------------------------------------

KeyEvent::KeyEvent( const MEventInputDevice* device, int phase, const char* keyName, int nativeKeyCode,
	bool isShiftDown, bool isAltDown, bool isCtrlDown, bool isCommandDown )
:	fDevice( device ),
	fPhase( phase ),
	fKeyName( keyName ),
	fNativeKeyCode( nativeKeyCode ),
	fIsShiftDown( isShiftDown ),
	fIsAltDown( isAltDown ),
	fIsCtrlDown( isCtrlDown ),
	fIsCommandDown( isCommandDown ),
	fResult( false )
{
}

const char*
KeyEvent::Name() const
{
	return "key";
}

int
KeyEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetDevice( L, fDevice );

	// The substitute is for the descriptor only; "keyName" below still uses fKeyName, so a null
	// name leaves that key absent.
	const char* keyName = fKeyName ? fKeyName : "";
	const char* descriptor = fDevice ? fDevice->GetDescriptorText() : nullptr;
	if ( fDevice )
	{
		// A device described as "Pad 1" with key "buttonA" gives "Pad 1: buttonA". A null
		// descriptor text leaves ": buttonA". Lua copies the string, so the local may go out of
		// scope afterwards.
		std::string text = descriptor ? descriptor : "";
		text += ": ";
		text += keyName;
		EventFields::SetString( L, "descriptor", text.c_str() );
	}
	else
	{
		EventFields::SetString( L, "descriptor", keyName );
	}

	EventFields::SetString( L, "phase", EventNames::KeyPhase( fPhase ) );
	EventFields::SetString( L, "keyName", fKeyName );
	EventFields::SetInteger( L, "nativeKeyCode", fNativeKeyCode );
	EventFields::SetBoolean( L, "isShiftDown", fIsShiftDown );
	EventFields::SetBoolean( L, "isAltDown", fIsAltDown );
	EventFields::SetBoolean( L, "isCtrlDown", fIsCtrlDown );
	EventFields::SetBoolean( L, "isCommandDown", fIsCommandDown );
	return 1;
}

void
KeyEvent::Dispatch( lua_State* L, Runtime& ) const
{
	// Overwrites the answer of any earlier dispatch; fResult is mutable because Dispatch is const.
	fResult = Rtt_DispatchRuntimeEventWithResult( *this, L );
}

// ----------------------------------------------------------------------------

CharacterEvent::CharacterEvent( const MEventInputDevice* device, const char* character )
:	fDevice( device ),
	fCharacter( character ),
	fResult( false )
{
}

const char*
CharacterEvent::Name() const
{
	return "character";
}

int
CharacterEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetDevice( L, fDevice );
	EventFields::SetString( L, "character", fCharacter );
	return 1;
}

// Stores the answer as KeyEvent does; it stays false until a dispatch succeeds with a true result.
void
CharacterEvent::Dispatch( lua_State* L, Runtime& ) const
{
	fResult = Rtt_DispatchRuntimeEventWithResult( *this, L );
}

// ----------------------------------------------------------------------------

AxisEvent::AxisEvent( const MEventInputDevice* device, const MEventInputAxis* axis, float rawValue )
:	fDevice( device ),
	fAxis( axis ),
	fRawValue( rawValue )
{
}

const char*
AxisEvent::Name() const
{
	return "axis";
}

int
AxisEvent::Push( lua_State* L ) const
{
	MEvent::Push( L );
	EventFields::SetDevice( L, fDevice );
	if ( fAxis )
	{
		fAxis->PushTo( L );
		lua_setfield( L, -2, "axis" );
	}
	EventFields::SetNumber( L, "rawValue", fRawValue );
	if ( fAxis )
	{
		// The axis itself does the normalizing, so without one listeners get only "rawValue".
		EventFields::SetNumber( L, "normalizedValue", fAxis->GetNormalizedValue( fRawValue ) );
	}
	return 1;
}

} // namespace Rtt
