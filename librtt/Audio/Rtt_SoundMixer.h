// The mixing kit: up to 32 channels over OpenAL, each bound to one source, playing fully
// decoded sounds or streams with loops, play-time limits, expiry, fades, per-channel volume
// bounds, reserved channels and interruptions. One kit per process; every operation takes
// the kit's lock. Channel -1 means any free channel where one is chosen and all channels
// where one is acted on.
//
// The kit has its own update thread: it refills stream queues, tops up loops, runs fades
// and expiry and reports every stopped channel (ran out, halted, faded out or expired) to
// the finished callback, under the kit's lock (the callback must not wait for a thread that
// may be waiting for the kit). A channel's reports are made before the channel plays again:
// a play on a channel whose stop is not yet reported reports it first, on the caller's
// thread, so that each report reaches the listener of the play it ends. Output goes either to the default device
// (the thread wakes every few milliseconds on the wall clock) or to a loopback device that
// the host renders with Render: the thread then mixes exactly the frames asked for, in
// mixing periods of 10 ms, and its clock is the count of frames mixed, so runs repeat.
#ifndef _Rtt_SoundMixer_H__
#define _Rtt_SoundMixer_H__

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Rtt
{

class SoundDecoder;

class SoundMixer
{
	public:
		enum OutputMode
		{
			kDeviceOutput = 0, // the default output device; the loopback when none opens
			kLoopbackOutput // frames mixed only when the host asks (Render)
		};

		// A loaded sound. The first byte is the decoded-whole flag.
		struct Data;

		typedef void ( *FinishedCallback )( int channel, unsigned source, Data* data, int finishedNaturally, void* userData );

		enum { kMaxChannels = 32 };
		// Channels for the platform's own sounds (event sounds, the long-sound player), after
		// the game's: no game channel function reaches them, and they report to the
		// callback given with each play.
		enum { kSystemChannels = 8, kAnySystemChannel = -2 };

	public:
		// Before Initialize.
		static void SetOutputMode( OutputMode mode );
		// The mode in use once initialised.
		static OutputMode GetOutputMode();

		// The rate Initialize uses for a requested frequency (0 or out of range: 44100).
		static unsigned ChooseFrequency( unsigned frequency );
		// frequency 0: 44100. sources is clamped to 1..32. Nonzero on success.
		static int Initialize( unsigned frequency, int sources, int refresh );
		// Loads the sound library and opens the requested output ahead of Initialize, on any
		// thread (loading and opening take tens of milliseconds); the next Initialize at that
		// frequency and output adopts it, and one that comes meanwhile waits for it. Only the
		// first call before an Initialize acts. Call CloseAtExit on the main thread before the
		// thread that calls this starts.
		static void PrepareOutput( unsigned frequency );
		// Makes the run's ending (Teardown) close the kit's output (and wait for one being
		// opened ahead). Initialize calls it; a thread that opens the output ahead needs it
		// called first on the thread that may end the process, so that the ending never races
		// the registration.
		static void CloseAtExit();
		static void Quit();
		static bool IsInitialized();
		static unsigned GetFrequency();
		// Frames in one mixing period of the loopback output.
		static unsigned GetMixingPeriod();
		static void SetPlaybackFinishedCallback( FinishedCallback callback, void* userData );

		// Loopback output: mixes frames stereo float frames into out on the update thread and
		// waits for it. False when the kit is not initialised on the loopback.
		static bool Render( float* out, size_t frames );

		// Loopback output on a clock that runs on its own (a window's): the host's hook that
		// renders up to the present, so that what a call starts or changes takes effect at the
		// time it was made rather than where the last render ended. Every operation that
		// starts, stops or changes a sound calls it first (CatchUp); null removes it.
		typedef void ( *CatchUpHook )( void* userData );
		static void SetCatchUpHook( CatchUpHook hook, void* userData );
		// Calls the hook, except on a thread that holds the kit's lock (rendering needs the
		// update thread to take it).
		static void CatchUp();

		// Sounds. Errors go to error (when given) and the answer is null.
		static Data* LoadSample( const char* path, unsigned bufferSize, bool decodeWhole, unsigned maxQueueBuffers,
			unsigned startupBuffers, unsigned buffersQueuedPerUpdate, bool accessData, const char** error = nullptr );
		// A stream over a decoder the caller made (the sound of a video, say); the kit owns
		// the decoder and reads it on its update thread.
		static Data* LoadStream( std::unique_ptr< SoundDecoder > decoder, unsigned bufferSize, unsigned maxQueueBuffers,
			unsigned startupBuffers, unsigned buffersQueuedPerUpdate, const char** error = nullptr );
		static bool IsPredecoded( const Data* data );
		// Whether data is a live sound of this kit (not freed).
		static bool IsLiveData( const Data* data );
		// Data a channel plays is kept, with a message on standard error.
		static void FreeData( Data* data );
		static int TotalTime( Data* data );
		static bool RewindData( Data* data );
		static bool SeekData( Data* data, int ms );

		// Plays: the channel used, or -1. loops -1: forever. ticks -1: no time limit.
		static int PlayChannelTimed( int channel, Data* data, int loops, int ticks );
		static int FadeInChannelTimed( int channel, Data* data, int loops, int fadeTicks, int ticks );

		// The platform's sounds. PlaySystem answers the system channel used or -1; callback
		// (with userData) gets the play's stop like the finished callback. The other calls
		// act only while the channel still plays userData's sound: HaltSystem stops it
		// without any report (pending reports of userData are dropped too), so that userData
		// may go away once it returns.
		static int PlaySystem( Data* data, int loops, FinishedCallback callback, void* userData );
		static bool HaltSystem( int channel, void* userData );
		static bool PauseSystem( int channel, void* userData, bool pause );
		static bool SetVolumeSystem( int channel, void* userData, float volume );

		// Counts of channels acted on, -1 on error.
		static int PauseChannel( int channel );
		static int ResumeChannel( int channel );
		static int HaltChannel( int channel );
		static int RewindChannel( int channel );
		static int SeekChannel( int channel, int ms );
		static int ExpireChannel( int channel, int ms ); // ms < 0 removes the limit
		static int FadeOutChannel( int channel, int ms );
		static int FadeChannel( int channel, int ms, float volume );

		static int ReserveChannels( int n ); // -1 asks
		static int AllocateChannels( int n ); // -1 asks the total
		static unsigned GetSource( int channel );
		static int GetChannel( unsigned source );
		static int FindFreeChannel( int startChannel );

		// 1, 0, or -1 on error.
		static int IsActiveChannel( int channel );
		static int IsPlayingChannel( int channel );
		static int IsPausedChannel( int channel );
		static int IsActiveSource( unsigned source );
		static int IsPlayingSource( unsigned source );
		static int IsPausedSource( unsigned source );

		static int CountAllFreeChannels();
		static int CountUnreservedFreeChannels();
		static int CountAllUsedChannels();
		static int CountUnreservedUsedChannels();

		static bool SetVolumeChannel( int channel, float volume );
		static float GetVolumeChannel( int channel );
		static bool SetMaxVolumeChannel( int channel, float volume );
		static float GetMaxVolumeChannel( int channel );
		static bool SetMinVolumeChannel( int channel, float volume );
		static float GetMinVolumeChannel( int channel );
		static bool SetMasterVolume( float volume );
		static float GetMasterVolume();

		// Holds the kit's lock (recursive) over several operations, so that the update thread
		// reports no stop in between.
		class ScopedLock
		{
			public:
				ScopedLock();
				~ScopedLock();
				ScopedLock( const ScopedLock& ) = delete;
				ScopedLock& operator=( const ScopedLock& ) = delete;
		};

		// The device stops mixing (the loopback renders silence) until the end.
		static bool BeginInterruption();
		static bool EndInterruption();
		static bool IsInInterruption();

	private:
		static Data* LoadDecoder( std::unique_ptr< SoundDecoder > decoder, unsigned bufferSize, bool decodeWhole,
			unsigned maxQueueBuffers, unsigned startupBuffers, unsigned buffersQueuedPerUpdate, const char** errorOut,
			std::string& error );
};

} // namespace Rtt

#endif // _Rtt_SoundMixer_H__
