// The sound output of a lumora run. Installed before the runtime is made: the audio session
// manager, the runtime's sound player (the shared PlatformOpenALPlayer, created while the
// application loads) and the audio library. The game's process never opens a sound device:
// its mixer always renders on the loopback device. A window run's frames are rendered as the
// sound relay's output asks for them (HostSoundFeed, started once the game is confined:
// Play), and the relay plays them on the desktop. A headless run, or any run asked to write
// its sound to a file, mixes on the run's clock instead: after each frame the host asks for
// the frames up to the frame's end, so a sound started in a frame begins at that frame's time
// and two runs mix the same samples. A window's clock runs on its own (frames come late or
// are dropped): there the file follows that clock (FollowClock), mixed up to the present
// before anything starts or changes a sound. The file is a 16-bit stereo WAV at the player's
// frequency. Its header is kept
// complete however the process ends: by the destructor, by the run's ending (Teardown:
// os.exit, a Lua panic, a signal the run takes) and, through FinishOnSignal, from a signal
// handler.
#ifndef _Rtt_HostAudio_H__
#define _Rtt_HostAudio_H__

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Rtt
{

class HostSoundFeed;

class HostAudio
{
	public:
		// headless: mix on the run's clock (AdvanceTo), else for the sound relay (Play).
		// wavPath: the file to write instead, "" for none.
		HostAudio( bool headless, const std::string& wavPath );
		~HostAudio();

		HostAudio( const HostAudio& ) = delete;
		HostAudio& operator=( const HostAudio& ) = delete;

		// Opens the output file; false with a reason when it cannot be written.
		bool Open( std::string& error );

		// A run on its clock (headless, or writing a file): mixes up to ms milliseconds
		// after the start of the run and writes them. Nothing in a window run that plays.
		void AdvanceTo( double ms );

		// The run's clock in milliseconds (negative while there is none yet), read on this
		// thread whenever a call is about to start or change a sound, to mix up to it first;
		// an empty function stops it.
		void FollowClock( std::function< double() > now );

		// A window run that writes no file, once the game is confined: starts rendering for
		// the sound relay (or on the clock where there is none). Its thread stops with the
		// run's ending, before the mixer's.
		void Play();

		// Completes the file; later calls do nothing.
		void Finish();

		// Puts the sound library's settings in the environment, which the library reads when
		// its first device opens: the back-end that plays nothing (the game's process opens no
		// device). Call it before the process starts other threads (HostEnvironment).
		static void PrepareEnvironment();

		// Completes the file of the live HostAudio, if any, using only async-signal-safe
		// calls: for a signal handler that ends the process with _exit.
		static void FinishOnSignal();

	private:
		static void CatchUp( void* self );
		// Mixes frames (at most fMix's) into pcm, 16-bit stereo, and writes them to the file.
		void Mix( size_t frames, int16_t* pcm );
		// The feed's rendering: silence until the mixer runs.
		void RenderForFeed( int16_t* pcm, size_t frames );

	private:
		bool fPlays; // a window run writing no file: mixed for the relay
		std::function< double() > fClock;
		std::thread::id fClockThread;
		std::unique_ptr< HostSoundFeed > fFeed;
		unsigned fFeedStop; // the run's ending step that stops the feed (0: none)
		std::string fPath;
		int fFile; // -1 when none
		unsigned fRate;
		uint64_t fFrames;
		std::vector< float > fMix;
		std::vector< int16_t > fPcm;
};

} // namespace Rtt

#endif // _Rtt_HostAudio_H__
