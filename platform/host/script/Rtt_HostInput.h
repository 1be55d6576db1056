// Turns pointer, finger, key and text input into what the engine view receives, the same
// way whether it comes from an input script or from a window, as a touch screen and a
// hardware keyboard would hand it over: it tracks the fingers down, gives each touch its tap
// count (counted when the touch begins: taps that follow each other quickly at the same place
// count up; 0 at the end of a touch that moved too far or lasted too long), groups the
// fingers that changed together into one touch message, and names keys from their keyboard
// usage codes (which SDL's scancodes are). The pointer's primary button is one finger; mouse
// events carry the button states.
#ifndef _Rtt_HostInput_H__
#define _Rtt_HostInput_H__

#include "Core/Rtt_Types.h"
#include "platform/ios/Rtt_LumoraView.h"

#include <bitset>
#include <cstdint>
#include <map>
#include <vector>

namespace Rtt
{

class HostInput
{
	public:
		// A press counts as a tap when released within kTapMaxMs, never kTapSlop pixels from
		// where it began; the next touch counts up when it begins within kMultiTapMs of the
		// last tap, kMultiTapSlop pixels from it.
		static constexpr double kTapMaxMs = 500.0;
		static constexpr float kTapSlop = 10.0f;
		static constexpr double kMultiTapMs = 500.0;
		static constexpr float kMultiTapSlop = 20.0f;

		// Mouse button bits.
		enum
		{
			kPrimary = 1,
			kSecondary = 2,
			kMiddle = 4
		};

		// One piece of window input, in surface pixels, as the window saw it. Fixed size: the
		// window records it without allocating.
		struct Record
		{
			enum Kind
			{
				kPointer = 0, // the pointer moved or its buttons changed: buttons are the new state
				kWheel, // scrollX, scrollY
				kKey, // code (a keyboard usage code), down, repeat, the modifiers
				kText, // text (UTF-8, NUL-terminated)
				kFinger // a touch screen's finger: finger, phase (TouchEvent phase), pressure
			};
			int kind = kPointer;
			float x = 0.0f, y = 0.0f;
			float scrollX = 0.0f, scrollY = 0.0f;
			int buttons = 0;
			int code = 0;
			bool down = false;
			bool repeat = false; // a held key's auto-repeat
			bool shift = false, alt = false, ctrl = false, command = false;
			double ms = 0.0; // when it happened
			char text[32] = { 0 };
			bool capsLock = false;
			long long finger = 0;
			int phase = 0;
			float pressure = -1.0f; // -1: not measured
		};

		// A finger of a touch message.
		struct FingerChange
		{
			long long id = 0;
			float x = 0.0f, y = 0.0f;
			bool hasForce = false;
			float force = 0.0f;
			bool stylus = false;
		};

	public:
		HostInput();

	public:
		// A touch message: the fingers that changed together, all in phase (a TouchEvent
		// phase), at nowMs (for tap counting). Answers whether a native view took it (the game
		// then did not see it).
		bool Touches( LumoraView& view, int phase, const FingerChange* fingers, int count, double nowMs );
		// The mouse at x, y with the buttons now down (bits above): a "down", "up", "drag" or
		// "move" event by how the buttons changed. While a modal native view shows, the game
		// gets no mouse events.
		void Mouse( LumoraView& view, float x, float y, int buttons );
		void Scroll( LumoraView& view, float x, float y, float scrollX, float scrollY );
		// A keyboard key going down or up (KeyEvent phase) with the view's modifier flags and,
		// going down, the text it types (null for none); answers whether the game consumed it.
		// A modal native view or a text widget takes the keys first, and the key going up of
		// a key they took goes nowhere; the key going up of a key the game heard go down is
		// the game's, whoever took the keyboard since.
		bool Key( LumoraView& view, int phase, int code, U64 modifierFlags, const char* characters );
		// A held key going down again (the keyboard's auto-repeat): it repeats for the text
		// widget or web page that took its press, never as a key event of the game's (the
		// text a key the game heard go down types reaches the game alone as characters, and
		// nobody under a modal panel). Answers whether a view took it.
		bool Repeat( LumoraView& view, int code, U64 modifierFlags, const char* characters );
		// A remote's button without a key (the view's press types).
		bool Press( LumoraView& view, int phase, int type );
		// Text that no key press carried (an input method's).
		void Text( LumoraView& view, const char* text );

		// Window input, one frame's records in order: the primary button is one finger,
		// fingers that changed at one time in one phase are one message, every pointer record
		// also makes a mouse event, and the text that follows a key going down is that key's.
		void Deliver( LumoraView& view, const std::vector< Record >& records );

		// The name of a keyboard usage code ("" for a code without one), and the code of a
		// name (0 when no key has it).
		static const char* KeyName( int code );
		static int KeyCode( const char* name );

		// The view's modifier flags for the modifiers held.
		static U64 ModifierFlags( bool shift, bool alt, bool ctrl, bool command, bool capsLock );

	private:
		struct Finger
		{
			float xStart = 0.0f, yStart = 0.0f;
			double startMs = 0.0;
			bool down = false;
			bool strayed = false; // moved too far to be a tap
			int tapCount = 0;
			uintptr_t identity = 0;
		};

		void DeliverFingers( LumoraView& view, const std::vector< Record >& records, size_t& i );
		// Text as the game's "character" event.
		void GameText( LumoraView& view, const char* text );

	private:
		// The fingers down by id. Each touch gets an identity of its own, numbered from 1 in
		// the order touches begin, the same in every message of the touch.
		std::map< long long, Finger > fFingers;
		uintptr_t fNextIdentity;
		std::vector< LumoraView::HostTouch > fMessage; // reused for every message
		std::vector< FingerChange > fChanges; // window fingers of one message, reused
		std::vector< long long > fReleased; // fingers to forget once their message went out
		int fMouseButtons;
		bool fPointerTaken; // the pointer's press went to a native view: so do its mouse events
		std::bitset< 0x10000 > fTakenKeys; // keys down whose press a native view took
		std::bitset< 0x10000 > fGameKeys; // keys down whose press the game heard
		// The last recognised tap.
		double fLastTapMs;
		float fLastTapX, fLastTapY;
		int fLastTapCount;
};

} // namespace Rtt

#endif // _Rtt_HostInput_H__
