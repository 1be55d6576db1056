/*
 * Slides the native layer's displacement towards a target. Show and Hide only pick that target
 * through MoveTo, and Step does the moving from the clock it is given.
 */
#include "Rtt_HostKeyboard.h"

#include "Rtt_HostNativeLayer.h"

#include <cmath>

namespace Rtt
{

HostKeyboard&
HostKeyboard::Shared()
{
	static HostKeyboard sKeyboard;
	return sKeyboard;
}

HostKeyboard::HostKeyboard()
:	fHeight( 0.0f ), fWindowMoves( false ), fShown( false ), fShift( 0.0f ), fFrom( 0.0f ), fStartMs( 0.0 ), fNowMs( 0.0 )
{
}

void
HostKeyboard::MoveTo( float shift )
{
	// Starting from the displacement reached so far lets a Hide during the upward move turn back
	// without a jump.
	fFrom = HostNativeLayer::Shared().GetDisplacement();
	fShift = shift;
	fStartMs = fNowMs;
}

void
HostKeyboard::Step( double nowMs )
{
	fNowMs = nowMs;
	HostNativeLayer& layer = HostNativeLayer::Shared();
	if ( layer.GetDisplacement() == fShift ) { return; }
	double t = ( nowMs - fStartMs ) / kAnimationMs;
	t = t < 0.0 ? 0.0 : ( t > 1.0 ? 1.0 : t );
	layer.SetDisplacement( (float)( fFrom + ( fShift - fFrom ) * t ) );
}

void
HostKeyboard::Show( float widgetBottom, float surfaceHeight )
{
	if ( fShown ) { return; } // the window moves once, however often the keyboard is shown
	fShown = true;
	float shift = 0.0f;
	if ( fWindowMoves && fHeight > 0.0f && std::isfinite( widgetBottom ) )
	{
		// On a surface 480 high a keyboard of 216 has its top at 264, so a bottom at 300 gives 36.
		float covered = widgetBottom - ( surfaceHeight - fHeight );
		if ( covered > 0.0f ) { shift = covered; }
	}
	MoveTo( shift );
}

void
HostKeyboard::Hide()
{
	if ( ! fShown ) { return; }
	fShown = false;
	MoveTo( 0.0f );
}

} // namespace Rtt
