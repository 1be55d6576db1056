// A short event sound: decoded whole at load, played on one of the sound kit's system
// channels (outside the game's 32), so the window's device and --audio-out carry it. Its
// end is reported by the kit's update thread, which hands it to the runtime's scheduler:
// the listener gets "completion" in the next frame, on the main thread.
#ifndef _Rtt_AppleEventSound_H__
#define _Rtt_AppleEventSound_H__

#include "Audio/Rtt_SoundMixer.h"
#include "Platform/Rtt_PlatformEventSound.h"

#include <memory>

struct Rtt_Allocator;

namespace Rtt
{

class AppleEventSound : public PlatformEventSound
{
	public:
		AppleEventSound( const LuaStateHandle& handle, Rtt_Allocator* allocator );
		~AppleEventSound() override;

	public:
		bool Load( const char* filePath ) override;
		// Plays from the start (a sound still playing starts over).
		void Play() override;
		// These four do nothing: an event sound plays through at full volume.
		void Stop() override;
		void Pause() override;
		void Resume() override;
		void SetVolume( float volume ) override;
		float GetVolume() const override;
		// Deletes the sound now when idle, else once its completion is delivered (also when
		// called from inside that completion).
		void Release() override;

		bool IsPlaying() const { return fIsPlaying; }

	private:
		// The kit's report (update thread): queues Finished for the main thread.
		static void OnFinished( int channel, unsigned source, SoundMixer::Data* data, int natural, void* userData );
		// Main thread: the play numbered generation ended. May delete this.
		void Finished( unsigned generation );

		class FinishTask;

	private:
		Rtt_Allocator* fAllocator;
		std::shared_ptr< AppleEventSound* > fAlive; // cleared on destruction, for pending tasks
		SoundMixer::Data* fData;
		int fChannel;
		unsigned fGeneration; // counts plays, so that the report of a replaced play is ignored
		bool fInCompletion; // its completion listener runs: a release waits until it returns
		bool fReleaseAfterCompletion;
};

} // namespace Rtt

#endif // _Rtt_AppleEventSound_H__
