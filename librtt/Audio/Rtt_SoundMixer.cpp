#include "Audio/Rtt_SoundMixer.h"

#include "Audio/Rtt_OpenAL.h"
#include "Audio/Rtt_SoundDecoder.h"
#include "Core/Rtt_Teardown.h"
#include "Log/Rtt_Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace Rtt
{

struct SoundMixer::Data
{
	uint8_t predecoded = 0; // first: the decoded-whole flag
	int channels = 0;
	int rate = 0;
	ALenum format = 0;
	int totalMs = -1;

	// Decoded whole: one buffer holding the sound.
	ALuint buffer = 0;

	// Streams: the decoder and the queue settings; a stream plays on one channel at a time.
	std::unique_ptr< SoundDecoder > decoder;
	size_t bufferFrames = 0;
	unsigned maxQueue = 0;
	unsigned startup = 0;
	unsigned perUpdate = 0;
	std::vector< ALuint > buffers; // maxQueue buffers, reused as they are processed
	std::vector< ALuint > idle; // those not queued
	std::vector< int16_t > scratch;
	// Where the next play of the stream starts: moved by a seek or a rewind while the
	// stream plays on no channel, back to 0 once a play starts from it.
	int64_t startFrame = 0;
};

namespace
{

typedef SoundMixer::Data Data;

struct Notice
{
	int channel;
	unsigned source;
	Data* data;
	bool natural;
	SoundMixer::FinishedCallback callback; // system channels: the play's own callback
	void* userData;
};

// The channels of the platform's own sounds follow the game's channels in the array.
const int kSystemBase = SoundMixer::kMaxChannels;
const int kAllChannels = SoundMixer::kMaxChannels + SoundMixer::kSystemChannels;

bool
IsSystemChannel( int index )
{
	return index >= kSystemBase && index < kAllChannels;
}

struct Channel
{
	ALuint source = 0;
	Data* data = nullptr; // null: free
	bool paused = false;
	int copiesLeft = 0; // decoded-whole sounds: plays still to queue; -1 forever
	int loopsLeft = 0; // streams: rewinds left at the end; -1 forever
	bool streamEnded = false;
	double expireAt = -1.0;
	bool fading = false;
	bool haltAfterFade = false;
	// A play's fade-in: it rises to the channel's volume, whatever the volume is set to
	// meanwhile (fadeTo is not used). A fade to a volume (FadeChannel) moves the volume itself.
	bool fadeIn = false;
	double fadeStart = 0.0;
	double fadeLength = 0.0;
	float fadeFrom = 0.0f;
	float fadeTo = 0.0f;
	double pausedAt = 0.0;
	float volume = 1.0f;
	float minVolume = 0.0f;
	float maxVolume = 1.0f;
	float gain = 1.0f; // the gain applied, before the master volume
	bool system = false; // the platform's sounds: the master volume leaves them alone
	SoundMixer::FinishedCallback callback = nullptr; // system channels only
	void* userData = nullptr;
};

struct Kit
{
	std::recursive_mutex lock;
	bool initialized = false;
	SoundMixer::OutputMode requestedMode = SoundMixer::kDeviceOutput;
	SoundMixer::OutputMode mode = SoundMixer::kDeviceOutput;
	ALCdevice* device = nullptr;
	ALCcontext* context = nullptr;
	unsigned frequency = 0;
	// An output opened ahead of Initialize (PrepareOutput), which Initialize adopts. Its
	// own lock is held while it opens, so an Initialize meanwhile waits for it.
	std::mutex prepareLock;
	bool prepareTried = false;
	// Set by the process's exit: no output opens ahead any more.
	bool exiting = false;
	ALCdevice* preparedDevice = nullptr;
	ALCcontext* preparedContext = nullptr;
	SoundMixer::OutputMode preparedMode = SoundMixer::kDeviceOutput;
	SoundMixer::OutputMode preparedRequest = SoundMixer::kDeviceOutput; // what it was opened for
	unsigned preparedFrequency = 0;
	int count = 0;
	int reserved = 0;
	Channel channels[SoundMixer::kMaxChannels + SoundMixer::kSystemChannels];
	std::unordered_set< const Data* > live;
	std::vector< Notice > notices;
	bool interrupted = false;
	float masterVolume = 1.0f;
	SoundMixer::FinishedCallback callback = nullptr;
	void* callbackData = nullptr;
	std::chrono::steady_clock::time_point started;
	uint64_t framesMixed = 0;

	// The update thread and the loopback hand-over.
	std::thread thread;
	std::mutex renderLock;
	std::condition_variable renderWake;
	std::condition_variable renderDone;
	bool quit = false;
	bool renderAsked = false;
	float* renderOut = nullptr;
	size_t renderFrames = 0;
};

// The kit is never destroyed: the update thread may still wait on the kit's conditions, and
// destroying a condition that a thread waits on blocks for ever. The run's ending shuts the
// kit down instead (QuitAtExit).
Kit&
GetKit()
{
	static Kit* sKit = new Kit;
	return *sKit;
}

// How many times this thread holds the kit's lock: CatchUp renders only where it holds none.
thread_local int tKitLocksHeld = 0;

class KitLock
{
	public:
		explicit KitLock( std::recursive_mutex& lock ) : fLock( lock ) { fLock.lock(); ++tKitLocksHeld; }
		~KitLock() { --tKitLocksHeld; fLock.unlock(); }
		KitLock( const KitLock& ) = delete;
		KitLock& operator=( const KitLock& ) = delete;

	private:
		std::recursive_mutex& fLock;
};

std::atomic< SoundMixer::CatchUpHook > sCatchUpHook( nullptr );
std::atomic< void* > sCatchUpData( nullptr );

// Milliseconds on the kit's clock: frames mixed on the loopback, the wall clock otherwise.
double
Now( const Kit& kit )
{
	if ( SoundMixer::kLoopbackOutput == kit.mode ) { return (double)kit.framesMixed * 1000.0 / (double)kit.frequency; }
	return std::chrono::duration< double, std::milli >( std::chrono::steady_clock::now() - kit.started ).count();
}

bool
ValidChannel( const Kit& kit, int channel )
{
	return channel >= 0 && channel < kit.count;
}

float
Clamp01( float v )
{
	return v != v ? 0.0f : std::min( 1.0f, std::max( 0.0f, v ) );
}

// The master volume scales a game channel's gain and its limits (so the limits still
// bound the gain before the master volume); the platform's channels keep theirs.
float
MasterScale( const Channel& c )
{
	return c.system ? 1.0f : GetKit().masterVolume;
}

void
ApplyGain( Channel& c, float gain )
{
	c.gain = Clamp01( gain );
	alSourcef( c.source, AL_GAIN, c.gain * MasterScale( c ) );
}

void
ApplyLimits( Channel& c )
{
	alSourcef( c.source, AL_MIN_GAIN, c.minVolume * MasterScale( c ) );
	alSourcef( c.source, AL_MAX_GAIN, c.maxVolume * MasterScale( c ) );
}

// Stream: fills buffer b with the next frames (rewinding at the end while loops are left);
// false when nothing was left.
bool
FillStreamBuffer( Channel& c, ALuint b )
{
	Data& d = *c.data;
	size_t got = 0;
	size_t want = d.bufferFrames;
	d.scratch.resize( want * (size_t)d.channels );
	while ( got < want && ! c.streamEnded )
	{
		size_t n = d.decoder->Read( d.scratch.data() + got * (size_t)d.channels, want - got );
		got += n;
		if ( 0 == n )
		{
			if ( 0 != c.loopsLeft && d.decoder->SeekFrame( 0 ) )
			{
				if ( c.loopsLeft > 0 ) { --c.loopsLeft; }
			}
			else
			{
				c.streamEnded = true;
			}
		}
	}
	if ( 0 == got ) { return false; }
	alBufferData( b, d.format, d.scratch.data(), (ALsizei)( got * (size_t)d.channels * sizeof( int16_t ) ), d.rate );
	alSourceQueueBuffers( c.source, 1, &b );
	return true;
}

// Unqueues the buffers the source finished with (streams keep them for reuse).
void
UnqueueProcessed( Channel& c )
{
	ALint processed = 0;
	alGetSourcei( c.source, AL_BUFFERS_PROCESSED, &processed );
	while ( processed-- > 0 )
	{
		ALuint b = 0;
		alSourceUnqueueBuffers( c.source, 1, &b );
		if ( c.data && ! c.data->predecoded && b ) { c.data->idle.push_back( b ); }
	}
}

// Queues more of the channel's sound: copies of a decoded sound (two ahead), stream buffers
// (up to the per-update count and the queue limit).
void
TopUp( Channel& c, unsigned streamCount )
{
	Data& d = *c.data;
	ALint queued = 0;
	alGetSourcei( c.source, AL_BUFFERS_QUEUED, &queued );
	if ( d.predecoded )
	{
		while ( queued < 3 && 0 != c.copiesLeft )
		{
			alSourceQueueBuffers( c.source, 1, &d.buffer );
			++queued;
			if ( c.copiesLeft > 0 ) { --c.copiesLeft; }
		}
		return;
	}
	for ( unsigned i = 0; i < streamCount && ! d.idle.empty() && ! c.streamEnded; i++ )
	{
		ALuint b = d.idle.back();
		if ( ! FillStreamBuffer( c, b ) ) { break; }
		d.idle.pop_back();
	}
}

// Stops the source and forgets its queue; the channel keeps its sound.
void
ClearSource( Channel& c )
{
	alSourceStop( c.source );
	UnqueueProcessed( c );
	alSourcei( c.source, AL_BUFFER, 0 );
	if ( c.data && ! c.data->predecoded )
	{
		// Every stream buffer is idle again.
		c.data->idle = c.data->buffers;
	}
}

void
Stop( Kit& kit, int index, bool natural )
{
	Channel& c = kit.channels[index];
	if ( ! c.data ) { return; }
	ClearSource( c );
	kit.notices.push_back( Notice{ index, c.source, c.data, natural, c.callback, c.userData } );
	c.data = nullptr;
	c.callback = nullptr;
	c.userData = nullptr;
	c.paused = false;
	c.fading = false;
	c.expireAt = -1.0;
	ApplyGain( c, c.volume );
}

bool
StreamInUse( const Kit& kit, const Data* data )
{
	for ( int i = 0; i < kAllChannels; i++ )
	{
		if ( ( i < kit.count || i >= kSystemBase ) && kit.channels[i].data == data ) { return true; }
	}
	return false;
}

// The free channel to play on: channel itself when free, else the first unreserved free one.
int
ChooseChannel( const Kit& kit, int channel )
{
	if ( SoundMixer::kAnySystemChannel == channel )
	{
		for ( int i = kSystemBase; i < kAllChannels; i++ )
		{
			if ( ! kit.channels[i].data ) { return i; }
		}
		return -1;
	}
	if ( channel >= 0 ) { return ( ValidChannel( kit, channel ) && ! kit.channels[channel].data ) ? channel : -1; }
	for ( int i = kit.reserved; i < kit.count; i++ )
	{
		if ( ! kit.channels[i].data ) { return i; }
	}
	return -1;
}

// Reports the stops noted so far (all for -1, else one channel's), under the kit's lock.
void Report( Kit& kit, int channel = -1 );

int
Start( Kit& kit, int channel, Data* data, int loops, int fadeTicks, int ticks )
{
	if ( ! kit.initialized || ! data || ! kit.live.count( data ) ) { return -1; }
	if ( ! data->predecoded && StreamInUse( kit, data ) ) { return -1; }
	int index = ChooseChannel( kit, channel );
	if ( index < 0 ) { return -1; }
	Report( kit, index ); // the previous play's stop goes to its own listener first
	Channel& c = kit.channels[index];
	ClearSource( c );
	c.data = data;
	c.paused = false;
	c.streamEnded = false;
	c.copiesLeft = loops < 0 ? -1 : ( loops < std::numeric_limits< int >::max() ? loops + 1 : loops );
	c.loopsLeft = loops < 0 ? -1 : loops;
	double now = Now( kit );
	c.expireAt = ticks >= 0 ? now + ticks : -1.0;
	c.fading = fadeTicks > 0;
	c.fadeIn = c.fading;
	c.haltAfterFade = false;
	if ( c.fading )
	{
		c.fadeStart = now;
		c.fadeLength = fadeTicks;
		c.fadeFrom = 0.0f;
	}
	if ( ! data->predecoded )
	{
		data->idle = data->buffers;
		data->decoder->SeekFrame( data->startFrame );
		data->startFrame = 0;
	}
	TopUp( c, data->predecoded ? 0 : std::max( 1u, data->startup ) );
	ApplyGain( c, c.fading ? 0.0f : c.volume );
	alSourcePlay( c.source );
	return index;
}

// One update of every channel at the kit's time now.
void
Update( Kit& kit )
{
	if ( kit.interrupted ) { return; }
	double now = Now( kit );
	for ( int i = 0; i < kAllChannels; i++ )
	{
		if ( i >= kit.count && i < kSystemBase ) { i = kSystemBase; }
		Channel& c = kit.channels[i];
		if ( ! c.data || c.paused ) { continue; }
		if ( c.expireAt >= 0.0 && now >= c.expireAt )
		{
			Stop( kit, i, false );
			continue;
		}
		if ( c.fading )
		{
			double t = c.fadeLength > 0.0 ? ( now - c.fadeStart ) / c.fadeLength : 1.0;
			float to = c.fadeIn ? c.volume : c.fadeTo;
			if ( t >= 1.0 )
			{
				c.fading = false;
				if ( c.haltAfterFade )
				{
					Stop( kit, i, false );
					continue;
				}
				if ( ! c.fadeIn ) { c.volume = to; }
				ApplyGain( c, c.volume );
			}
			else
			{
				float level = c.fadeFrom + (float)t * ( to - c.fadeFrom );
				// A fade to a volume is the channel's volume on its way: it reads as it sounds.
				if ( ! c.fadeIn && ! c.haltAfterFade ) { c.volume = level; }
				ApplyGain( c, level );
			}
		}
		UnqueueProcessed( c );
		TopUp( c, c.data->predecoded ? 0 : std::max( 1u, c.data->perUpdate ) );
		ALint state = AL_STOPPED, queued = 0;
		alGetSourcei( c.source, AL_SOURCE_STATE, &state );
		alGetSourcei( c.source, AL_BUFFERS_QUEUED, &queued );
		if ( AL_STOPPED == state || AL_INITIAL == state )
		{
			if ( queued > 0 )
			{
				alSourcePlay( c.source ); // a stream that ran dry catches up
			}
			else
			{
				Stop( kit, i, true );
			}
		}
	}
}

void
Report( Kit& kit, int channel )
{
	size_t kept = 0;
	for ( size_t i = 0; i < kit.notices.size(); i++ )
	{
		const Notice n = kit.notices[i];
		if ( channel >= 0 && n.channel != channel )
		{
			kit.notices[kept++] = n;
			continue;
		}
		if ( IsSystemChannel( n.channel ) )
		{
			if ( n.callback ) { n.callback( n.channel, n.source, n.data, n.natural ? 1 : 0, n.userData ); }
		}
		else if ( kit.callback )
		{
			kit.callback( n.channel, n.source, n.data, n.natural ? 1 : 0, kit.callbackData );
		}
	}
	kit.notices.resize( kept ); // keeps the capacity
}

void
Deliver( Kit& kit )
{
	KitLock guard( kit.lock );
	if ( ! kit.notices.empty() ) { Report( kit ); }
}

void
RunUpdateThread( Kit* kitPointer )
{
	Kit& kit = *kitPointer;
	for ( ;; )
	{
		if ( SoundMixer::kLoopbackOutput == kit.mode )
		{
			std::unique_lock< std::mutex > wait( kit.renderLock );
			kit.renderWake.wait( wait, [&]() { return kit.quit || kit.renderAsked; } );
			if ( kit.quit )
			{
				// A render asked on another thread as the kit quits is answered (unmixed).
				kit.renderAsked = false;
				kit.renderDone.notify_all();
				break;
			}
			float* out = kit.renderOut;
			size_t frames = kit.renderFrames;
			wait.unlock();

			const size_t period = SoundMixer::GetMixingPeriod();
			for ( size_t done = 0; done < frames; )
			{
				// The first period ends on the next multiple of the period, so that updates
				// fall on the same frames however the host slices its requests.
				size_t n;
				{
					KitLock guard( kit.lock );
					size_t intoPeriod = (size_t)( kit.framesMixed % period );
					n = std::min( frames - done, period - intoPeriod );
					if ( 0 == intoPeriod ) { Update( kit ); }
					if ( kit.interrupted )
					{
						std::fill( out + done * 2, out + ( done + n ) * 2, 0.0f );
					}
					else
					{
						alcRenderSamplesSOFT( kit.device, out + done * 2, (ALCsizei)n );
					}
					kit.framesMixed += n;
				}
				done += n;
				Deliver( kit );
			}

			wait.lock();
			kit.renderAsked = false;
			kit.renderDone.notify_all();
		}
		else
		{
			{
				std::unique_lock< std::mutex > wait( kit.renderLock );
				kit.renderWake.wait_for( wait, std::chrono::milliseconds( 5 ), [&]() { return kit.quit; } );
				if ( kit.quit ) { break; }
			}
			{
				KitLock guard( kit.lock );
				Update( kit );
			}
			Deliver( kit );
		}
	}
	Deliver( kit ); // channels halted while quitting
}

// A step of the run's ending, registered on the main thread before the kit or an output
// opened ahead can exist (CloseAtExit): however the run ends (os.exit, a Lua panic, a signal,
// its last frame), the update thread is stopped and joined and the device closed. An output still being opened on
// another thread is waited for and then closed, and none opens afterwards. Channels stopped
// by the ending are told to no listener.
void
QuitAtExit()
{
	Kit& kit = GetKit();
	{
		std::lock_guard< std::mutex > prepare( kit.prepareLock );
		kit.exiting = true;
	}
	SoundMixer::SetPlaybackFinishedCallback( nullptr, nullptr );
	SoundMixer::Quit();
}

bool
OpenOutput( SoundMixer::OutputMode requested, unsigned frequency, ALCdevice*& device, ALCcontext*& context,
	SoundMixer::OutputMode& mode )
{
	if ( SoundMixer::kDeviceOutput == requested )
	{
		device = alcOpenDevice( nullptr );
		if ( device )
		{
			ALCint attributes[] = { ALC_FREQUENCY, (ALCint)frequency, ALC_MONO_SOURCES, 32, ALC_STEREO_SOURCES, 32, 0 };
			context = alcCreateContext( device, attributes );
			if ( context )
			{
				mode = SoundMixer::kDeviceOutput;
				return true;
			}
			alcCloseDevice( device );
			device = nullptr;
		}
		// Mixing goes on through the loopback so channels still end and listeners hear of it.
		Rtt_Log( "No sound device could be opened: the game's sound is silent.\n" );
	}
	// The loopback: stereo float frames at the kit's frequency, nothing between the mix and
	// the frames (no HRTF, no limiter), so that what is rendered repeats exactly.
	if ( ! alcIsExtensionPresent( nullptr, "ALC_SOFT_loopback" ) ) { return false; }
	device = alcLoopbackOpenDeviceSOFT( nullptr );
	if ( ! device ) { return false; }
	ALCint attributes[] = { ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
		ALC_FREQUENCY, (ALCint)frequency, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,
		ALC_MONO_SOURCES, 32, ALC_STEREO_SOURCES, 32, 0 };
	context = alcCreateContext( device, attributes );
	if ( ! context )
	{
		alcCloseDevice( device );
		device = nullptr;
		return false;
	}
	mode = SoundMixer::kLoopbackOutput;
	return true;
}

// Closes an output PrepareOutput opened that was never adopted (prepareLock held).
void
CloseUnadoptedOutput( Kit& kit )
{
	if ( kit.preparedContext ) { alcDestroyContext( kit.preparedContext ); }
	if ( kit.preparedDevice ) { alcCloseDevice( kit.preparedDevice ); }
	kit.preparedDevice = nullptr;
	kit.preparedContext = nullptr;
}

// Takes the output PrepareOutput opened when it suits the kit (closing one that does not);
// true when the kit now has its output.
bool
AdoptPreparedOutput( Kit& kit )
{
	std::lock_guard< std::mutex > prepare( kit.prepareLock );
	kit.prepareTried = true;
	bool fits = kit.preparedDevice && kit.preparedFrequency == kit.frequency
		&& kit.preparedRequest == kit.requestedMode;
	if ( fits )
	{
		kit.device = kit.preparedDevice;
		kit.context = kit.preparedContext;
		kit.mode = kit.preparedMode;
		kit.preparedDevice = nullptr;
		kit.preparedContext = nullptr;
	}
	CloseUnadoptedOutput( kit );
	return fits;
}

std::once_flag sAtExit;

// Applies op to the channel, or to every channel for -1; answers the count acted on.
template < typename Op >
int
ForChannels( int channel, Op op )
{
	SoundMixer::CatchUp();
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( ! kit.initialized ) { return -1; }
	if ( channel >= 0 )
	{
		if ( ! ValidChannel( kit, channel ) ) { return -1; }
		return op( kit, channel ) ? 1 : 0;
	}
	int n = 0;
	for ( int i = 0; i < kit.count; i++ ) { n += op( kit, i ) ? 1 : 0; }
	return n;
}

// Moves the channel's sound to ms (a rewind for 0); false without a sound.
bool
SeekChannelTo( Kit& kit, int index, int ms )
{
	Channel& c = kit.channels[index];
	if ( ! c.data ) { return false; }
	Data& d = *c.data;
	if ( d.predecoded )
	{
		alSourcef( c.source, AL_SEC_OFFSET, (float)std::max( 0, ms ) / 1000.0f );
		return true;
	}
	bool wasPlaying = ! c.paused;
	// A position the decoder cannot reach (past the end) leaves the channel as it was: its
	// queued buffers are what comes before the decoder's position.
	if ( ! d.decoder->SeekFrame( (int64_t)std::max( 0, ms ) * d.rate / 1000 ) ) { return false; }
	ClearSource( c );
	c.streamEnded = false;
	TopUp( c, std::max( 1u, d.startup ) );
	if ( wasPlaying ) { alSourcePlay( c.source ); }
	else
	{
		alSourcePlay( c.source );
		alSourcePause( c.source );
	}
	return true;
}

int
ChannelQuery( int channel, int ( *test )( const Channel& ) )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( ! kit.initialized || ! ValidChannel( kit, channel ) ) { return -1; }
	return test( kit.channels[channel] );
}

int
ChannelOfSource( const Kit& kit, unsigned source )
{
	for ( int i = 0; i < kit.count; i++ )
	{
		if ( source && kit.channels[i].source == source ) { return i; }
	}
	return -1;
}

int IsActive( const Channel& c ) { return c.data ? 1 : 0; }
int IsPlaying( const Channel& c ) { return c.data && ! c.paused ? 1 : 0; }
int IsPaused( const Channel& c ) { return c.data && c.paused ? 1 : 0; }

int
CountChannels( bool used, bool unreservedOnly )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( ! kit.initialized ) { return -1; }
	int n = 0;
	for ( int i = unreservedOnly ? kit.reserved : 0; i < kit.count; i++ )
	{
		if ( ( nullptr != kit.channels[i].data ) == used ) { ++n; }
	}
	return n;
}

} // namespace

// ----------------------------------------------------------------------------

SoundMixer::ScopedLock::ScopedLock() { GetKit().lock.lock(); ++tKitLocksHeld; }
SoundMixer::ScopedLock::~ScopedLock() { --tKitLocksHeld; GetKit().lock.unlock(); }

void
SoundMixer::SetCatchUpHook( CatchUpHook hook, void* userData )
{
	sCatchUpHook.store( nullptr );
	sCatchUpData.store( userData );
	sCatchUpHook.store( hook );
}

void
SoundMixer::CatchUp()
{
	if ( tKitLocksHeld > 0 ) { return; }
	if ( CatchUpHook hook = sCatchUpHook.load() ) { hook( sCatchUpData.load() ); }
}

void SoundMixer::SetOutputMode( OutputMode mode ) { KitLock guard( GetKit().lock ); GetKit().requestedMode = mode; }
SoundMixer::OutputMode SoundMixer::GetOutputMode() { KitLock guard( GetKit().lock ); return GetKit().mode; }
unsigned SoundMixer::GetFrequency() { KitLock guard( GetKit().lock ); return GetKit().frequency; }
unsigned SoundMixer::ChooseFrequency( unsigned frequency ) { return ( frequency >= 8000 && frequency <= 192000 ) ? frequency : 44100; }
unsigned SoundMixer::GetMixingPeriod() { return std::max( 1u, GetKit().frequency / 100 ); }
bool SoundMixer::IsInitialized() { KitLock guard( GetKit().lock ); return GetKit().initialized; }

int
SoundMixer::Initialize( unsigned frequency, int sources, int )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( kit.initialized ) { return 1; }
	// The library is opened by the first sound; without it no sound plays (said once).
	if ( ! OpenAL::Load() ) { return 0; }
	kit.frequency = ChooseFrequency( frequency );
	if ( ! AdoptPreparedOutput( kit ) && ! OpenOutput( kit.requestedMode, kit.frequency, kit.device, kit.context, kit.mode ) )
	{
		return 0;
	}
	alcMakeContextCurrent( kit.context );
	kit.count = std::min( (int)kMaxChannels, std::max( 1, sources ) );
	for ( int i = 0; i < kAllChannels; i++ )
	{
		if ( i >= kit.count && i < kSystemBase ) { continue; }
		kit.channels[i] = Channel();
		kit.channels[i].system = IsSystemChannel( i );
		alGenSources( 1, &kit.channels[i].source );
		// Sounds play where the listener is, untouched by distance.
		alSourcei( kit.channels[i].source, AL_SOURCE_RELATIVE, AL_TRUE );
		alSource3f( kit.channels[i].source, AL_POSITION, 0.0f, 0.0f, 0.0f );
	}
	kit.reserved = 0;
	kit.interrupted = false;
	kit.masterVolume = 1.0f;
	kit.framesMixed = 0;
	kit.started = std::chrono::steady_clock::now();
	kit.quit = false;
	kit.renderAsked = false;
	kit.initialized = true;
	kit.thread = std::thread( &RunUpdateThread, &kit );
	CloseAtExit();
	return 1;
}

void
SoundMixer::CloseAtExit()
{
	std::call_once( sAtExit, []() { Teardown::Add( Teardown::kMixer, []( int& ) { QuitAtExit(); } ); } );
}

void
SoundMixer::PrepareOutput( unsigned frequency )
{
	Kit& kit = GetKit();
	OutputMode requested = kDeviceOutput;
	{
		KitLock guard( kit.lock );
		if ( kit.initialized ) { return; }
		requested = kit.requestedMode;
	}
	std::lock_guard< std::mutex > prepare( kit.prepareLock );
	if ( kit.prepareTried || kit.exiting ) { return; }
	kit.prepareTried = true;
	// Before the library loads: an exit from here on waits for this opening and closes it.
	CloseAtExit();
	// Loading the library waits for the system loader, which another thread loading its own
	// libraries may hold for tenths of a second, and even the loopback's context clears
	// megabytes: both happen here, off the thread that asked for the sound.
	if ( ! OpenAL::Load() ) { return; }
	kit.preparedFrequency = ChooseFrequency( frequency );
	kit.preparedRequest = requested;
	OpenOutput( requested, kit.preparedFrequency, kit.preparedDevice, kit.preparedContext, kit.preparedMode );
}

void
SoundMixer::Quit()
{
	Kit& kit = GetKit();
	{
		KitLock guard( kit.lock );
		if ( ! kit.initialized )
		{
			std::lock_guard< std::mutex > prepare( kit.prepareLock );
			CloseUnadoptedOutput( kit );
			kit.prepareTried = false;
			return;
		}
		for ( int i = 0; i < kit.count; i++ ) { Stop( kit, i, false ); }
		// The platform's sounds are told nothing once the kit ends.
		for ( int i = kSystemBase; i < kAllChannels; i++ )
		{
			kit.channels[i].callback = nullptr;
			Stop( kit, i, false );
		}
	}
	{
		std::lock_guard< std::mutex > wait( kit.renderLock );
		kit.quit = true;
		kit.renderWake.notify_all();
	}
	kit.thread.join();
	KitLock guard( kit.lock );
	for ( int i = 0; i < kAllChannels; i++ )
	{
		if ( i < kit.count || i >= kSystemBase ) { alDeleteSources( 1, &kit.channels[i].source ); }
	}
	for ( const Data* d : kit.live )
	{
		Data* data = const_cast< Data* >( d );
		if ( data->buffer ) { alDeleteBuffers( 1, &data->buffer ); }
		if ( ! data->buffers.empty() ) { alDeleteBuffers( (ALsizei)data->buffers.size(), data->buffers.data() ); }
		delete data;
	}
	kit.live.clear();
	alcMakeContextCurrent( nullptr );
	alcDestroyContext( kit.context );
	alcCloseDevice( kit.device );
	kit.context = nullptr;
	kit.device = nullptr;
	kit.initialized = false;
	std::lock_guard< std::mutex > prepare( kit.prepareLock );
	kit.prepareTried = false; // a kit initialised again may prepare its output again
	kit.callback = nullptr;
	kit.callbackData = nullptr;
}

void
SoundMixer::SetPlaybackFinishedCallback( FinishedCallback callback, void* userData )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	kit.callback = callback;
	kit.callbackData = userData;
}

bool
SoundMixer::Render( float* out, size_t frames )
{
	Kit& kit = GetKit();
	{
		KitLock guard( kit.lock );
		if ( ! kit.initialized || kLoopbackOutput != kit.mode ) { return false; }
	}
	if ( 0 == frames ) { return true; }
	std::unique_lock< std::mutex > wait( kit.renderLock );
	// The kit may quit on another thread meanwhile: its thread mixes nothing more then.
	if ( kit.quit ) { return false; }
	kit.renderOut = out;
	kit.renderFrames = frames;
	kit.renderAsked = true;
	kit.renderWake.notify_all();
	kit.renderDone.wait( wait, [&]() { return ! kit.renderAsked; } );
	return ! kit.quit;
}

SoundMixer::Data*
SoundMixer::LoadSample( const char* path, unsigned bufferSize, bool decodeWhole, unsigned maxQueueBuffers,
	unsigned startupBuffers, unsigned buffersQueuedPerUpdate, bool, const char** errorOut )
{
	static thread_local std::string error;
	error.clear();
	Kit& kit = GetKit();
	{
		KitLock guard( kit.lock );
		if ( ! kit.initialized ) { error = "the sound kit is not initialised"; }
	}
	std::unique_ptr< SoundDecoder > decoder;
	if ( error.empty() ) { decoder = SoundDecoder::Open( path, error ); }
	return LoadDecoder( std::move( decoder ), bufferSize, decodeWhole, maxQueueBuffers, startupBuffers,
		buffersQueuedPerUpdate, errorOut, error );
}

SoundMixer::Data*
SoundMixer::LoadStream( std::unique_ptr< SoundDecoder > decoder, unsigned bufferSize, unsigned maxQueueBuffers,
	unsigned startupBuffers, unsigned buffersQueuedPerUpdate, const char** errorOut )
{
	static thread_local std::string error;
	error.clear();
	Kit& kit = GetKit();
	{
		KitLock guard( kit.lock );
		if ( ! kit.initialized ) { error = "the sound kit is not initialised"; }
	}
	if ( ! error.empty() ) { decoder.reset(); }
	else if ( ! decoder ) { error = "no sound"; }
	return LoadDecoder( std::move( decoder ), bufferSize, false, maxQueueBuffers, startupBuffers, buffersQueuedPerUpdate,
		errorOut, error );
}

SoundMixer::Data*
SoundMixer::LoadDecoder( std::unique_ptr< SoundDecoder > decoder, unsigned bufferSize, bool decodeWhole,
	unsigned maxQueueBuffers, unsigned startupBuffers, unsigned buffersQueuedPerUpdate, const char** errorOut,
	std::string& error )
{
	Kit& kit = GetKit();
	if ( ! decoder )
	{
		if ( errorOut ) { *errorOut = error.c_str(); }
		return nullptr;
	}

	std::unique_ptr< Data > data( new Data );
	data->channels = decoder->Channels();
	data->rate = decoder->Rate();
	data->format = 2 == data->channels ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
	if ( decoder->TotalFrames() >= 0 ) { data->totalMs = (int)( decoder->TotalFrames() * 1000 / data->rate ); }

	if ( decodeWhole )
	{
		std::vector< int16_t > samples;
		std::vector< int16_t > block( 4096 * (size_t)data->channels );
		for ( size_t n; 0 != ( n = decoder->Read( block.data(), 4096 ) ); )
		{
			samples.insert( samples.end(), block.begin(), block.begin() + (ptrdiff_t)( n * (size_t)data->channels ) );
		}
		if ( samples.empty() )
		{
			error = "the sound holds no samples";
			if ( errorOut ) { *errorOut = error.c_str(); }
			return nullptr;
		}
		data->predecoded = 1;
		data->totalMs = (int)( (int64_t)( samples.size() / (size_t)data->channels ) * 1000 / data->rate );
		KitLock guard( kit.lock );
		if ( ! kit.initialized ) { return nullptr; }
		alGenBuffers( 1, &data->buffer );
		alBufferData( data->buffer, data->format, samples.data(), (ALsizei)( samples.size() * sizeof( int16_t ) ), data->rate );
		kit.live.insert( data.get() );
		return data.release();
	}

	if ( 0 == decoder->TotalFrames() )
	{
		error = "the sound holds no samples";
		if ( errorOut ) { *errorOut = error.c_str(); }
		return nullptr;
	}
	size_t frameBytes = (size_t)data->channels * sizeof( int16_t );
	data->bufferFrames = std::max< size_t >( 64, std::min< size_t >( bufferSize, 1u << 22 ) / frameBytes );
	data->maxQueue = std::max( 2u, std::min( maxQueueBuffers, 64u ) );
	data->startup = std::max( 1u, std::min( startupBuffers, data->maxQueue ) );
	data->perUpdate = std::max( 1u, std::min( buffersQueuedPerUpdate, data->maxQueue ) );
	data->decoder = std::move( decoder );
	KitLock guard( kit.lock );
	if ( ! kit.initialized ) { return nullptr; }
	data->buffers.resize( data->maxQueue );
	alGenBuffers( (ALsizei)data->buffers.size(), data->buffers.data() );
	data->idle = data->buffers;
	kit.live.insert( data.get() );
	return data.release();
}

bool
SoundMixer::IsPredecoded( const Data* data )
{
	return data && 0 != data->predecoded;
}

bool
SoundMixer::IsLiveData( const Data* data )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	return data && kit.live.count( data ) > 0;
}

void
SoundMixer::FreeData( Data* data )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( ! data || ! kit.live.count( data ) ) { return; }
	if ( StreamInUse( kit, data ) )
	{
		Rtt_Log( "WARNING: audio.dispose: Can't dispose of audio data because it is in use\n" );
		return;
	}
	kit.live.erase( data );
	if ( data->buffer ) { alDeleteBuffers( 1, &data->buffer ); }
	if ( ! data->buffers.empty() ) { alDeleteBuffers( (ALsizei)data->buffers.size(), data->buffers.data() ); }
	delete data;
}

int
SoundMixer::TotalTime( Data* data )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	return ( data && kit.live.count( data ) ) ? data->totalMs : -1;
}

bool
SoundMixer::RewindData( Data* data )
{
	return SeekData( data, 0 );
}

bool
SoundMixer::SeekData( Data* data, int ms )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( ! kit.initialized || ! data || ! kit.live.count( data ) ) { return false; }
	bool playing = false, ok = true;
	for ( int i = 0; i < kit.count; i++ )
	{
		if ( kit.channels[i].data == data )
		{
			playing = true;
			ok = SeekChannelTo( kit, i, ms ) && ok;
		}
	}
	if ( ! playing && ! data->predecoded )
	{
		int64_t frame = (int64_t)std::max( 0, ms ) * data->rate / 1000;
		ok = data->decoder->SeekFrame( frame );
		if ( ok ) { data->startFrame = frame; }
	}
	return ok;
}

int
SoundMixer::PlayChannelTimed( int channel, Data* data, int loops, int ticks )
{
	CatchUp();
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	return Start( kit, channel, data, loops, 0, ticks );
}

int
SoundMixer::FadeInChannelTimed( int channel, Data* data, int loops, int fadeTicks, int ticks )
{
	CatchUp();
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	return Start( kit, channel, data, loops, fadeTicks, ticks );
}

int
SoundMixer::PlaySystem( Data* data, int loops, FinishedCallback callback, void* userData )
{
	CatchUp();
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	int index = Start( kit, kAnySystemChannel, data, loops, 0, -1 );
	if ( index >= 0 )
	{
		kit.channels[index].volume = 1.0f;
		ApplyGain( kit.channels[index], 1.0f );
		kit.channels[index].callback = callback;
		kit.channels[index].userData = userData;
	}
	return index;
}

namespace
{

// The system channel while it plays userData's sound, else null.
Channel*
SystemChannelOf( Kit& kit, int channel, void* userData )
{
	if ( ! kit.initialized || ! IsSystemChannel( channel ) ) { return nullptr; }
	Channel& c = kit.channels[channel];
	return ( c.data && userData && c.userData == userData ) ? &c : nullptr;
}

} // anonymous namespace

bool
SoundMixer::HaltSystem( int channel, void* userData )
{
	CatchUp();
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	Channel* c = SystemChannelOf( kit, channel, userData );
	if ( c )
	{
		c->callback = nullptr;
		Stop( kit, channel, false );
	}
	size_t kept = 0;
	for ( const Notice& n : kit.notices )
	{
		if ( ! ( IsSystemChannel( n.channel ) && n.userData == userData ) ) { kit.notices[kept++] = n; }
	}
	kit.notices.resize( kept );
	return nullptr != c;
}

bool
SoundMixer::PauseSystem( int channel, void* userData, bool pause )
{
	CatchUp();
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	Channel* c = SystemChannelOf( kit, channel, userData );
	if ( ! c || c->paused == pause ) { return false; }
	c->paused = pause;
	if ( pause ) { alSourcePause( c->source ); }
	else { alSourcePlay( c->source ); }
	return true;
}

bool
SoundMixer::SetVolumeSystem( int channel, void* userData, float volume )
{
	CatchUp();
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	Channel* c = SystemChannelOf( kit, channel, userData );
	if ( ! c ) { return false; }
	c->volume = Clamp01( volume );
	ApplyGain( *c, c->volume );
	return true;
}

int
SoundMixer::PauseChannel( int channel )
{
	return ForChannels( channel, []( Kit& kit, int i )
	{
		Channel& c = kit.channels[i];
		if ( ! c.data || c.paused ) { return false; }
		alSourcePause( c.source );
		c.paused = true;
		c.pausedAt = Now( kit );
		return true;
	} );
}

int
SoundMixer::ResumeChannel( int channel )
{
	return ForChannels( channel, []( Kit& kit, int i )
	{
		Channel& c = kit.channels[i];
		if ( ! c.data || ! c.paused ) { return false; }
		// Time limits and fades leave the pause out.
		double paused = Now( kit ) - c.pausedAt;
		if ( c.expireAt >= 0.0 ) { c.expireAt += paused; }
		c.fadeStart += paused;
		c.paused = false;
		alSourcePlay( c.source );
		return true;
	} );
}

int
SoundMixer::HaltChannel( int channel )
{
	return ForChannels( channel, []( Kit& kit, int i )
	{
		if ( ! kit.channels[i].data ) { return false; }
		Stop( kit, i, false );
		return true;
	} );
}

int
SoundMixer::RewindChannel( int channel )
{
	return SeekChannel( channel, 0 );
}

int
SoundMixer::SeekChannel( int channel, int ms )
{
	return ForChannels( channel, [ms]( Kit& kit, int i ) { return SeekChannelTo( kit, i, ms ); } );
}

int
SoundMixer::ExpireChannel( int channel, int ms )
{
	return ForChannels( channel, [ms]( Kit& kit, int i )
	{
		Channel& c = kit.channels[i];
		if ( ! c.data ) { return false; }
		c.expireAt = ms >= 0 ? Now( kit ) + ms : -1.0; // negative: no limit
		return true;
	} );
}

int
SoundMixer::FadeOutChannel( int channel, int ms )
{
	return ForChannels( channel, [ms]( Kit& kit, int i )
	{
		Channel& c = kit.channels[i];
		if ( ! c.data ) { return false; }
		ALfloat gain = c.gain;
		c.fading = true;
		c.fadeIn = false;
		c.haltAfterFade = true;
		c.fadeStart = Now( kit );
		c.fadeLength = std::max( 0, ms );
		c.fadeFrom = gain;
		c.fadeTo = 0.0f;
		return true;
	} );
}

int
SoundMixer::FadeChannel( int channel, int ms, float volume )
{
	return ForChannels( channel, [ms, volume]( Kit& kit, int i )
	{
		Channel& c = kit.channels[i];
		if ( ! c.data ) { return false; }
		ALfloat gain = c.gain;
		c.fading = true;
		c.fadeIn = false;
		c.haltAfterFade = false;
		c.fadeStart = Now( kit );
		c.fadeLength = std::max( 0, ms );
		c.fadeFrom = gain;
		c.fadeTo = Clamp01( volume );
		return true;
	} );
}

int
SoundMixer::ReserveChannels( int n )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( ! kit.initialized ) { return -1; }
	if ( n >= 0 ) { kit.reserved = std::min( n, kit.count ); }
	return kit.reserved;
}

int
SoundMixer::AllocateChannels( int )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	return kit.initialized ? kit.count : -1;
}

unsigned
SoundMixer::GetSource( int channel )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	return ( kit.initialized && ValidChannel( kit, channel ) ) ? kit.channels[channel].source : 0;
}

int
SoundMixer::GetChannel( unsigned source )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	return kit.initialized ? ChannelOfSource( kit, source ) : -1;
}

int
SoundMixer::FindFreeChannel( int startChannel )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( ! kit.initialized ) { return -1; }
	for ( int i = std::max( startChannel, kit.reserved ); i < kit.count; i++ )
	{
		if ( ! kit.channels[i].data ) { return i; }
	}
	return -1;
}

int SoundMixer::IsActiveChannel( int channel ) { return ChannelQuery( channel, &IsActive ); }
int SoundMixer::IsPlayingChannel( int channel ) { return ChannelQuery( channel, &IsPlaying ); }
int SoundMixer::IsPausedChannel( int channel ) { return ChannelQuery( channel, &IsPaused ); }
int SoundMixer::IsActiveSource( unsigned source ) { return IsActiveChannel( GetChannel( source ) ); }
int SoundMixer::IsPlayingSource( unsigned source ) { return IsPlayingChannel( GetChannel( source ) ); }
int SoundMixer::IsPausedSource( unsigned source ) { return IsPausedChannel( GetChannel( source ) ); }

int SoundMixer::CountAllFreeChannels() { return CountChannels( false, false ); }
int SoundMixer::CountUnreservedFreeChannels() { return CountChannels( false, true ); }
int SoundMixer::CountAllUsedChannels() { return CountChannels( true, false ); }
int SoundMixer::CountUnreservedUsedChannels() { return CountChannels( true, true ); }

bool
SoundMixer::SetVolumeChannel( int channel, float volume )
{
	return ForChannels( channel, [volume]( Kit&, int i )
	{
		Channel& c = GetKit().channels[i];
		c.volume = Clamp01( volume );
		// The volume set ends a fade to a volume (the last call wins); a fade-in goes on up
		// to it, a fade-out down from where it is.
		if ( c.fading && ! c.fadeIn && ! c.haltAfterFade ) { c.fading = false; }
		if ( ! c.fading ) { ApplyGain( c, c.volume ); }
		return true;
	} ) >= 0;
}

bool
SoundMixer::SetMaxVolumeChannel( int channel, float volume )
{
	return ForChannels( channel, [volume]( Kit& kit, int i )
	{
		kit.channels[i].maxVolume = Clamp01( volume );
		ApplyLimits( kit.channels[i] );
		return true;
	} ) >= 0;
}

bool
SoundMixer::SetMinVolumeChannel( int channel, float volume )
{
	return ForChannels( channel, [volume]( Kit& kit, int i )
	{
		kit.channels[i].minVolume = Clamp01( volume );
		ApplyLimits( kit.channels[i] );
		return true;
	} ) >= 0;
}

namespace
{

// A channel's value, or for -1 the mean over all channels.
float
ChannelValue( int channel, float Channel::*field )
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( ! kit.initialized || kit.count <= 0 ) { return -1.0f; }
	if ( channel >= 0 ) { return ValidChannel( kit, channel ) ? kit.channels[channel].*field : -1.0f; }
	float sum = 0.0f;
	for ( int i = 0; i < kit.count; i++ ) { sum += kit.channels[i].*field; }
	return sum / (float)kit.count;
}

} // namespace

float SoundMixer::GetVolumeChannel( int channel ) { return ChannelValue( channel, &Channel::volume ); }
float SoundMixer::GetMaxVolumeChannel( int channel ) { return ChannelValue( channel, &Channel::maxVolume ); }
float SoundMixer::GetMinVolumeChannel( int channel ) { return ChannelValue( channel, &Channel::minVolume ); }

bool
SoundMixer::SetMasterVolume( float volume )
{
	CatchUp();
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( ! kit.initialized ) { return false; }
	// Volumes run from 0 to 1, the master volume as a channel's: a louder master would
	// push sources past full scale.
	kit.masterVolume = Clamp01( volume );
	for ( int i = 0; i < kit.count; i++ )
	{
		Channel& c = kit.channels[i];
		ApplyLimits( c );
		ApplyGain( c, c.gain );
	}
	return true;
}

float
SoundMixer::GetMasterVolume()
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	return kit.initialized ? kit.masterVolume : -1.0f;
}

bool
SoundMixer::BeginInterruption()
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( ! kit.initialized || kit.interrupted ) { return false; }
	kit.interrupted = true;
	if ( kDeviceOutput == kit.mode ) { alcDevicePauseSOFT( kit.device ); }
	return true;
}

bool
SoundMixer::EndInterruption()
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	if ( ! kit.initialized || ! kit.interrupted ) { return false; }
	kit.interrupted = false;
	if ( kDeviceOutput == kit.mode ) { alcDeviceResumeSOFT( kit.device ); }
	return true;
}

bool
SoundMixer::IsInInterruption()
{
	Kit& kit = GetKit();
	KitLock guard( kit.lock );
	return kit.initialized && kit.interrupted;
}

} // namespace Rtt
