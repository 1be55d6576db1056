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

HostKeyboard::HostKeyboard() : fHeight( 0.0f ), fWindowMoves( false ), fShown( false ), fShift( 0.0f ) {}

void
HostKeyboard::Show( float widgetBottom, float surfaceHeight )
{
	if ( fShown ) { return; } // the window moves once, however often the keyboard is shown
	fShown = true;
	fShift = 0.0f;
	if ( fWindowMoves && fHeight > 0.0f && std::isfinite( widgetBottom ) )
	{
		float covered = widgetBottom - ( surfaceHeight - fHeight );
		if ( covered > 0.0f ) { fShift = covered; }
	}
	HostNativeLayer::Shared().SetDisplacement( fShift );
}

void
HostKeyboard::Hide()
{
	if ( ! fShown ) { return; }
	fShown = false;
	fShift = 0.0f;
	HostNativeLayer::Shared().SetDisplacement( 0.0f );
}

} // namespace Rtt
