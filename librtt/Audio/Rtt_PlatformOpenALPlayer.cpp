/*
 * Turns play, load and volume requests into calls on the mixing kit, starting the kit at the first
 * request that needs it. A loaded sound goes through a cache of three maps over one shared state:
 * path to data, data to path, and data to the number of loads not yet disposed. A play stores a
 * listener reference for its channel; when the channel finishes, the kit's callback takes that
 * reference out and hands an event to the notifier. Instance counting decides when everything is
 * torn down, and the interruption methods pause and later restore just the channels that were
 * playing.
 */
#include "Audio/Rtt_PlatformOpenALPlayer.h"

#include "Audio/Rtt_AudioSessionProperties.h"
#include "Events/Rtt_ResultEvents.h"
#include "Platform/Rtt_AudioSessionInterface.h"
#include "Platform/Rtt_ListenerNotifier.h"
#include "Platform/Rtt_LuaStateHashMap.h"

#include <lua.hpp>

#include <chrono>
#include <cstring>
#include <thread>

namespace Rtt
{

namespace
{

// The count goes up with each GetInstance and down with each ReleaseInstance. The frequency stands
// apart from the instance, so it can be set before a player exists and outlives its deletion.
PlatformOpenALPlayer* sInstance = nullptr;
int sUsers = 0;
unsigned sFrequency = 0;

const float kSmallestNormalFloat = 1.17549435e-38f; // bits 0x00800000

} // namespace

// Creating the player does not start the kit. Each call must be matched by one ReleaseInstance:
// after two calls the count is 2, the first release leaves 1 and the second deletes the player.
// Use GetExistingInstance to look at the player without taking a share in it.
PlatformOpenALPlayer*
PlatformOpenALPlayer::GetInstance()
{
	if ( ! sInstance ) { sInstance = new PlatformOpenALPlayer; }
	++sUsers;
	return sInstance;
}

void
PlatformOpenALPlayer::ReleaseInstance()
{
	if ( ! sInstance ) { return; }
	if ( --sUsers <= 0 )
	{
		delete sInstance;
		sInstance = nullptr;
		sUsers = 0;
	}
}

PlatformOpenALPlayer* PlatformOpenALPlayer::GetExistingInstance() { return sInstance; }
// Zero and negative rates are stored as 0. The value is read in Initialize, so a kit that is
// already running keeps its rate until it is shut down and started again.
void PlatformOpenALPlayer::SetFrequency( int hz ) { sFrequency = hz > 0 ? (unsigned)hz : 0; }
// The count is ignored: the number of channels is fixed at kNumChannels.
void PlatformOpenALPlayer::SetMaxSources( int ) {}
unsigned PlatformOpenALPlayer::GetFrequency() { return sFrequency; }

PlatformOpenALPlayer::PlatformOpenALPlayer()
:	fInitialized( false ),
	fSuspended( false ),
	fSoundByPath( nullptr ),
	fPathBySound( nullptr ),
	fUseCount( nullptr ),
	fDeactivateOnResumeFailure( 1 ),
	fEventTarget( nullptr )
{
	// The atomics get their first values here. A lock must start at 0, or the first LockChannel on
	// that channel would spin forever.
	for ( int i = 0; i < kNumChannels; i++ )
	{
		fListenerRefs[i] = kNoReference;
		fWasPlaying[i].store( 0 );
		fChannelLocks[i].store( 0 );
	}
}

PlatformOpenALPlayer::~PlatformOpenALPlayer()
{
	ShutdownKit();
}

// Harmless to repeat, and on a kit that never started it frees just the notifier.
void
PlatformOpenALPlayer::ShutdownKit()
{
	if ( fInitialized.load() )
	{
		AudioSessionInterface::ReleaseInstance();
		// The kit quits before the maps and the notifier go, because its update thread calls
		// ChannelFinished, which uses the notifier.
		SoundMixer::Quit();
		LuaStateHashMap::Destroy( fSoundByPath );
		LuaStateHashMap::Destroy( fPathBySound );
		// The three maps share one Lua state, so the call that also closes the state must come
		// last.
		LuaStateHashMap::DestroyAndCloseState( fUseCount );
		fSoundByPath = fPathBySound = fUseCount = nullptr;
		fInitialized.store( false );
	}
	delete fEventTarget;
	fEventTarget = nullptr;
}

// The release may delete this object, so nothing here may touch a member after it.
void
PlatformOpenALPlayer::Shutdown()
{
	StopChannelsWithListeners();
	ReleaseInstance();
}

bool
PlatformOpenALPlayer::Initialize()
{
	if ( fInitialized.load() ) { return true; }
	AudioSessionInterface* session = AudioSessionInterface::GetInstance();
	// The preferred rate is set before the session is made active and before the kit opens with
	// the same rate.
	AudioSessionProperties::SetFloat64( AudioSessionProperties::kPreferredHardwareSampleRate, (double)sFrequency );
	if ( session ) { session->SetAudioSessionActive( true ); }

	// On failure fInitialized stays false, so the next EnsureInitialized tries the whole start
	// again.
	if ( ! SoundMixer::Initialize( sFrequency, kNumChannels, 0 ) ) { return false; }
	SoundMixer::SetPlaybackFinishedCallback( &OnChannelFinished, this );
	for ( int i = 0; i < kNumChannels; i++ )
	{
		LockChannel( i );
		fListenerRefs[i] = kNoReference;
		UnlockChannel( i );
	}
	fSoundByPath = LuaStateHashMap::Create();
	// The other two maps live in the first one's state and cannot be made without it. If it is
	// missing, all three stay null and Remember and LoadSound return early.
	fPathBySound = fSoundByPath ? LuaStateHashMap::CreateSharingState( fSoundByPath ) : nullptr;
	fUseCount = fSoundByPath ? LuaStateHashMap::CreateSharingState( fSoundByPath ) : nullptr;
	for ( int i = 0; i < kNumChannels; i++ ) { fWasPlaying[i].store( 0 ); }
	// Set last, since other threads test this flag: whoever reads true finds the maps and the
	// channel records ready.
	fInitialized.store( true );
	return true;
}

bool
PlatformOpenALPlayer::EnsureInitialized()
{
	return fInitialized.load() || Initialize();
}

void
PlatformOpenALPlayer::SetEventTarget( ListenerNotifier* target )
{
	// Passing the current target again must change nothing; without this test the object being
	// kept would be deleted.
	if ( target == fEventTarget ) { return; }
	delete fEventTarget;
	fEventTarget = target;
}

void
PlatformOpenALPlayer::LockChannel( int channel )
{
	// The exchange answers the old value: 1 means another thread holds the lock, 0 means this call
	// just took it. Acquire here pairs with release in UnlockChannel, so the new holder sees the
	// last reference written. The lock is not recursive; a thread that takes it twice waits
	// forever.
	while ( 1 == fChannelLocks[channel].exchange( 1, std::memory_order_acquire ) )
	{
		std::this_thread::yield();
	}
}

void
PlatformOpenALPlayer::UnlockChannel( int channel )
{
	fChannelLocks[channel].store( 0, std::memory_order_release );
}

void
PlatformOpenALPlayer::ReplaceChannelListener( lua_State* L, int channel, int ref )
{
	// Starting from ref covers a channel out of range: nothing is stored, so the new reference
	// itself is released. With channel -1 and ref 7, 7 is released; with channel 3 holding 5, 7 is
	// stored and 5 is released.
	int previous = ref;
	if ( channel >= 0 && channel < kNumChannels )
	{
		previous = ExchangeChannelListener( channel, ref );
	}
	// Negative values are kNoReference and kNilReference, which own no registry slot.
	if ( L && previous >= 0 ) { luaL_unref( L, LUA_REGISTRYINDEX, previous ); }
}

// Reading and writing under one lock gives each stored reference to exactly one taker, so a
// finishing channel and a replacing call cannot both use it. For a channel out of range ref is not
// stored and stays the caller's.
int
PlatformOpenALPlayer::ExchangeChannelListener( int channel, int ref )
{
	if ( channel < 0 || channel >= kNumChannels ) { return kNoReference; }
	LockChannel( channel );
	int previous = fListenerRefs[channel];
	fListenerRefs[channel] = ref;
	UnlockChannel( channel );
	return previous;
}

void
PlatformOpenALPlayer::StopChannelsWithListeners()
{
	for ( int i = 0; i < kNumChannels; i++ )
	{
		// The reference is taken out before the halt, so the finish that the halt causes finds
		// none and queues no event. A channel played with a nil listener holds -1, not -2, and is
		// halted too.
		int taken = ExchangeChannelListener( i, kNoReference );
		if ( kNoReference != taken ) { HaltChannel( i ); }
	}
}

void
PlatformOpenALPlayer::OnChannelFinished( int channel, unsigned source, SoundData* data, int finishedNaturally, void* userData )
{
	static_cast< PlatformOpenALPlayer* >( userData )->ChannelFinished( channel, source, data, 0 != finishedNaturally );
}

void
PlatformOpenALPlayer::ChannelFinished( int channel, unsigned source, SoundData* data, bool finishedNaturally )
{
	// Taking the reference out makes the listener one-shot: a second finish on this channel finds
	// kNoReference and returns.
	int ref = ExchangeChannelListener( channel, kNoReference );
	if ( kNoReference == ref || kNilReference == ref || ! fEventTarget ) { return; }
	// The notifier checks that the state is still open (atomically) and queues the call for
	// the main thread, or drops the event.
	fEventTarget->ScheduleDispatch( new AudioEvent( channel, (int)source, data, finishedNaturally ), ref );
}

// ----------------------------------------------------------------------------
// Sounds and the cache
// ----------------------------------------------------------------------------

void
PlatformOpenALPlayer::Remember( const char* path, SoundData* data )
{
	if ( ! fSoundByPath || ! fPathBySound || ! fUseCount ) { return; }
	LuaStateHashMap::SetPointerForStringKey( fSoundByPath, data, path );
	LuaStateHashMap::SetStringForPointerKey( fPathBySound, path, data );
	// Every load adds one, including a load answered from the cache, and Dispose takes one off.
	// Three loads of a path therefore need three disposals before the data is freed.
	lua_Integer uses = LuaStateHashMap::GetIntegerForPointerKey( fUseCount, data );
	LuaStateHashMap::SetIntegerForPointerKey( fUseCount, uses + 1, data );
}

PlatformOpenALPlayer::SoundData*
PlatformOpenALPlayer::LoadSound( const char* path )
{
	if ( ! EnsureInitialized() || ! path || ! fSoundByPath ) { return nullptr; }
	SoundData* data = static_cast< SoundData* >( LuaStateHashMap::GetPointerForStringKey( fSoundByPath, path ) );
	// A cached pointer is used only while the kit still knows the data; otherwise the file is
	// loaded afresh and Remember overwrites the path's entry.
	if ( ! data || ! SoundMixer::IsLiveData( data ) )
	{
		data = SoundMixer::LoadSample( path, 0x8000, true, 0, 0, 0, false );
		if ( ! data ) { return nullptr; }
	}
	Remember( path, data );
	return data;
}

// The cache is not consulted, so each call loads new data with its own position. Arguments of zero
// or less select the defaults: buffers of 8192, at most 12 queued, 4 at the start and 2 per
// update.
PlatformOpenALPlayer::SoundData*
PlatformOpenALPlayer::LoadStream( const char* path, int bufferSize, int maxQueueBuffers, int startupBuffers,
	int buffersQueuedPerUpdate )
{
	if ( ! EnsureInitialized() || ! path ) { return nullptr; }
	SoundData* data = SoundMixer::LoadSample( path, bufferSize > 0 ? (unsigned)bufferSize : 8192,
		false, maxQueueBuffers > 0 ? (unsigned)maxQueueBuffers : 12, startupBuffers > 0 ? (unsigned)startupBuffers : 4,
		buffersQueuedPerUpdate > 0 ? (unsigned)buffersQueuedPerUpdate : 2, false );
	// The kit may answer predecoded data even here. Dispose counts uses for such data and ignores
	// any it cannot find in the maps, so it has to be remembered.
	if ( data && SoundMixer::IsPredecoded( data ) ) { Remember( path, data ); }
	return data;
}

void
PlatformOpenALPlayer::Dispose( SoundData* data )
{
	if ( ! data || ! fInitialized.load() ) { return; }
	// Data that is not predecoded has no use count and is freed at the first disposal.
	if ( ! SoundMixer::IsPredecoded( data ) )
	{
		SoundMixer::FreeData( data );
		return;
	}
	// Predecoded data missing from the map has had its last use disposed already, or was never
	// remembered.
	if ( ! fPathBySound || ! LuaStateHashMap::ContainsPointerKey( fPathBySound, data ) ) { return; }
	lua_Integer uses = LuaStateHashMap::GetIntegerForPointerKey( fUseCount, data ) - 1;
	// With two loads, the first disposal stores 1 and returns; the second reaches 0 and goes on to
	// free the data.
	if ( 0 != uses )
	{
		LuaStateHashMap::SetIntegerForPointerKey( fUseCount, uses, data );
		return;
	}
	size_t length = 0;
	const char* path = LuaStateHashMap::GetStringForPointerKey( fPathBySound, data, &length );
	if ( path )
	{
		// Only the entry that still names this data: a later stream load may have replaced it.
		std::string key( path, length );
		if ( LuaStateHashMap::GetPointerForStringKey( fSoundByPath, key.c_str() ) == data )
		{
			LuaStateHashMap::RemoveStringKey( fSoundByPath, key.c_str() );
		}
	}
	// Both entries go before the data is freed: a later sound may get the same address and would
	// otherwise inherit this one's path and count.
	LuaStateHashMap::RemovePointerKey( fPathBySound, data );
	LuaStateHashMap::RemovePointerKey( fUseCount, data );
	SoundMixer::FreeData( data );
}

int
PlatformOpenALPlayer::PlayWithListener( lua_State* L, int channel, SoundData* data, int loops, int fadeMs, int durationMs, int ref )
{
	EnsureInitialized();
	SoundMixer::CatchUp(); // the play begins now, not under the lock (CatchUp renders nothing there)
	SoundMixer::ScopedLock lock;
	int used = fadeMs >= 1 ? FadeInChannelTimed( channel, data, loops, fadeMs, durationMs ) : PlayChannelTimed( channel, data, loops, durationMs );
	// This must follow the play, because only then is the channel known: a request for -1 leaves
	// the choice to the kit. A failed play answers -1, which makes ReplaceChannelListener release
	// ref.
	ReplaceChannelListener( L, used, ref );
	return used;
}

bool
PlatformOpenALPlayer::IsValidSound( const void* data ) const
{
	return SoundMixer::IsLiveData( static_cast< const SoundData* >( data ) );
}

// ----------------------------------------------------------------------------
// Channels
// ----------------------------------------------------------------------------

int PlatformOpenALPlayer::PlayChannelTimed( int channel, SoundData* data, int loops, int durationMs )
{ EnsureInitialized(); return SoundMixer::PlayChannelTimed( channel, data, loops, durationMs ); }
// The one-line forwards here and below start the kit if needed and pass their arguments on
// unchanged, so -1 keeps the kit's meaning.
int PlatformOpenALPlayer::PauseChannel( int channel ) { EnsureInitialized(); return SoundMixer::PauseChannel( channel ); }
int PlatformOpenALPlayer::ResumeChannel( int channel ) { EnsureInitialized(); return SoundMixer::ResumeChannel( channel ); }
int PlatformOpenALPlayer::HaltChannel( int channel ) { EnsureInitialized(); return SoundMixer::HaltChannel( channel ); }
int PlatformOpenALPlayer::ReserveChannels( int n ) { EnsureInitialized(); return SoundMixer::ReserveChannels( n ); }

unsigned
PlatformOpenALPlayer::GetSourceFromChannel( int channel )
{
	// A negative channel names no single source, so the answer is 0 and the kit is not started for
	// it. GetChannelFromSource mirrors this, answering -1 for source 0.
	if ( channel < 0 ) { return 0; }
	EnsureInitialized();
	return SoundMixer::GetSource( channel );
}

int
PlatformOpenALPlayer::GetChannelFromSource( unsigned source )
{
	if ( 0 == source ) { return -1; }
	EnsureInitialized();
	return SoundMixer::GetChannel( source );
}

int PlatformOpenALPlayer::FindFreeChannel( int startChannel ) { EnsureInitialized(); return SoundMixer::FindFreeChannel( startChannel ); }

int
PlatformOpenALPlayer::GetTotalTime( SoundData* data )
{
	if ( ! data ) { return -1; }
	EnsureInitialized();
	return SoundMixer::TotalTime( data );
}

bool PlatformOpenALPlayer::RewindData( SoundData* data ) { EnsureInitialized(); return SoundMixer::RewindData( data ); }
bool PlatformOpenALPlayer::SeekData( SoundData* data, int ms ) { EnsureInitialized(); return SoundMixer::SeekData( data, ms ); }
int PlatformOpenALPlayer::SeekChannel( int channel, int ms ) { EnsureInitialized(); return SoundMixer::SeekChannel( channel, ms ); }
int PlatformOpenALPlayer::RewindChannel( int channel ) { EnsureInitialized(); return SoundMixer::RewindChannel( channel ); }
int PlatformOpenALPlayer::IsActiveChannel( int channel ) { EnsureInitialized(); return SoundMixer::IsActiveChannel( channel ); }
int PlatformOpenALPlayer::IsActiveSource( unsigned source ) { EnsureInitialized(); return SoundMixer::IsActiveSource( source ); }
int PlatformOpenALPlayer::IsPlayingChannel( int channel ) { EnsureInitialized(); return SoundMixer::IsPlayingChannel( channel ); }
int PlatformOpenALPlayer::IsPlayingSource( unsigned source ) { EnsureInitialized(); return SoundMixer::IsPlayingSource( source ); }
int PlatformOpenALPlayer::IsPausedChannel( int channel ) { EnsureInitialized(); return SoundMixer::IsPausedChannel( channel ); }
int PlatformOpenALPlayer::IsPausedSource( unsigned source ) { EnsureInitialized(); return SoundMixer::IsPausedSource( source ); }
int PlatformOpenALPlayer::CountAllFreeChannels() { EnsureInitialized(); return SoundMixer::CountAllFreeChannels(); }
int PlatformOpenALPlayer::CountUnreservedFreeChannels() { EnsureInitialized(); return SoundMixer::CountUnreservedFreeChannels(); }
int PlatformOpenALPlayer::CountAllUsedChannels() { EnsureInitialized(); return SoundMixer::CountAllUsedChannels(); }
int PlatformOpenALPlayer::CountUnreservedUsedChannels() { EnsureInitialized(); return SoundMixer::CountUnreservedUsedChannels(); }
// Passing -1 asks for the number without changing it; CountReservedChannels does the same through
// ReserveChannels.
int PlatformOpenALPlayer::CountTotalChannels() { EnsureInitialized(); return SoundMixer::AllocateChannels( -1 ); }
int PlatformOpenALPlayer::CountReservedChannels() { EnsureInitialized(); return SoundMixer::ReserveChannels( -1 ); }
int PlatformOpenALPlayer::ExpireChannel( int channel, int ms ) { EnsureInitialized(); return SoundMixer::ExpireChannel( channel, ms ); }

int
PlatformOpenALPlayer::FadeInChannelTimed( int channel, SoundData* data, int loops, int fadeMs, int durationMs )
{
	EnsureInitialized();
	return SoundMixer::FadeInChannelTimed( channel, data, loops, fadeMs, durationMs );
}

int PlatformOpenALPlayer::FadeOutChannel( int channel, int ms ) { EnsureInitialized(); return SoundMixer::FadeOutChannel( channel, ms ); }
int PlatformOpenALPlayer::FadeChannel( int channel, int ms, float volume ) { EnsureInitialized(); return SoundMixer::FadeChannel( channel, ms, volume ); }
bool PlatformOpenALPlayer::SetVolumeChannel( int channel, float v ) { EnsureInitialized(); return SoundMixer::SetVolumeChannel( channel, v ); }
float PlatformOpenALPlayer::GetVolumeChannel( int channel ) { EnsureInitialized(); return SoundMixer::GetVolumeChannel( channel ); }
bool PlatformOpenALPlayer::SetMaxVolumeChannel( int channel, float v ) { EnsureInitialized(); return SoundMixer::SetMaxVolumeChannel( channel, v ); }
float PlatformOpenALPlayer::GetMaxVolumeChannel( int channel ) { EnsureInitialized(); return SoundMixer::GetMaxVolumeChannel( channel ); }
bool PlatformOpenALPlayer::SetMinVolumeChannel( int channel, float v ) { EnsureInitialized(); return SoundMixer::SetMinVolumeChannel( channel, v ); }
float PlatformOpenALPlayer::GetMinVolumeChannel( int channel ) { EnsureInitialized(); return SoundMixer::GetMinVolumeChannel( channel ); }

bool
PlatformOpenALPlayer::SetMasterVolume( float volume )
{
	EnsureInitialized();
	// The kit is never given an exact zero from here; the smallest normal float stands in, far too
	// quiet to hear. GetMasterVolume turns that same value back into 0, so a caller who sets 0
	// reads 0. Both places must use the same constant, as the comparison is exact.
	return SoundMixer::SetMasterVolume( 0.0f == volume ? kSmallestNormalFloat : volume );
}

float
PlatformOpenALPlayer::GetMasterVolume()
{
	EnsureInitialized();
	float volume = SoundMixer::GetMasterVolume();
	return kSmallestNormalFloat == volume ? 0.0f : volume;
}

// ----------------------------------------------------------------------------
// Suspension and interruptions
// ----------------------------------------------------------------------------

void
PlatformOpenALPlayer::Suspend()
{
	BeginInterruption();
	fSuspended.store( true );
}

void
PlatformOpenALPlayer::Resume()
{
	// Without an earlier Suspend this does nothing, so it does not end an interruption that the
	// audio session began by itself.
	if ( ! fSuspended.load() ) { return; }
	EndInterruption();
	fSuspended.store( false );
}

bool PlatformOpenALPlayer::IsSuspended() const { return fSuspended.load(); }

void
PlatformOpenALPlayer::BeginInterruption()
{
	std::lock_guard< std::mutex > guard( fInterruptionLock );
	// A second call during an interruption must stop here: the channels are paused by then, so the
	// loop would record 0 for them all and none would be resumed.
	if ( ! fInitialized.load() || SoundMixer::IsInInterruption() ) { return; }
	for ( int i = 0; i < kNumChannels; i++ )
	{
		int playing = SoundMixer::IsPlayingChannel( i );
		// Recording the state per channel keeps a sound the game had paused itself from starting
		// when the interruption ends.
		fWasPlaying[i].store( playing );
		if ( 1 == playing ) { SoundMixer::PauseChannel( i ); }
	}
	// Waits 20 ms between pausing the channels and interrupting the kit. The calling thread sleeps
	// with the interruption lock held, so an EndInterruption from another thread waits as well.
	std::this_thread::sleep_for( std::chrono::microseconds( 20000 ) );
	SoundMixer::BeginInterruption();
	AudioSessionInterface* session = AudioSessionInterface::GetInstance();
	if ( session ) { session->SetAudioSessionActive( false ); }
}

void
PlatformOpenALPlayer::EndInterruption()
{
	std::lock_guard< std::mutex > guard( fInterruptionLock );
	if ( ! fInitialized.load() ) { return; }
	AudioSessionInterface* session = AudioSessionInterface::GetInstance();
	// When the session refuses to become active and the flag is set, as it is by default, the kit
	// stays interrupted and fWasPlaying keeps its values, so a later call can still restore the
	// channels. With the flag cleared, or with no session, the resume goes ahead.
	if ( session && ! session->SetAudioSessionActive( true ) && fDeactivateOnResumeFailure.load() )
	{
		session->SetAudioSessionActive( false );
		return;
	}
	// Undoes BeginInterruption in reverse: session first, then the kit, then the channels recorded
	// as playing.
	SoundMixer::EndInterruption();
	for ( int i = 0; i < kNumChannels; i++ )
	{
		if ( 1 == fWasPlaying[i].load() ) { SoundMixer::ResumeChannel( i ); }
	}
}

bool
PlatformOpenALPlayer::IsInInterruption() const
{
	// Answers false while the kit is not running, and does not start it just to ask.
	return fInitialized.load() && SoundMixer::IsInInterruption();
}

void PlatformOpenALPlayer::SetDeactivateOnResumeFailure( bool value ) { fDeactivateOnResumeFailure.store( value ? 1 : 0 ); }
bool PlatformOpenALPlayer::GetDeactivateOnResumeFailure() const { return 0 != fDeactivateOnResumeFailure.load(); }

} // namespace Rtt
