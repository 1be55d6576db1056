// The sound relay: a small process of lumora's that plays a window run's sound to the desktop's
// sound server (or the ALSA device where there is none) and records from it while the game
// records. It is lumora started again (HostSelfSpawn) outside the game's root and confinement,
// with the environment lumora was started with, and it is an ordinary client of the user's
// through SDL's audio: every way the server's client finds its server works (PULSE_SERVER, the
// client's settings files, PULSE_COOKIE, the X display's properties), and a server that goes
// away is looked for again every half second. The game's process never opens a sound device
// and holds nothing of the server (no socket, no connection, no cookie): the server's protocol
// loads modules, writes files and records other applications.
//
// The game and the relay speak over two socket pairs of sequenced packets, made before the
// game's process:
// - playback: the game says once at which rate its mixer runs (kOpen); the relay opens its
//   output there (16-bit stereo, buffers of about 10 ms), and its audio callback asks the game
//   for the frames of the buffers ahead (kRequest: a sequence number and a count), so that the
//   game renders a buffer before it is due (kFrames: the same number and count, then the
//   frames); the callback waits a bounded time only when the game is behind, and frames that
//   come late, short or under another number are not played (silence instead).
// - capture: the game asks for recording at a rate (kStart) and stops it (kStop); the relay
//   answers whether its input opened (kRecording, kNoInput) and sends what it records as
//   packets of 16-bit mono samples (kSamples).
// The relay treats what the game sends as hostile input: packets of fixed sizes, every field
// checked against its bounds, nothing in them that names a path, a program or a server. It
// ends when either channel closes (the run ended, or the game's process is gone), and lumora
// waits for it at the run's end.
#ifndef _Rtt_HostSoundRelay_H__
#define _Rtt_HostSoundRelay_H__

#include <cstdint>

namespace Rtt
{

class HostSoundRelay
{
	public:
		// A packet's head; kFrames is followed by value frames of 16-bit stereo samples.
		struct Message
		{
			uint32_t kind;
			uint32_t sequence;
			uint32_t value; // a rate (kOpen, kStart) or a count of frames (kRequest, kFrames)
		};

		enum Kind : uint32_t
		{
			kOpen = 1, // game to relay: play at the rate value
			kRequest, // relay to game: the next value frames, numbered sequence
			kFrames, // game to relay: the frames asked for under sequence
			kStart, // game to relay: record at the rate value
			kStop, // game to relay: stop recording
			kNoOutput, // relay to game: no output could be opened (it is tried again)
			kRecording, // relay to game: the input is open, for the last kStart
			kNoInput, // relay to game: no input could be opened for the last kStart
			kSamples // relay to game: value 16-bit mono samples follow
		};

		// The most frames a request asks for, and the most samples a recorded packet holds.
		enum { kMaxFrames = 4096, kMaxCaptureSamples = 4096 };
		// The rates the relay opens a device at.
		enum { kMinRate = 4000, kMaxRate = 384000 };

	public:
		// In main, before the run changes the environment: keeps a copy of it for the relay.
		static void KeepStartingEnvironment();

		// In lumora's process, for a window run, while it runs one thread and before it makes
		// the game's process: the channels. Answers whether they were made.
		static bool Prepare();

		// In lumora's process, outside the game's namespace: starts the relay on the prepared
		// channels (nothing when there are none) and gives up the relay's ends.
		static void Start();

		// First thing in main: where this program is the relay that Start started, relays and
		// ends; anything else returns at once.
		static void RunIfAsked();

		// In lumora's process once the game's process was made apart from it: gives up the
		// game's ends.
		static void CloseGameEnds();

		// In the game's process made apart from lumora's: gives up the relay's ends (if it
		// holds them still) and the copy of lumora's environment.
		static void KeepInGame();

		// In the game's process: its ends of the channels (-1: none).
		static int PlaybackChannel();
		static int CaptureChannel();

		// In the game's process: closes its ends of the channels (the relay then ends).
		static void CloseInGame();

		// In lumora's process at the run's end: waits (a bounded time) until the relay ended,
		// then ends it.
		static void Finish();
};

} // namespace Rtt

#endif // _Rtt_HostSoundRelay_H__
