// Turns pointer, key and text input into the engine's events, the same way whether it comes
// from an input script or from a window: the pointer's presses become touches, with taps
// recognised as a touch screen does (a press released quickly where it began delivers a
// "tap" after the touch's "ended"; taps that follow each other quickly at the same place
// count up), and mouse events with the button states; keys are named from their keyboard
// usage codes (which SDL's scancodes are).
#ifndef _Rtt_HostInput_H__
#define _Rtt_HostInput_H__

#include <map>

namespace Rtt
{

class Runtime;

class HostInput
{
	public:
		// A press counts as a tap when released within kTapMaxMs, kTapSlop pixels from where
		// it began; the next tap counts up when it begins within kMultiTapMs of the last
		// tap, kMultiTapSlop pixels from it.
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
				kKey, // code (a keyboard usage code), down, the modifiers
				kText // text (UTF-8, NUL-terminated)
			};
			int kind = kPointer;
			float x = 0.0f, y = 0.0f;
			float scrollX = 0.0f, scrollY = 0.0f;
			int buttons = 0;
			int code = 0;
			bool down = false;
			bool shift = false, alt = false, ctrl = false, command = false;
			double ms = 0.0; // when it happened
			char text[32] = { 0 };
		};

	public:
		HostInput();

	public:
		// A touch of finger id (TouchEvent phase); at nowMs, for tap timing.
		void Touch( Runtime& runtime, int phase, float x, float y, long long id, double nowMs );
		// The mouse at x, y with the buttons now down (bits above): a "down", "up", "drag" or
		// "move" event by how the buttons changed.
		void Mouse( Runtime& runtime, float x, float y, int buttons );
		void Scroll( Runtime& runtime, float x, float y, float scrollX, float scrollY );
		void Key( Runtime& runtime, int phase, const char* name, int code, bool shift, bool alt, bool ctrl, bool command );
		void Text( Runtime& runtime, const char* text );

		// Window input: the primary button is one finger (touches and taps); every pointer
		// record also makes a mouse event; keys are named by KeyName.
		void Deliver( Runtime& runtime, const Record& record );

		// The name of a keyboard usage code: "a".."z", "0".."9", "enter", "escape", arrows
		// "up", "down", "left", "right", "space", modifiers "leftShift" ... "rightCommand",
		// and so on; "" for a code without a name.
		static const char* KeyName( int code );
		// The code KeyName names name, or 0 when no code has that name.
		static int KeyCode( const char* name );

	private:
		struct Finger
		{
			float xStart = 0.0f, yStart = 0.0f;
			double startMs = 0.0;
			bool down = false;
		};

	private:
		// Map nodes never move: their addresses are the touch ids the engine sees.
		std::map< long long, Finger > fFingers;
		int fMouseButtons;
		// The last recognised tap.
		double fLastTapMs;
		float fLastTapX, fLastTapY;
		int fLastTapCount;
};

} // namespace Rtt

#endif // _Rtt_HostInput_H__
