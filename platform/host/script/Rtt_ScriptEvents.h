// Timed input for headless and test runs: a script of JSON Lines, one event per line, each
// applied at the start of the frame it names (frames count from 1), in file order within a
// frame. Coordinates are surface pixels, which the engine takes as screen points.
//
//   {"frame":5,"type":"touch","phase":"began","x":100,"y":200,"id":1}
//   {"frame":6,"type":"tap","x":100,"y":200,"count":1}
//   {"frame":7,"type":"mouse","x":10,"y":20,"buttons":1}
//   {"frame":8,"type":"key","phase":"down","name":"a"}
//   {"frame":8,"type":"text","text":"hé"}
//   {"frame":9,"type":"system","event":"suspend"}
//   {"frame":10,"type":"system","event":"open","url":"mygame://level/3"}
//   {"frame":11,"type":"window","event":"resize","width":640,"height":480}
//   {"frame":12,"type":"window","event":"close"}
//   {"frame":13,"type":"controller","event":"connect","id":1,"name":"Pad"}
//   {"frame":14,"type":"controller","event":"button","id":1,"name":"a","pressed":true}
//   {"frame":15,"type":"controller","event":"axis","id":1,"name":"leftY","value":-0.5}
//   {"frame":16,"type":"controller","event":"pause","id":1}
//   {"frame":17,"type":"controller","event":"motion","id":1,"gravity":[0,0,-1],"user":[0,2,0]}
//   {"frame":18,"type":"controller","event":"disconnect","id":1}
//
// System events: "suspend" and "resume" suspend and resume the engine view (nested: two
// suspends need two resumes); "resign" and "active" are the application losing and
// regaining the focus (the game gets "applicationSuspend" and "applicationResume"),
// "background" and "foreground" it being minimised and restored; "open" hands the
// application a URL ("applicationOpen"); "memoryWarning"; "exit" ends the run. Window
// events act on the window (or, headless, on the off-screen surface): "resize" gives it
// a new size in pixels, "close" closes it, which ends the run as closing a window does.
//
// Controller events drive virtual game controllers through SDL, so they reach the game
// as a real controller's input does; the script numbers its controllers with "id".
// "connect" attaches one named "name" (optional; without a name the controller names no
// vendor) with "profile" "extended" (the default: two sticks and two triggers) or
// "gamepad" (buttons only), and "motion": true when it reports motion; connecting again
// an id that was disconnected attaches a new controller, as plugging the same one in
// again does. "button" presses ("pressed": true) or releases a button: "a", "b", "x",
// "y", "leftShoulder", "rightShoulder", "dpadUp", "dpadDown", "dpadLeft", "dpadRight",
// "start", "guide", "back", "leftStick", "rightStick". "axis" moves "leftX", "leftY",
// "rightX", "rightY" to a "value" -1..1 as SDL reports sticks (right and down positive),
// or "leftTrigger", "rightTrigger" to 0..1. "pause" presses and releases the pause
// (start) button. "motion" hands the controller "gravity" and "user" acceleration
// vectors in g (SDL's virtual controllers have no sensors). A controller event that
// cannot be done (an unknown id, an axis of a buttons-only controller) is reported on
// standard error with its line number, and the script goes on.
//
// Blank lines are skipped. A line that does not parse, names an unknown verb or lacks a
// field its verb needs is an error reported with its line number.
//
// Touches also make taps as a touch screen does: a press released quickly where it began
// delivers a "tap" after the touch's "ended"; taps that follow each other quickly at the
// same place count up (numTaps 2, 3, ...).
#ifndef _Rtt_ScriptEvents_H__
#define _Rtt_ScriptEvents_H__

#include "Rtt_HostInput.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Rtt
{

class HostVirtualControllers;
class Runtime;

class ScriptEvents
{
	public:
		enum Type
		{
			kTouch = 0,
			kTap,
			kMouse,
			kKey,
			kText,
			kSystem,
			kWindow,
			kController
		};

		struct Event
		{
			int frame = 0;
			int line = 0;
			Type type = kTouch;
			int phase = 0; // touch: TouchEvent phase; key: KeyEvent phase
			float x = 0.0f;
			float y = 0.0f;
			long long id = 0; // touch: the finger
			int count = 1; // tap
			int buttons = 0; // mouse: 1 primary, 2 secondary, 4 middle
			bool shift = false, alt = false, ctrl = false, command = false; // key
			std::string name; // key name; system and window: the event
			std::string text; // text; system "open": the URL
			int width = 0, height = 0; // window "resize"
			// controller: name is the event, text the controller's or element's name
			struct Controller
			{
				int id = 0;
				bool extended = true; // "connect"
				bool motion = false; // "connect"
				bool pressed = false; // "button"
				float value = 0.0f; // "axis"
				double gravity[3] = { 0.0, 0.0, 0.0 }; // "motion"
				double user[3] = { 0.0, 0.0, 0.0 };
			} controller;
		};

		// Tap recognition, shared with window input.
		static constexpr double kTapMaxMs = HostInput::kTapMaxMs;
		static constexpr float kTapSlop = HostInput::kTapSlop;
		static constexpr double kMultiTapMs = HostInput::kMultiTapMs;
		static constexpr float kMultiTapSlop = HostInput::kMultiTapSlop;

		// What runs the application: it takes the system events it handles (answering true)
		// and the window events.
		class Host
		{
			public:
				virtual ~Host() {}
				virtual bool System( const Event& e ) = 0;
				virtual void Window( const Event& e ) = 0;
		};

	public:
		// frameIntervalMs: the time between frames (1000 / fps), used to time taps.
		explicit ScriptEvents( double frameIntervalMs = 1000.0 / 30.0 );
		~ScriptEvents();

	public:
		// Parses the whole text, replacing any events read before. On failure answers
		// false, keeps no events and sets error to "line N: reason".
		bool Parse( const std::string& text, std::string& error );
		// Parse of a file's contents; a file that cannot be read is an error too.
		bool Load( const char* path, std::string& error );

		const std::vector< Event >& GetEvents() const { return fEvents; }
		void SetFrameInterval( double ms ) { fFrameIntervalMs = ms; }

		// Delivers every event of frame, in file order, to runtime: input through
		// Runtime::DispatchEvent; "system" events to host when it takes them, else through
		// the runtime's suspend and resume, a memory warning or an open event; "window"
		// events only to host; "exit" only sets WantsExit (the host ends the run and sends
		// applicationExit), and nothing is delivered after it. Frames are delivered in
		// increasing order: events of frames passed over are dropped. Answers how many
		// script lines it applied.
		int Deliver( Runtime& runtime, int frame, Host* host = nullptr );

		// True once an "exit" event was reached: the run should stop.
		bool WantsExit() const { return fWantsExit; }
		// The last frame that has an event (0 when none).
		int LastFrame() const;

	private:
		void DeliverController( const Event& e );

	private:
		std::vector< Event > fEvents;
		std::unique_ptr< HostVirtualControllers > fControllers; // made by the first controller event
		HostInput fInput;
		double fFrameIntervalMs;
		double fNowMs;
		bool fWantsExit;
		size_t fNext; // the first event not yet delivered (fEvents is sorted by frame)
};

} // namespace Rtt

#endif // _Rtt_ScriptEvents_H__
