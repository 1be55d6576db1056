#include "Rtt_HostInput.h"

#include "Events/Rtt_InputEvents.h"
#include "Events/Rtt_PointerEvent.h"
#include "Runtime/Rtt_Runtime.h"

#include <cmath>
#include <cstring>

namespace Rtt
{

namespace
{

float
Distance( float x0, float y0, float x1, float y1 )
{
	return std::hypot( x1 - x0, y1 - y0 );
}

// Names of keyboard usage codes 0 to 231, by ranges; codes between ranges have no name.
struct KeyRange
{
	int first;
	const char* const* names;
	int count;
};

const char* const kLetters[] = { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q",
	"r", "s", "t", "u", "v", "w", "x", "y", "z" };
const char* const kDigits[] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "0" };
const char* const kEditing[] = { "enter", "escape", "deleteBack", "tab", "space", "-", "=", "[", "]", "\\" };
const char* const kPunctuation[] = { ";", "'", "`", ",", ".", "/", "capsLock" };
const char* const kFunction[] = { "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12" };
const char* const kNavigation[] = { "insert", "home", "pageUp", "deleteForward", "end", "pageDown", "right", "left",
	"down", "up" };
const char* const kPad[] = { "numLock", "numPad/", "numPad*", "numPad-", "numPad+", "numPadEnter", "numPad1", "numPad2",
	"numPad3", "numPad4", "numPad5", "numPad6", "numPad7", "numPad8", "numPad9", "numPad0", "numPad." };
const char* const kPadEquals[] = { "numPad=" };
const char* const kFunctionHigh[] = { "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20" };
const char* const kMenu[] = { "menu" };
const char* const kVolume[] = { "volumeMute", "volumeUp", "volumeDown" };
const char* const kPadComma[] = { "numPad," };
const char* const kBack[] = { "back" };
const char* const kModifiers[] = { "leftControl", "leftShift", "leftAlt", "leftCommand", "rightControl", "rightShift",
	"rightAlt", "rightCommand" };
const char* const kFn[] = { "function" };

#define Rtt_KEY_RANGE( first, names ) { first, names, (int)( sizeof( names ) / sizeof( names[0] ) ) }
const KeyRange kKeyRanges[] =
{
	Rtt_KEY_RANGE( 4, kLetters ),
	Rtt_KEY_RANGE( 30, kDigits ),
	Rtt_KEY_RANGE( 40, kEditing ),
	Rtt_KEY_RANGE( 51, kPunctuation ),
	Rtt_KEY_RANGE( 58, kFunction ),
	Rtt_KEY_RANGE( 73, kNavigation ),
	Rtt_KEY_RANGE( 83, kPad ),
	Rtt_KEY_RANGE( 103, kPadEquals ),
	Rtt_KEY_RANGE( 104, kFunctionHigh ),
	Rtt_KEY_RANGE( 118, kMenu ),
	Rtt_KEY_RANGE( 127, kVolume ),
	Rtt_KEY_RANGE( 133, kPadComma ),
	Rtt_KEY_RANGE( 158, kBack ),
	Rtt_KEY_RANGE( 224, kModifiers ),
	Rtt_KEY_RANGE( 669, kFn ),
};
#undef Rtt_KEY_RANGE

} // namespace

HostInput::HostInput()
:	fFingers(),
	fMouseButtons( 0 ),
	fLastTapMs( -1.0e9 ),
	fLastTapX( 0.0f ),
	fLastTapY( 0.0f ),
	fLastTapCount( 0 )
{
}

const char*
HostInput::KeyName( int code )
{
	for ( const KeyRange& range : kKeyRanges )
	{
		if ( code >= range.first && code < range.first + range.count ) { return range.names[code - range.first]; }
	}
	return "";
}

int
HostInput::KeyCode( const char* name )
{
	if ( ! name || ! *name ) { return 0; }
	for ( const KeyRange& range : kKeyRanges )
	{
		for ( int i = 0; i < range.count; ++i )
		{
			if ( 0 == strcmp( name, range.names[i] ) ) { return range.first + i; }
		}
	}
	return 0;
}

void
HostInput::Touch( Runtime& runtime, int phase, float x, float y, long long id, double nowMs )
{
	Finger& finger = fFingers[id];
	if ( TouchEvent::kBegan == phase || ! finger.down )
	{
		finger.xStart = x;
		finger.yStart = y;
		finger.startMs = nowMs;
		finger.down = true;
	}
	TouchEvent touch( phase, x, y, finger.xStart, finger.yStart );
	touch.SetId( &finger );
	runtime.DispatchEvent( touch );

	if ( TouchEvent::kEnded == phase || TouchEvent::kCancelled == phase )
	{
		finger.down = false;
		bool isTap = TouchEvent::kEnded == phase
			&& nowMs - finger.startMs <= kTapMaxMs
			&& Distance( finger.xStart, finger.yStart, x, y ) <= kTapSlop;
		if ( isTap )
		{
			bool follows = finger.startMs - fLastTapMs <= kMultiTapMs
				&& Distance( fLastTapX, fLastTapY, x, y ) <= kMultiTapSlop;
			fLastTapCount = follows ? fLastTapCount + 1 : 1;
			fLastTapMs = nowMs;
			fLastTapX = x;
			fLastTapY = y;
			runtime.DispatchEvent( TapEvent( x, y, fLastTapCount ) );
		}
	}
}

void
HostInput::Mouse( Runtime& runtime, float x, float y, int buttons )
{
	int type = MouseEvent::kMove;
	if ( buttons & ~fMouseButtons ) { type = MouseEvent::kDown; }
	else if ( fMouseButtons & ~buttons ) { type = MouseEvent::kUp; }
	else if ( buttons ) { type = MouseEvent::kDrag; }
	fMouseButtons = buttons;

	MouseEvent::Buttons state = { 0 != ( buttons & kPrimary ), 0 != ( buttons & kSecondary ), 0 != ( buttons & kMiddle ) };
	MouseEvent::Modifiers modifiers = { false, false, false, false };
	int clicks = ( MouseEvent::kDown == type ) ? 1 : 0;
	runtime.DispatchEvent( MouseEvent( type, x, y, 0.0f, 0.0f, clicks, state, modifiers ) );
}

void
HostInput::Scroll( Runtime& runtime, float x, float y, float scrollX, float scrollY )
{
	MouseEvent::Buttons state = { 0 != ( fMouseButtons & kPrimary ), 0 != ( fMouseButtons & kSecondary ),
		0 != ( fMouseButtons & kMiddle ) };
	MouseEvent::Modifiers modifiers = { false, false, false, false };
	runtime.DispatchEvent( MouseEvent( MouseEvent::kScroll, x, y, scrollX, scrollY, 0, state, modifiers ) );
}

void
HostInput::Key( Runtime& runtime, int phase, const char* name, int code, bool shift, bool alt, bool ctrl, bool command )
{
	runtime.DispatchEvent( KeyEvent( nullptr, phase, name, code, shift, alt, ctrl, command ) );
}

void
HostInput::Text( Runtime& runtime, const char* text )
{
	runtime.DispatchEvent( CharacterEvent( nullptr, text ) );
}

void
HostInput::Deliver( Runtime& runtime, const Record& record )
{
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
				Touch( runtime, phase, record.x, record.y, 0, record.ms );
			}
			Mouse( runtime, record.x, record.y, record.buttons );
			break;
		}
		case Record::kWheel:
			Scroll( runtime, record.x, record.y, record.scrollX, record.scrollY );
			break;
		case Record::kKey:
			Key( runtime, record.down ? KeyEvent::kDown : KeyEvent::kUp, KeyName( record.code ), record.code,
				record.shift, record.alt, record.ctrl, record.command );
			break;
		case Record::kText:
			if ( record.text[0] ) { Text( runtime, record.text ); }
			break;
	}
}

} // namespace Rtt
