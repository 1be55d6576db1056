// The engine's sound player: one shared instance over the mixing kit (SoundMixer), with a
// cache that decodes each sound file once while loads of it are undisposed, a one-shot
// completion listener per channel whose call reaches Lua as the "audio" event in the next
// frame, and the pause and resume of all sound around suspension and audio-session
// interruptions. Channels are the kit's 0..31; -1 means any free channel when one is chosen
// and all channels when one is acted on.
//
// Threads: the main thread makes every call but ChannelFinished, which the kit's update
// thread makes; each channel's listener reference is guarded by that channel's spin lock.
// The interruption operations may also come from the audio session's own thread: they are
// serialised by a lock of their own and the state they share is atomic.
#ifndef _Rtt_PlatformOpenALPlayer_H__
#define _Rtt_PlatformOpenALPlayer_H__

#include "Audio/Rtt_SoundMixer.h"
#include "Core/Rtt_Types.h"
#include "Runtime/Rtt_MRuntimeAudioPlayer.h"

#include <atomic>
#include <mutex>

struct lua_State;

namespace Rtt
{

class ListenerNotifier;
struct LuaStateHashMap;

class PlatformOpenALPlayer : public MRuntimeAudioPlayer
{
	public:
		typedef SoundMixer::Data SoundData;

		enum
		{
			kNumChannels = 32,
			kNoReference = -2,
			kNilReference = -1
		};

	public:
		static PlatformOpenALPlayer* GetInstance();
		static void ReleaseInstance();
		static PlatformOpenALPlayer* GetExistingInstance();
		static void SetFrequency( int hz );
		static void SetMaxSources( int count );
		// The frequency stored for the next Initialize (0: the kit's default).
		static unsigned GetFrequency();

	protected:
		PlatformOpenALPlayer();

	public:
		virtual ~PlatformOpenALPlayer();

		bool Initialize();
		// Takes ownership.
		void SetEventTarget( ListenerNotifier* target );
		void ReplaceChannelListener( lua_State* L, int channel, int ref );
		int ExchangeChannelListener( int channel, int ref );
		void StopChannelsWithListeners();

	public:
		virtual SoundData* LoadSound( const char* path );
		virtual SoundData* LoadStream( const char* path, int bufferSize, int maxQueueBuffers, int startupBuffers,
			int buffersQueuedPerUpdate );
		virtual void Dispose( SoundData* data );
		virtual int PlayChannelTimed( int channel, SoundData* data, int loops, int durationMs );
		virtual int PauseChannel( int channel );
		virtual int ResumeChannel( int channel );
		virtual int HaltChannel( int channel );
		virtual int ReserveChannels( int n );
		virtual unsigned GetSourceFromChannel( int channel );
		virtual int GetChannelFromSource( unsigned source );
		virtual int FindFreeChannel( int startChannel );
		virtual int GetTotalTime( SoundData* data );
		virtual bool RewindData( SoundData* data );
		virtual bool SeekData( SoundData* data, int ms );
		virtual int SeekChannel( int channel, int ms );
		virtual int RewindChannel( int channel );
		virtual int IsActiveChannel( int channel );
		virtual int IsActiveSource( unsigned source );
		virtual int IsPlayingChannel( int channel );
		virtual int IsPlayingSource( unsigned source );
		virtual int IsPausedChannel( int channel );
		virtual int IsPausedSource( unsigned source );
		virtual int CountAllFreeChannels();
		virtual int CountUnreservedFreeChannels();
		virtual int CountAllUsedChannels();
		virtual int CountUnreservedUsedChannels();
		virtual int CountTotalChannels();
		virtual int CountReservedChannels();
		virtual int ExpireChannel( int channel, int ms );
		virtual int FadeInChannelTimed( int channel, SoundData* data, int loops, int fadeMs, int durationMs );
		virtual int FadeOutChannel( int channel, int ms );
		virtual int FadeChannel( int channel, int ms, float volume );
		virtual bool SetVolumeChannel( int channel, float volume );
		virtual float GetVolumeChannel( int channel );
		virtual bool SetMaxVolumeChannel( int channel, float volume );
		virtual float GetMaxVolumeChannel( int channel );
		virtual bool SetMinVolumeChannel( int channel, float volume );
		virtual float GetMinVolumeChannel( int channel );
		virtual bool SetMasterVolume( float volume );
		virtual float GetMasterVolume();
		virtual void Suspend();
		virtual void Resume();
		virtual bool IsSuspended() const;
		virtual void BeginInterruption() override;
		virtual void EndInterruption() override;
		virtual bool IsInInterruption() const;
		virtual void ChannelFinished( int channel, unsigned source, SoundData* data, bool finishedNaturally );
		virtual void SetDeactivateOnResumeFailure( bool value );
		virtual bool GetDeactivateOnResumeFailure() const;

		// Plays (with a fade-in when fadeMs >= 1) and makes ref the channel's completion
		// listener in one step under the kit's lock, so that the stop of this play reaches
		// this listener; a failed play releases ref. Answers the channel or -1.
		int PlayWithListener( lua_State* L, int channel, SoundData* data, int loops, int fadeMs, int durationMs, int ref );

		// Whether data is a sound handle this player answered and has not freed.
		bool IsValidSound( const void* data ) const;

	public:
		// The runtime's view (MRuntimeAudioPlayer).
		void RuntimeWillSuspend() override { Suspend(); }
		void RuntimeWillResume() override { Resume(); }
		bool IsRuntimeSuspended() const override { return IsSuspended(); }
		bool IsInterrupted() const override { return IsInInterruption(); }
		void Shutdown() override;

		// Starts the sound kit unless it runs; false when it cannot start. Every use of the
		// kit (the audio and al libraries) goes through it.
		bool EnsureInitialized();

	private:
		static void OnChannelFinished( int channel, unsigned source, SoundData* data, int finishedNaturally, void* userData );
		void ShutdownKit();
		void LockChannel( int channel );
		void UnlockChannel( int channel );
		void Remember( const char* path, SoundData* data );

	private:
		int fListenerRefs[kNumChannels];
		std::atomic< bool > fInitialized;
		std::atomic< bool > fSuspended;
		LuaStateHashMap* fSoundByPath;
		LuaStateHashMap* fPathBySound;
		LuaStateHashMap* fUseCount;
		std::atomic< int > fWasPlaying[kNumChannels];
		std::atomic< U8 > fDeactivateOnResumeFailure;
		ListenerNotifier* fEventTarget;
		std::atomic< U8 > fChannelLocks[kNumChannels];
		std::mutex fInterruptionLock;
};

} // namespace Rtt

#endif // _Rtt_PlatformOpenALPlayer_H__
