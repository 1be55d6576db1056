/*
 * Keeps the last reported state of a controller's buttons and axes and passes changes on to the
 * installed handlers. Input enters through SetPressed and SetValue, which store the new state
 * before calling the handler, so a handler that asks IsPressed or GetValue already sees it. Pause
 * and motion keep no state and go straight to their handlers. A button or axis out of range is
 * ignored when set and reads as false or 0.
 */
#include "Rtt_HostGameController.h"

#include <cmath>

namespace Rtt
{

// The arrays start zeroed, so a first report of a released button or an axis at 0 counts as no
// change and calls no handler.
HostGameController::HostGameController( const char* vendorName, int profiles )
:	fVendorName( vendorName ? vendorName : "" ),
	fProfiles( profiles ),
	fPlayerIndex( -1 ),
	fPlayerIndexObserver(),
	fPressed(),
	fValues(),
	fPressedHandlers(),
	fValueHandlers(),
	fPauseHandler(),
	fMotionHandler()
{
}

void
HostGameController::SetPlayerIndex( int index )
{
	fPlayerIndex = index < 0 ? -1 : index;
	if ( fPlayerIndexObserver ) { fPlayerIndexObserver( fPlayerIndex ); }
}

namespace
{

// The stored form of a handler: none for an empty function.
template < typename Handler >
std::shared_ptr< const Handler >
Keep( Handler handler )
{
	return handler ? std::make_shared< const Handler >( std::move( handler ) ) : nullptr;
}

} // namespace

void
HostGameController::SetPressedChangedHandler( Button button, PressedChangedHandler handler )
{
	if ( button >= 0 && button < kNumButtons ) { fPressedHandlers[button] = Keep( std::move( handler ) ); }
}

void
HostGameController::SetValueChangedHandler( Axis axis, ValueChangedHandler handler )
{
	if ( axis >= 0 && axis < kNumAxes ) { fValueHandlers[axis] = Keep( std::move( handler ) ); }
}

void
HostGameController::SetPauseHandler( PauseHandler handler )
{
	fPauseHandler = Keep( std::move( handler ) );
}

void
HostGameController::SetMotionHandler( MotionHandler handler )
{
	fMotionHandler = Keep( std::move( handler ) );
}

void
HostGameController::RemoveAllHandlers()
{
	for ( auto& h : fPressedHandlers ) { h.reset(); }
	for ( auto& h : fValueHandlers ) { h.reset(); }
	fPauseHandler.reset();
	fMotionHandler.reset();
}

void
HostGameController::SetPressed( Button button, bool pressed )
{
	if ( button < 0 || button >= kNumButtons || fPressed[button] == pressed ) { return; }
	fPressed[button] = pressed;
	if ( auto handler = fPressedHandlers[button] ) { ( *handler )( pressed ); }
}

void
HostGameController::SetValue( Axis axis, float value )
{
	// NaN would slip through the clamp below, as its comparisons are false, and would then differ
	// from the stored value on every call.
	if ( axis < 0 || axis >= kNumAxes || ! std::isfinite( value ) ) { return; }
	bool trigger = kLeftTriggerValue == axis || kRightTriggerValue == axis;
	float low = trigger ? 0.0f : -1.0f;
	value = value < low ? low : ( value > 1.0f ? 1.0f : value );
	if ( value != fValues[axis] )
	{
		fValues[axis] = value;
		if ( auto handler = fValueHandlers[axis] ) { ( *handler )( value ); }
	}
	// Runs after the value's handler, and even for an unchanged value, because SetPressed drops
	// repeats. A trigger value of 1.7 is clamped to 1.0 and presses; 0.5 still presses, 0.49
	// releases.
	if ( trigger )
	{
		SetPressed( kLeftTriggerValue == axis ? kLeftTrigger : kRightTrigger, value >= kTriggerPressedValue );
	}
}

void
HostGameController::PressPause()
{
	if ( auto handler = fPauseHandler ) { ( *handler )(); }
}

void
HostGameController::SetMotion( const Motion& motion )
{
	if ( auto handler = fMotionHandler ) { ( *handler )( motion ); }
}

bool
HostGameController::IsPressed( Button button ) const
{
	return button >= 0 && button < kNumButtons && fPressed[button];
}

float
HostGameController::GetValue( Axis axis ) const
{
	return ( axis >= 0 && axis < kNumAxes ) ? fValues[axis] : 0.0f;
}

} // namespace Rtt
