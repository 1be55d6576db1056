// The sound output of a lumora run. Installed before the runtime is made: the audio session
// manager, the runtime's sound player (the shared PlatformOpenALPlayer, created while the
// application loads) and the audio library. A window run plays on the default device; a
// headless run, or any run asked to write its sound to a file, mixes on the loopback device
// on the run's clock: after each frame the host asks for the frames up to the frame's end,
// so a sound started in a frame begins at that frame's time and two runs mix the same
// samples. A window's clock runs on its own (frames come late or are dropped): there the
// output follows that clock (FollowClock), mixed up to the present before anything starts
// or changes a sound. The file is a 16-bit stereo WAV at the player's frequency. Its header is
// kept complete however the process ends: by the destructor, by the run's ending (Teardown:
// os.exit, a Lua panic, a signal the run takes) and, through FinishOnSignal, from a signal
// handler.
#ifndef _Rtt_HostAudio_H__
#define _Rtt_HostAudio_H__

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Rtt
{

class HostAudio
{
	public:
		// loopback: mix on the run's clock. wavPath: the file to write, "" for none.
		HostAudio( bool loopback, const std::string& wavPath );
		~HostAudio();

		HostAudio( const HostAudio& ) = delete;
		HostAudio& operator=( const HostAudio& ) = delete;

		// Opens the output file; false with a reason when it cannot be written.
		bool Open( std::string& error );

		// Mixes (loopback) up to ms milliseconds after the start of the run and writes them.
		void AdvanceTo( double ms );

		// The run's clock in milliseconds (negative while there is none yet), read on this
		// thread whenever a call is about to start or change a sound, to mix up to it first;
		// an empty function stops it.
		void FollowClock( std::function< double() > now );

		// Completes the file; later calls do nothing.
		void Finish();

		// Puts the sound library's settings for a run made with these arguments in the
		// environment, which the library reads when its first device opens. Call it before
		// the process starts other threads (HostEnvironment).
		static void PrepareEnvironment( bool loopback, const std::string& wavPath );

		// Completes the file of the live HostAudio, if any, using only async-signal-safe
		// calls: for a signal handler that ends the process with _exit.
		static void FinishOnSignal();

	private:
		static void CatchUp( void* self );

	private:
		bool fLoopback;
		std::function< double() > fClock;
		std::thread::id fClockThread;
		std::string fPath;
		int fFile; // -1 when none
		unsigned fRate;
		uint64_t fFrames;
		std::vector< float > fMix;
		std::vector< int16_t > fPcm;
};

} // namespace Rtt

#endif // _Rtt_HostAudio_H__
