/*
 * Gives derived players their starting state and queues a listener event when they report
 * completion.
 */
#include "Platform/Rtt_PlatformAudioPlayer.h"

#include "Events/Rtt_ApplicationEvents.h"

namespace Rtt
{

PlatformAudioPlayer::PlatformAudioPlayer( const LuaStateHandle& handle, bool keepListener )
:	ListenerNotifier( handle, keepListener ),
	fVolume( 1.0f ),
	fIsPlaying( false ),
	fLoop( false )
{
}

PlatformAudioPlayer::~PlatformAudioPlayer()
{
}

// fLoop is not checked here, so callers decide whether playback has really ended.
void
PlatformAudioPlayer::NotifyCompletion()
{
	ScheduleDispatch( new CompletionEvent );
}

} // namespace Rtt
