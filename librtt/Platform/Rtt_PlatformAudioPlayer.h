// The base of the platform's sound players: a listener holder told when playback ends.
#ifndef _Rtt_PlatformAudioPlayer_H__
#define _Rtt_PlatformAudioPlayer_H__

#include "Platform/Rtt_ListenerNotifier.h"

namespace Rtt
{

class PlatformAudioPlayer : public ListenerNotifier
{
	public:
		explicit PlatformAudioPlayer( const LuaStateHandle& handle, bool keepListener = false );
		~PlatformAudioPlayer() override;

	public:
		virtual bool Load( const char* filePath ) = 0;
		virtual void Play() = 0;
		virtual void Stop() = 0;
		virtual void Pause() = 0;
		virtual void Resume() = 0;
		virtual void SetVolume( float volume ) = 0;
		virtual float GetVolume() const = 0;

		// Any thread: queues a "completion" event for the listener (nothing when the Lua
		// state is gone or there is no listener).
		virtual void NotifyCompletion();

	public:
		// Whether playback starts over at the end instead of completing.
		bool IsLooping() const { return fLoop; }
		void SetLooping( bool loop ) { fLoop = loop; }

	protected:
		float fVolume;
		bool fIsPlaying;
		bool fLoop;
};

} // namespace Rtt

#endif // _Rtt_PlatformAudioPlayer_H__
