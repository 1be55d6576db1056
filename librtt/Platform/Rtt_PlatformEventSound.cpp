/*
 * Ties the end of an event sound to its completion event, whose destructor reads the sound's flag,
 * so a marked sound lasts as long as the event does.
 */
#include "Platform/Rtt_PlatformEventSound.h"

#include "Core/Rtt_Allocator.h"

namespace Rtt
{

PlatformEventSound::PlatformEventSound( const LuaStateHandle& handle, bool keepListener )
:	PlatformAudioPlayer( handle, keepListener ),
	fReleaseOnComplete( false )
{
}

EventSoundCompletionEvent*
EventSoundCompletionEvent::Create( Rtt_Allocator* allocator, PlatformEventSound& sound )
{
	return allocator ? Rtt_NEW( allocator, EventSoundCompletionEvent( sound ) ) : nullptr;
}

EventSoundCompletionEvent::~EventSoundCompletionEvent()
{
	if ( fSound.IsReleaseOnComplete() )
	{
		// Whoever deletes the event must not touch a marked sound afterwards.
		delete &fSound;
	}
}

const char*
EventSoundCompletionEvent::Name() const
{
	return "completion";
}

} // namespace Rtt
