#include "Rtt_HostInput.h"

#include "Events/Rtt_InputEvents.h"
#include "Events/Rtt_PointerEvent.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"
#include "platform/ios/Rtt_AppleKeyServices.h"

#include <climits>
#include <cmath>

namespace Rtt
{

namespace
{

// The pointer's finger among a window's touch-screen fingers.
const long long kPointerFinger = LLONG_MIN;

float
Distance( float x0, float y0, float x1, float y1 )
{
	return std::hypot( x1 - x0, y1 - y0 );
}

} // namespace

HostInput::HostInput()
:	fFingers(),
	fNextIdentity( 1 ),
	fMessage(),
	fChanges(),
	fReleased(),
	fMouseButtons( 0 ),
	fPointerTaken( false ),
	fTakenKeys(),
	fGameKeys(),
	fLastTapMs( -1.0e9 ),
	fLastTapX( 0.0f ),
	fLastTapY( 0.0f ),
	fLastTapCount( 0 )
{
	fMessage.reserve( 10 );
	fChanges.reserve( 10 );
	fReleased.reserve( 10 );
}

const char*
HostInput::KeyName( int code )
{
	return ( code >= 0 && code <= 0xFFFF ) ? AppleKeyServices::GetNameForKey( (U16)code ) : "";
}

int
HostInput::KeyCode( const char* name )
{
	return AppleKeyServices::GetKeyForName( name );
}

U64
HostInput::ModifierFlags( bool shift, bool alt, bool ctrl, bool command, bool capsLock )
{
	typedef LumoraView::HostPress Press;
	return ( shift ? (U64)Press::kShift : 0 ) | ( alt ? (U64)Press::kAlternate : 0 ) | ( ctrl ? (U64)Press::kControl : 0 )
		| ( command ? (U64)Press::kCommand : 0 ) | ( capsLock ? (U64)Press::kCapsLock : 0 );
}

bool
HostInput::Touches( LumoraView& view, int phase, const FingerChange* fingers, int count, double nowMs )
{
	// A gesture that begins on one of the platform's own views is that view's, not the game's.
	int panelPhase = TouchEvent::kBegan == phase ? HostNativePanel::kBegan
		: TouchEvent::kEnded == phase ? HostNativePanel::kEnded
		: TouchEvent::kCancelled == phase ? HostNativePanel::kCancelled : HostNativePanel::kMoved;
	if ( fingers && count > 0 && HostNativeLayer::Shared().Touch( panelPhase, fingers[0].x, fingers[0].y ) ) { return true; }
	bool releases = TouchEvent::kEnded == phase || TouchEvent::kCancelled == phase;
	// While the view is moved up over the keyboard, a touch hits the scene drawn where it lands.
	const float shift = HostNativeLayer::Shared().GetDisplacement();
	fMessage.clear();
	fReleased.clear();
	for ( int i = 0; fingers && i < count; ++i )
	{
		const FingerChange& change = fingers[i];
		Finger& finger = fFingers[change.id];
		if ( TouchEvent::kBegan == phase || ! finger.down )
		{
			// A finger seen first moving or ending starts there, and is no tap.
			bool begins = TouchEvent::kBegan == phase;
			bool follows = begins && nowMs - fLastTapMs <= kMultiTapMs
				&& Distance( fLastTapX, fLastTapY, change.x, change.y ) <= kMultiTapSlop;
			finger.xStart = change.x;
			finger.yStart = change.y;
			finger.startMs = nowMs;
			finger.down = true;
			finger.strayed = ! begins;
			finger.tapCount = begins ? ( follows ? fLastTapCount + 1 : 1 ) : 0;
			finger.identity = fNextIdentity++;
		}
		if ( Distance( finger.xStart, finger.yStart, change.x, change.y ) > kTapSlop ) { finger.strayed = true; }

		LumoraView::HostTouch touch;
		touch.identity = reinterpret_cast< const void* >( finger.identity );
		touch.x = change.x;
		touch.y = change.y + shift;
		touch.phase = phase;
		touch.tapCount = finger.tapCount;
		touch.hasForce = change.hasForce;
		touch.force = change.force;
		touch.type = change.stylus ? LumoraView::HostTouch::kStylus : LumoraView::HostTouch::kDirect;
		if ( releases )
		{
			bool isTap = TouchEvent::kEnded == phase && ! finger.strayed && nowMs - finger.startMs <= kTapMaxMs;
			touch.tapCount = isTap ? finger.tapCount : 0;
			if ( isTap )
			{
				fLastTapMs = nowMs;
				fLastTapX = change.x;
				fLastTapY = change.y;
				fLastTapCount = finger.tapCount;
			}
			fReleased.push_back( change.id );
		}
		fMessage.push_back( touch );
	}

	if ( ! fMessage.empty() )
	{
		const LumoraView::HostTouch* touches = fMessage.data();
		int n = (int)fMessage.size();
		switch ( phase )
		{
			case TouchEvent::kBegan: view.TouchesBegan( touches, n ); break;
			case TouchEvent::kMoved: view.TouchesMoved( touches, n ); break;
			case TouchEvent::kEnded: view.TouchesEnded( touches, n ); break;
			default: view.TouchesCancelled( touches, n ); break;
		}
	}
	// The touches that lifted are forgotten once the view had them.
	for ( long long id : fReleased ) { fFingers.erase( id ); }
	fMessage.clear();
	fReleased.clear();
	return false;
}

void
HostInput::Mouse( LumoraView& view, float x, float y, int buttons )
{
	int type = MouseEvent::kMove;
	if ( buttons & ~fMouseButtons ) { type = MouseEvent::kDown; }
	else if ( fMouseButtons & ~buttons ) { type = MouseEvent::kUp; }
	else if ( buttons ) { type = MouseEvent::kDrag; }
	fMouseButtons = buttons;
	if ( HostNativeLayer::Shared().HasModal() ) { return; }

	MouseEvent::Buttons state = { 0 != ( buttons & kPrimary ), 0 != ( buttons & kSecondary ), 0 != ( buttons & kMiddle ) };
	MouseEvent::Modifiers modifiers = { false, false, false, false };
	int clicks = ( MouseEvent::kDown == type ) ? 1 : 0;
	MouseEvent event( type, x, y + HostNativeLayer::Shared().GetDisplacement(), 0.0f, 0.0f, clicks, state, modifiers );
	view.DispatchEvent( &event );
}

void
HostInput::Scroll( LumoraView& view, float x, float y, float scrollX, float scrollY )
{
	// A native view under the pointer (a web page) scrolls itself; none below a modal panel,
	// and while one shows the game gets no wheel.
	HostNativeLayer& layer = HostNativeLayer::Shared();
	if ( layer.Scroll( x, y, scrollX, scrollY ) || layer.HasModal() ) { return; }
	MouseEvent::Buttons state = { 0 != ( fMouseButtons & kPrimary ), 0 != ( fMouseButtons & kSecondary ),
		0 != ( fMouseButtons & kMiddle ) };
	MouseEvent::Modifiers modifiers = { false, false, false, false };
	MouseEvent event( MouseEvent::kScroll, x, y + layer.GetDisplacement(), scrollX, scrollY, 0, state,
		modifiers );
	view.DispatchEvent( &event );
}

bool
HostInput::Key( LumoraView& view, int phase, int code, U64 modifierFlags, const char* characters )
{
	// The key going up of a key a native view took is that view's too, even once the view
	// is gone (Escape closing the player); that of a key the game heard go down is the
	// game's, even when a modal panel or a text target took the keyboard since.
	const size_t bit = ( code >= 0 && code <= 0xFFFF ) ? (size_t)code : 0;
	const bool down = KeyEvent::kDown == phase;
	if ( ! down && fTakenKeys.test( bit ) )
	{
		fTakenKeys.reset( bit );
		return true;
	}
	const bool gamesUp = ! down && fGameKeys.test( bit );
	if ( gamesUp ) { fGameKeys.reset( bit ); }
	// A modal panel takes every key; else the text target (a modal view's, or the first
	// responder's) takes the keyboard, with its modifiers.
	HostNativeLayer& layer = HostNativeLayer::Shared();
	bool taken = ! gamesUp && layer.Key( code, down );
	if ( ! taken && ! gamesUp )
	{
		if ( HostTextInputTarget* target = layer.GetTextTarget() )
		{
			typedef LumoraView::HostPress Press;
			if ( down )
			{
				target->KeyPress( code, characters, 0 != ( modifierFlags & (U64)Press::kShift ),
					0 != ( modifierFlags & ( (U64)Press::kControl | (U64)Press::kCommand ) ) );
			}
			taken = true;
		}
	}
	if ( taken )
	{
		if ( down ) { fTakenKeys.set( bit ); }
		return true;
	}
	if ( down ) { fGameKeys.set( bit ); }
	LumoraView::HostPress press;
	press.hasKey = true;
	press.keyCode = ( code >= 0 && code <= 0xFFFF ) ? (U16)code : 0;
	press.modifierFlags = modifierFlags;
	press.characters = characters;
	return KeyEvent::kDown == phase ? view.PressesBegan( &press, 1 ) : view.PressesEnded( &press, 1 );
}

bool
HostInput::Repeat( LumoraView& view, int code, U64 modifierFlags, const char* characters )
{
	const size_t bit = ( code >= 0 && code <= 0xFFFF ) ? (size_t)code : 0;
	HostNativeLayer& layer = HostNativeLayer::Shared();
	if ( fGameKeys.test( bit ) )
	{
		// The game's key types for the game alone, never into a text target focused since;
		// under a modal panel, for nobody.
		if ( characters && ! layer.HasModal() ) { GameText( view, characters ); }
		return false;
	}
	if ( ! fTakenKeys.test( bit ) )
	{
		if ( characters ) { Text( view, characters ); }
		return false;
	}
	// A modal panel showing since the press hears no repeat (an alert is never answered twice).
	HostTextInputTarget* target = layer.HasModal() ? nullptr : layer.GetTextTarget();
	if ( target )
	{
		typedef LumoraView::HostPress Press;
		target->KeyPress( code, characters, 0 != ( modifierFlags & (U64)Press::kShift ),
			0 != ( modifierFlags & ( (U64)Press::kControl | (U64)Press::kCommand ) ) );
	}
	return true;
}

bool
HostInput::Press( LumoraView& view, int phase, int type )
{
	LumoraView::HostPress press;
	press.hasKey = false;
	press.type = type;
	return KeyEvent::kDown == phase ? view.PressesBegan( &press, 1 ) : view.PressesEnded( &press, 1 );
}

void
HostInput::Text( LumoraView& view, const char* text )
{
	HostNativeLayer& layer = HostNativeLayer::Shared();
	if ( layer.HasModal() ) { return; }
	if ( HostTextInputTarget* target = layer.GetTextTarget() )
	{
		target->InsertText( text );
		return;
	}
	GameText( view, text );
}

void
HostInput::GameText( LumoraView& view, const char* text )
{
	CharacterEvent event( nullptr, text );
	view.DispatchEvent( &event );
}

void
HostInput::DeliverFingers( LumoraView& view, const std::vector< Record >& records, size_t& i )
{
	// A message gathers the fingers that changed at one time in one phase, each once.
	const Record& first = records[i];
	fChanges.clear();
	for ( ; i < records.size(); ++i )
	{
		const Record& r = records[i];
		if ( Record::kFinger != r.kind || r.phase != first.phase || r.ms != first.ms ) { break; }
		bool repeated = false;
		for ( const FingerChange& c : fChanges ) { repeated = repeated || c.id == r.finger; }
		if ( repeated ) { break; }
		FingerChange change;
		change.id = r.finger;
		change.x = r.x;
		change.y = r.y;
		change.hasForce = r.pressure >= 0.0f;
		change.force = change.hasForce ? r.pressure : 0.0f;
		fChanges.push_back( change );
	}
	--i; // the caller's loop steps past the last one taken
	Touches( view, first.phase, fChanges.data(), (int)fChanges.size(), first.ms );
}

void
HostInput::Deliver( LumoraView& view, const std::vector< Record >& records )
{
	for ( size_t i = 0; i < records.size(); ++i )
	{
		const Record& record = records[i];
		switch ( record.kind )
		{
			case Record::kPointer:
			{
				// The primary button is the one finger: a press begins its touch, moving while
				// pressed moves it, the release ends it.
				bool wasDown = 0 != ( fMouseButtons & kPrimary );
				bool isDown = 0 != ( record.buttons & kPrimary );
				bool moved = wasDown && isDown;
				if ( wasDown != isDown || moved )
				{
					int phase = moved ? TouchEvent::kMoved : ( isDown ? TouchEvent::kBegan : TouchEvent::kEnded );
					FingerChange change;
					change.id = kPointerFinger;
					change.x = record.x;
					change.y = record.y;
					bool taken = Touches( view, phase, &change, 1, record.ms );
					if ( TouchEvent::kBegan == phase ) { fPointerTaken = taken; }
				}
				// A press a native view took is no mouse event of the game's, up to its release.
				if ( fPointerTaken ) { fMouseButtons = record.buttons; }
				else { Mouse( view, record.x, record.y, record.buttons ); }
				if ( wasDown && ! isDown ) { fPointerTaken = false; }
				break;
			}
			case Record::kWheel:
				Scroll( view, record.x, record.y, record.scrollX, record.scrollY );
				break;
			case Record::kKey:
			{
				// The text a key going down types comes right after it.
				const char* characters = nullptr;
				if ( record.down && i + 1 < records.size() && Record::kText == records[i + 1].kind )
				{
					characters = records[++i].text;
				}
				const U64 flags = ModifierFlags( record.shift, record.alt, record.ctrl, record.command, record.capsLock );
				if ( record.repeat && record.down ) { Repeat( view, record.code, flags, characters ); }
				else { Key( view, record.down ? KeyEvent::kDown : KeyEvent::kUp, record.code, flags, characters ); }
				break;
			}
			case Record::kText:
				if ( record.text[0] ) { Text( view, record.text ); }
				break;
			case Record::kFinger:
				DeliverFingers( view, records, i );
				break;
		}
	}
}

} // namespace Rtt
