#include "platform/ios/Rtt_AppleEventSound.h"

#include "Audio/Rtt_PlatformOpenALPlayer.h"
#include "Runtime/Rtt_Runtime.h"
#include "Runtime/Rtt_Scheduler.h"

namespace Rtt
{

// Carries a play's end to the main thread; a sound deleted meanwhile is skipped.
class AppleEventSound::FinishTask : public SchedulerTask
{
	public:
		FinishTask( const std::shared_ptr< AppleEventSound* >& alive, unsigned generation )
		:	fAlive( alive ), fGeneration( generation )
		{
		}

		void operator()( Scheduler& ) override
		{
			if ( *fAlive ) { ( *fAlive )->Finished( fGeneration ); }
		}

	private:
		std::shared_ptr< AppleEventSound* > fAlive;
		unsigned fGeneration;
};

AppleEventSound::AppleEventSound( const LuaStateHandle& handle, Rtt_Allocator* allocator )
:	PlatformEventSound( handle, true ),
	fAllocator( allocator ),
	fAlive( std::make_shared< AppleEventSound* >( this ) ),
	fData( nullptr ),
	fChannel( -1 ),
	fGeneration( 0 ),
	fInCompletion( false ),
	fReleaseAfterCompletion( false )
{
}

AppleEventSound::~AppleEventSound()
{
	*fAlive = nullptr;
	SoundMixer::HaltSystem( fChannel, this );
	if ( fData && SoundMixer::IsLiveData( fData ) ) { SoundMixer::FreeData( fData ); }
}

bool
AppleEventSound::Load( const char* filePath )
{
	PlatformOpenALPlayer* player = PlatformOpenALPlayer::GetInstance();
	if ( ! filePath || ! player || ! player->EnsureInitialized() ) { return false; }
	fData = SoundMixer::LoadSample( filePath, 0x8000, true, 0, 0, 0, false );
	return nullptr != fData;
}

void
AppleEventSound::Play()
{
	if ( ! fData || ! SoundMixer::IsLiveData( fData ) ) { return; }
	SoundMixer::HaltSystem( fChannel, this );
	++fGeneration;
	fChannel = SoundMixer::PlaySystem( fData, 0, &OnFinished, this );
	fIsPlaying = fChannel >= 0;
}

void AppleEventSound::Stop() {}
void AppleEventSound::Pause() {}
void AppleEventSound::Resume() {}
void AppleEventSound::SetVolume( float ) {}
float AppleEventSound::GetVolume() const { return 1.0f; }

void
AppleEventSound::Release()
{
	if ( fInCompletion )
	{
		// Collected inside its own completion (by the listener, or by the collection after a
		// listener error): Finished lets go once the completion is over.
		fReleaseAfterCompletion = true;
	}
	else if ( fIsPlaying )
	{
		SetReleaseOnComplete( true );
	}
	else
	{
		delete this;
	}
}

void
AppleEventSound::OnFinished( int, unsigned, SoundMixer::Data*, int, void* userData )
{
	// Called under the kit's lock while the play is current: the sound is alive.
	AppleEventSound* sound = static_cast< AppleEventSound* >( userData );
	Runtime* runtime = sound->GetOpenRuntime();
	if ( runtime ) { runtime->GetScheduler().Append( new FinishTask( sound->fAlive, sound->fGeneration ) ); }
}

void
AppleEventSound::Finished( unsigned generation )
{
	if ( generation != fGeneration || ! fIsPlaying ) { return; }
	fIsPlaying = false;
	fChannel = -1;
	bool released = IsReleaseOnComplete();
	EventSoundCompletionEvent* event = HasListener() ? EventSoundCompletionEvent::Create( fAllocator, *this ) : nullptr;
	if ( event )
	{
		fInCompletion = true;
		CallListener( event->Name(), *event );
		fInCompletion = false;
		delete event; // deletes the sound when it was released before
	}
	else if ( released )
	{
		delete this;
	}
	if ( released ) { return; }

	if ( fReleaseAfterCompletion )
	{
		// Played again from its listener: goes when that play completes.
		fReleaseAfterCompletion = false;
		Release();
	}
}

} // namespace Rtt
