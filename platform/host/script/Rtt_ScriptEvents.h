// Timed input for headless and test runs: a script of JSON Lines, one event per line, each
// applied at the start of the frame it names (frames count from 1), in file order within a
// frame. Coordinates are surface pixels, which the engine takes as screen points.
//
//   {"frame":5,"type":"touch","phase":"began","x":100,"y":200,"id":1}
//   {"frame":5,"type":"touch","phase":"moved","touches":[{"id":1,"x":110,"y":200},{"id":2,"x":50,"y":60}]}
//   {"frame":6,"type":"tap","x":100,"y":200,"count":1}
//   {"frame":7,"type":"mouse","x":10,"y":20,"buttons":1}
//   {"frame":8,"type":"key","phase":"down","name":"a"}
//   {"frame":8,"type":"key","phase":"down","name":"a","shift":true,"characters":"A"}
//   {"frame":8,"type":"key","phase":"up","code":300}
//   {"frame":8,"type":"press","phase":"down","press":"buttonA"}
//   {"frame":8,"type":"view","inhibit":1}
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
//   {"frame":19,"type":"network","address":"127.0.0.1","flags":["reachable","wwan"]}
//   {"frame":20,"type":"service","service":"store","event":"approve","productIdentifier":"a"}
//   {"frame":21,"type":"picker","pick":2}
//   {"frame":22,"type":"picker","cancel":true}
//
// A "picker" line answers the open photo or video picker (HostMediaPicker): "pick" takes
// that file of the picker's list (counting from 1; for the camera, the shot), "cancel":
// true cancels. A line while no picker shows, or naming a file the list lacks, is
// reported on standard error with its line number, and the script goes on.
//
// A "service" line goes to the simulated service it names (HostServices) at the start of
// its frame, whole: "event" names what happens, the other fields are the service's own. A
// line that no service takes (an unknown service, or one that refuses it) is reported on
// standard error with its line number, and the script goes on.
//
// A "network" line sets the reachability of an address from its frame on, over what the
// machine's routes say: "flags" lists what holds ("reachable", "wwan"); an empty list
// makes the address unreachable. "0.0.0.0" stands for the connection as a whole.
//
// System events: "suspend" and "resume" suspend and resume the engine view (nested: two
// suspends need two resumes); "resign" and "active" are the application losing and
// regaining the focus (the game gets "applicationSuspend" and "applicationResume"),
// "background" and "foreground" it being minimised and restored; "open" hands the
// application a URL ("applicationOpen"); "memoryWarning"; "exit" ends the run. Window
// events act on the window (or, headless, on the off-screen surface): "resize" gives it
// a new size in pixels, "close" closes it, which ends the run as closing a window does.
//
// Sensors (the machine's sensor stand-ins, which pass the samples on exactly as the system
// services do: only while the game listens for them):
//
//   {"frame":3,"type":"accelerometer","x":0,"y":0,"z":-1,"t":0.5}
//   {"frame":3,"type":"gyroscope","x":0.1,"y":0,"z":-0.2,"t":0.5}
//   {"frame":4,"type":"location","latitude":48.85,"longitude":2.35,"altitude":35,"accuracy":5,
//    "speed":1.5,"course":90,"time":1700000000}
//   {"frame":5,"type":"location","errorCode":1,"errorMessage":"denied"}
//   {"frame":6,"type":"heading","geographic":90,"magnetic":88}
//
// Accelerometer samples are in g, gyroscope samples in radians per second; "t" is the
// sensor's time stamp in seconds (the run's clock at the frame when missing). A gyroscope
// sample is the latest reading, which the game's view reads at its gyroscope interval. A
// location needs "latitude" (-90..90) and "longitude" (-180..180); "altitude" and
// "accuracy" (metres, 0 by default), "speed" and "course" (-1, unknown, by default) and
// "time" (seconds since 1970; the run's clock when missing) are optional. A location with
// "errorCode" is a failure of the location service ("errorMessage" optional): code 0 means
// the location is not known yet, code 1 that the user denied it.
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
// A "touch" line is one touch message to the engine view: one finger (x, y, id, which
// defaults to 1) or the fingers of "touches" that changed together (each with its own id,
// at most 10, no id twice), all in the line's phase. A finger may give "pressure" (0 or
// more; without it the touch has none) and "stylus" (true for a pen). Touches make taps as a
// touch screen does: a press released quickly where it began delivers a "tap" after the
// touch's "ended" (after the game's tap delay, when it set one); taps that follow each other
// quickly at the same place count up (numTaps 2, 3, ...). A "tap" line delivers one tap at
// once, without a touch.
//
// A "key" line is a hardware key going "down" or "up": its keyboard usage code comes from
// "code" (0 to 65535) or from "name" (a key name, such as "a", "enter", "leftShift"); the
// modifiers held are "shift", "alt", "ctrl", "command" and "capsLock" (true or false), and
// "characters" is the text the key types (a key going down that types printable text
// delivers it in a "character" event). A "press" line is a remote's button without a key:
// "press" is "up", "down", "left", "right", "buttonA", "menu" or "buttonX". A "text" line
// delivers text that no key carried. A "view" line sets the view's touch inhibit count
// ("inhibit", 0 or more): while it is above 0 every touch message is dropped.
//
// The platform's own user interface:
//
//   {"frame":20,"type":"alert","button":2}
//   {"frame":21,"type":"keyboard","height":216}
//
// An "alert" line presses a button of the alert showing, counted from 1 as shown (an alert
// that is not showing, or a button it lacks, is reported on standard error). A "keyboard"
// line gives the on-screen keyboard its height in pixels (0, a desktop's, by default); it
// shows while a text widget is the first responder.
//
//   {"frame":30,"type":"video","event":"dismiss"}
//
// A "video" line with the event "dismiss" closes the full-screen video player as the user
// does (a video that is not showing is reported on standard error).
#ifndef _Rtt_ScriptEvents_H__
#define _Rtt_ScriptEvents_H__

#include "Rtt_HostInput.h"
#include "platform/host/Rtt_HostMicrophone.h"
#include "platform/host/Rtt_HostSensors.h"

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Rtt
{

class LumoraView;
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
			kAccelerometer,
			kGyroscope,
			kLocation,
			kHeading,
			kPress,
			kView,
			kController,
			kNetwork,
			kOrientation,
			kMicrophone,
			kService,
			kAlert,
			kKeyboard,
			kPicker,
			kVideo
		};
		// The "type" of each verb, in the order of Type.
		static const char* const kVerbNames[];
		static const int kVerbCount;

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
			std::string name; // key name; system and window: the event; service: the service
			// service: the whole line as JSON text
			std::string text; // text; system "open": the URL
			int width = 0, height = 0; // window "resize"
			// Sensors: accelerometer and gyroscope x, y, z and their time stamp ("t"); a
			// location or, with hasError, its failure (errorCode, the message in text); a
			// heading.
			double vx = 0.0, vy = 0.0, vz = 0.0;
			bool hasTimestamp = false;
			double timestamp = 0.0;
			HostLocation location;
			bool hasLocationTime = false;
			bool hasError = false;
			int errorCode = 0;
			HostHeading heading;
			std::vector< HostInput::FingerChange > fingers; // touch: x, y and id are the first's
			int code = 0; // key: the keyboard usage code; press: the press type; orientation: the DeviceOrientation
			bool capsLock = false; // key
			bool hasCharacters = false; // key: text holds the characters
			int inhibit = 0; // view
			// network: the address in text, its flags
			bool reachable = false, wwan = false;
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
			// microphone: the sound that enters the microphone from this frame on (text: the
			// file, relative to the script file's folder), read when the script is parsed.
			std::shared_ptr< const HostMicrophone::Feed > feed;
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
				// The device turned to the orientation in e.code.
				virtual void Orientation( const Event& e ) { (void)e; }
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

		// Delivers every event of frame, in file order, to the view: input through the view's
		// touch and press handling; "system" events to host when it takes them, else through
		// the runtime's suspend and resume, a memory warning or an open event; "window"
		// events only to host; "exit" only sets WantsExit (the host ends the run and sends
		// applicationExit), and nothing is delivered after it. Frames are delivered in
		// increasing order: events of frames passed over are dropped. Answers how many
		// script lines it applied (none while the view has no runtime).
		int Deliver( LumoraView& view, int frame, Host* host = nullptr );

		// True once an "exit" event was reached: the run should stop.
		bool WantsExit() const { return fWantsExit; }
		// The last frame that has an event (0 when none).
		int LastFrame() const;

	private:
		void DeliverController( const Event& e );

	private:
		std::vector< Event > fEvents;
		std::string fBaseDir; // the folder of the script file, for the files it names
		std::unique_ptr< HostVirtualControllers > fControllers; // made by the first controller event
		HostInput fInput;
		std::set< long long > fDownFingers; // the script's fingers that began and did not lift
		std::vector< HostInput::FingerChange > fDelivered; // the fingers of one touch line that are delivered
		double fFrameIntervalMs;
		double fNowMs;
		bool fWantsExit;
		size_t fNext; // the first event not yet delivered (fEvents is sorted by frame)
};

} // namespace Rtt

#endif // _Rtt_ScriptEvents_H__
