/*
 * Carries pointer input from screen points to Lua listeners. Dispatch first computes the content
 * point, then offers the event to the display tree through the installed hooks, and falls back to
 * the Runtime's listeners when nothing there handles it. Multitouch splits into single touches and
 * sends each one either to the object holding its focus or through the ordinary dispatch.
 * Coordinates and time are mutable because the const dispatch and push methods fill them in, so
 * conversion has to come before Push.
 */
#include "Events/Rtt_PointerEvent.h"

#include "Events/Rtt_EventFields.h"
#include "Events/Rtt_EventNames.h"
#include "Events/Rtt_MContentMapping.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_MRuntimeDisplay.h"
#include "Runtime/Rtt_Runtime.h"

namespace Rtt
{

namespace
{

// One set of hooks shared by all pointer events. Only the pointer is kept, so the structure must
// stay alive while it is installed; null means that no display tree takes part.
const PointerEvent::DisplayHooks* sDisplayHooks = nullptr;

} // namespace

void
PointerEvent::SetDisplayHooks( const DisplayHooks* hooks )
{
	sDisplayHooks = hooks;
}

const PointerEvent::DisplayHooks*
PointerEvent::GetDisplayHooks()
{
	return sDisplayHooks;
}

PointerEvent::PointerEvent( float x, float y )
:	fX( x ),
	fY( y ),
	fScreenX( x ),
	fScreenY( y ),
	fTime( -1.0 ),
	fId( nullptr )
{
}

const char*
PointerEvent::Name() const
{
	return "touch";
}

int
PointerEvent::Push( lua_State* L ) const
{
	// A negative time marks an event not yet pushed. Without a runtime the time becomes 0.0, which
	// is no longer negative, so that value is kept for later pushes as well.
	if ( fTime < 0.0 )
	{
		const Runtime* runtime = LuaContext::GetRuntime( L );
		fTime = runtime ? runtime->GetElapsedMS() : 0.0;
	}
	MEvent::Push( L );
	EventFields::SetNumber( L, "x", fX );
	EventFields::SetNumber( L, "y", fY );
	EventFields::SetNumber( L, "time", fTime );
	return 1;
}

const MContentMapping*
PointerEvent::MappingOf( const Runtime& runtime )
{
	// A cast across to a second interface of the display object. It gives null when the display
	// does not implement the mapping, and ScreenToContent then uses the screen point unchanged.
	return dynamic_cast< const MContentMapping* >( runtime.GetDisplay() );
}

void
PointerEvent::ScreenToContent( const MContentMapping* mapping ) const
{
	if ( mapping )
	{
		// Computed from the stored screen point, never from the previous content point, so
		// converting twice gives the same result. Screen x 100 with scale 0.5 and origin 10 gives
		// 100 × 0.5 − 10 = 40.
		fX = fScreenX * mapping->ContentScaleX() - mapping->ContentOriginX();
		fY = fScreenY * mapping->ContentScaleY() - mapping->ContentOriginY();
	}
	else
	{
		fX = fScreenX;
		fY = fScreenY;
	}
}

void
PointerEvent::Dispatch( lua_State* L, Runtime& runtime ) const
{
	// The qualified name bypasses the virtual call and converts the point alone;
	// TouchEvent::Dispatch has already converted the start point before it comes here.
	PointerEvent::ScreenToContent( MappingOf( runtime ) );

	// The hit objects are offered the event one after another, past listeners that may
	// remove them.
	Runtime::ObjectHold hold( runtime );
	// A missing table or a missing dispatch entry leaves handled false, so the event still reaches
	// the Runtime's listeners below.
	bool handled = sDisplayHooks && sDisplayHooks->dispatch && sDisplayHooks->dispatch( L, runtime, *this );

	// No display object handled the event: the Runtime's listeners get it.
	if ( ! handled ) { MEvent::Dispatch( L, runtime ); }

	// Objects removed while this dispatch referred to them can now be collected.
	if ( sDisplayHooks && sDisplayHooks->releaseHeld ) { sDisplayHooks->releaseHeld( runtime ); }
}

U32
PointerEvent::ListenerBit() const
{
	return kNoListenerBit;
}

bool
PointerEvent::DispatchFocused( lua_State*, Runtime&, StageObject&, DisplayObject& ) const
{
	return false;
}

// ----------------------------------------------------------------------------

TouchEvent::TouchEvent( int phase, float x, float y, float xStart, float yStart, float pressure )
:	PointerEvent( x, y ),
	fPhase( (U16)phase ),
	fFlags( 0 ),
	fXStartScreen( xStart ),
	fYStartScreen( yStart ),
	fXStartContent( xStart ),
	fYStartContent( yStart ),
	fPressure( pressure ),
	fXDelta( x - xStart ),
	fYDelta( y - yStart )
{
}

int
TouchEvent::Push( lua_State* L ) const
{
	PointerEvent::Push( L );
	EventFields::SetString( L, "phase", EventNames::StringFor( EventNames::kTouchPhase, fPhase ) );
	EventFields::SetNumber( L, "xStart", fXStartContent );
	EventFields::SetNumber( L, "yStart", fYStartContent );
	// The deltas come from the screen points and are not scaled to content. The cast drops the
	// fraction towards zero: 3.7 becomes 3 and -3.7 becomes -3.
	EventFields::SetInteger( L, "xDelta", (lua_Integer)fXDelta );
	EventFields::SetInteger( L, "yDelta", (lua_Integer)fYDelta );
	// Zero is a real reading and is pushed; a negative value, such as the default -1, leaves the
	// field out.
	if ( fPressure >= 0.0f ) { EventFields::SetNumber( L, "pressure", fPressure ); }
	if ( GetId() )
	{
		// The id is used only as an identity: Lua receives the bare address, and neither side owns
		// what it points to.
		lua_pushlightuserdata( L, GetId() );
		lua_setfield( L, -2, "id" );
	}
	return 1;
}

void
TouchEvent::ScreenToContent( const MContentMapping* mapping ) const
{
	PointerEvent::ScreenToContent( mapping );
	if ( mapping )
	{
		fXStartContent = fXStartScreen * mapping->ContentScaleX() - mapping->ContentOriginX();
		fYStartContent = fYStartScreen * mapping->ContentScaleY() - mapping->ContentOriginY();
	}
	else
	{
		fXStartContent = fXStartScreen;
		fYStartContent = fYStartScreen;
	}
}

void
TouchEvent::Dispatch( lua_State* L, Runtime& runtime ) const
{
	ScreenToContent( MappingOf( runtime ) );
	PointerEvent::Dispatch( L, runtime );
}

U32
TouchEvent::ListenerBit() const
{
	return kTouchListenerBit;
}

bool
TouchEvent::DispatchFocused( lua_State* L, Runtime& runtime, StageObject&, DisplayObject& object ) const
{
	// Focus delivery does not pass through Dispatch, so both points must be converted here or
	// listeners would see stale coordinates.
	ScreenToContent( MappingOf( runtime ) );
	return sDisplayHooks && sDisplayHooks->dispatchFocusChain && sDisplayHooks->dispatchFocusChain( L, object, *this );
}

// ----------------------------------------------------------------------------

RelativeTouchEvent::RelativeTouchEvent( int phase, float x, float y, float xStart, float yStart, int tapCount )
:	TouchEvent( phase, x, y, xStart, yStart ),
	fTapCount( tapCount )
{
}

const char*
RelativeTouchEvent::Name() const
{
	return "relativeTouch";
}

int
RelativeTouchEvent::Push( lua_State* L ) const
{
	TouchEvent::Push( L );
	if ( kEnded == GetPhase() ) { EventFields::SetInteger( L, "tapCount", fTapCount ); }
	return 1;
}

void
RelativeTouchEvent::Dispatch( lua_State* L, Runtime& runtime ) const
{
	// Calls the base dispatch directly, past the display tree and the conversion in
	// PointerEvent::Dispatch. The table therefore carries whatever coordinates the event holds at
	// that moment.
	MEvent::Dispatch( L, runtime );
}

// ----------------------------------------------------------------------------

const char*
MultitouchEvent::Name() const
{
	return "touch";
}

void
MultitouchEvent::Dispatch( lua_State* L, Runtime& runtime ) const
{
	// The constructor turns a null array or a count below 1 into 0, so this test also protects the
	// read of the first touch.
	if ( fCount < 1 ) { return; }
	// The first touch decides for the whole batch whether focus is released, so the touches of one
	// event are expected to share a phase.
	int phase = fTouches[0].GetPhase();
	bool releases = ( TouchEvent::kEnded == phase || TouchEvent::kCancelled == phase );
	Runtime::ObjectHold hold( runtime );
	for ( int i = 0; i < fCount; i++ )
	{
		const TouchEvent& touch = fTouches[i];
		StageObject* stage = nullptr;
		// A touch without an id cannot be matched to a focus and takes the ordinary dispatch.
		DisplayObject* focus = ( sDisplayHooks && sDisplayHooks->touchFocus && touch.GetId() )
			? sDisplayHooks->touchFocus( runtime, touch.GetId(), &stage ) : nullptr;
		if ( focus && stage )
		{
			touch.DispatchFocused( L, runtime, *stage, *focus );
			// Released only after delivery, so the focused object still receives its own ended or
			// cancelled event. The outcome of DispatchFocused is not consulted: the focus goes
			// either way.
			if ( releases && sDisplayHooks->releaseTouchFocus ) { sDisplayHooks->releaseTouchFocus( *stage, *focus ); }
			// PointerEvent::Dispatch does this for ordinary touches; the focus path does not run
			// it, so the parked objects are let go here.
			if ( sDisplayHooks->releaseHeld ) { sDisplayHooks->releaseHeld( runtime ); }
		}
		else
		{
			touch.Dispatch( L, runtime );
		}
	}
}

// ----------------------------------------------------------------------------

const char*
TapEvent::Name() const
{
	return "tap";
}

int
TapEvent::Push( lua_State* L ) const
{
	PointerEvent::Push( L );
	EventFields::SetInteger( L, "numTaps", fNumTaps );
	return 1;
}

U32
TapEvent::ListenerBit() const
{
	return kTapListenerBit;
}

// ----------------------------------------------------------------------------

DragEvent::DragEvent( float xStart, float yStart, float x, float y )
:	PointerEvent( x, y ),
	fXDelta( x - xStart ),
	fYDelta( y - yStart )
{
}

const char*
DragEvent::Name() const
{
	return "drag";
}

int
DragEvent::Push( lua_State* L ) const
{
	PointerEvent::Push( L );
	// Whole screen points, cut towards zero: a drag from 10.0 to 14.9 reports 4, and one shorter
	// than a point reports 0.
	EventFields::SetInteger( L, "xDelta", (lua_Integer)fXDelta );
	EventFields::SetInteger( L, "yDelta", (lua_Integer)fYDelta );
	return 1;
}

// ----------------------------------------------------------------------------

MouseEvent::MouseEvent( int type, float x, float y, float scrollX, float scrollY, int clickCount,
	const Buttons& buttons, const Modifiers& modifiers )
:	PointerEvent( x, y ),
	fType( type ),
	fScrollX( scrollX ),
	fScrollY( scrollY ),
	fClickCount( clickCount ),
	fButtons( buttons ),
	fModifiers( modifiers )
{
}

const char*
MouseEvent::Name() const
{
	return "mouse";
}

int
MouseEvent::Push( lua_State* L ) const
{
	PointerEvent::Push( L );
	EventFields::SetNumber( L, "scrollX", fScrollX );
	EventFields::SetNumber( L, "scrollY", fScrollY );
	EventFields::SetInteger( L, "clickCount", fClickCount );
	EventFields::SetBoolean( L, "isPrimaryButtonDown", fButtons.primary );
	EventFields::SetBoolean( L, "isSecondaryButtonDown", fButtons.secondary );
	EventFields::SetBoolean( L, "isMiddleButtonDown", fButtons.middle );
	EventFields::SetBoolean( L, "isShiftDown", fModifiers.shift );
	EventFields::SetBoolean( L, "isAltDown", fModifiers.alt );
	EventFields::SetBoolean( L, "isCtrlDown", fModifiers.ctrl );
	EventFields::SetBoolean( L, "isCommandDown", fModifiers.command );
	// The enum value itself selects the name, so the order of MouseEvent::Type and the names
	// behind kMouseEventType must change together.
	EventFields::SetString( L, "type", EventNames::StringFor( EventNames::kMouseEventType, fType ) );
	return 1;
}

U32
MouseEvent::ListenerBit() const
{
	return kMouseListenerBit;
}

} // namespace Rtt
