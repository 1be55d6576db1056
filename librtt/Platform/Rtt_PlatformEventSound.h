// A short sound played once (an event sound), with the completion event that may release it.
#ifndef _Rtt_PlatformEventSound_H__
#define _Rtt_PlatformEventSound_H__

#include "Events/Rtt_MEvent.h"
#include "Platform/Rtt_PlatformAudioPlayer.h"

struct Rtt_Allocator;

namespace Rtt
{

class PlatformEventSound : public PlatformAudioPlayer
{
	public:
		explicit PlatformEventSound( const LuaStateHandle& handle, bool keepListener = false );

	public:
		// Lets go of the sound: the platform deletes it at once when it is not playing,
		// else marks it to be deleted once it completes.
		virtual void Release() = 0;

	public:
		bool IsReleaseOnComplete() const { return fReleaseOnComplete; }
		void SetReleaseOnComplete( bool on ) { fReleaseOnComplete = on; }

	private:
		bool fReleaseOnComplete;
};

// "completion" of an event sound. Deleting the event deletes the sound when the sound was
// marked to be released on completion.
class EventSoundCompletionEvent : public MEvent
{
	public:
		// Made only with an allocator (null otherwise).
		static EventSoundCompletionEvent* Create( Rtt_Allocator* allocator, PlatformEventSound& sound );

	public:
		explicit EventSoundCompletionEvent( PlatformEventSound& sound ) : fSound( sound ) {}
		~EventSoundCompletionEvent() override;

	public:
		const char* Name() const override;

		PlatformEventSound& GetSound() const { return fSound; }

	private:
		PlatformEventSound& fSound;
};

} // namespace Rtt

#endif // _Rtt_PlatformEventSound_H__
