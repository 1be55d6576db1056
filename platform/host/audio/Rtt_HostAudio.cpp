#include "platform/host/audio/Rtt_HostAudio.h"
#include "Core/Rtt_SystemLibrary.h"
#include "Core/Rtt_Teardown.h"

#include "Audio/Rtt_LuaLibAudio.h"
#include "Audio/Rtt_PlatformOpenALPlayer.h"
#include "Audio/Rtt_SoundMixer.h"
#include "Lua/Rtt_LuaContext.h"
#include "Platform/Rtt_ListenerNotifier.h"
#include "Runtime/Rtt_Runtime.h"
#include "platform/host/process/Rtt_HostEnvironment.h"
#include "platform/host/audio/Rtt_HostSoundCodecs.h"
#include "platform/host/audio/Rtt_HostSoundFeed.h"
#include "platform/host/audio/Rtt_HostSoundRelay.h"
#include "platform/ios/Rtt_IPhoneAudioSessionManager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rtt
{

namespace
{

// The runtime's sound player: the configuration's frequency, then the shared player with an
// event target on the runtime's Lua state (one-shot listeners).
MRuntimeAudioPlayer*
MakePlayer( Runtime& runtime )
{
	PlatformOpenALPlayer::SetFrequency( runtime.GetContentSettings().audioPlayFrequency );
	PlatformOpenALPlayer* player = PlatformOpenALPlayer::GetInstance();
	if ( runtime.VMContext() ) { player->SetEventTarget( new ListenerNotifier( runtime.VMContext()->GetHandle(), false ) ); }
	return player;
}

void
PutU16( uint8_t* p, uint32_t v )
{
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)( v >> 8 );
}

void
PutU32( uint8_t* p, uint32_t v )
{
	PutU16( p, v & 0xFFFF );
	PutU16( p + 2, v >> 16 );
}

// The 44-byte header of a 16-bit stereo PCM WAV holding frames frames.
void
MakeHeader( uint8_t* h, unsigned rate, uint64_t frames )
{
	uint64_t bytes64 = frames * 4;
	uint32_t bytes = bytes64 > 0xFFFFFFD3u ? 0xFFFFFFD3u : (uint32_t)bytes64;
	memcpy( h, "RIFF", 4 );
	PutU32( h + 4, 36 + bytes );
	memcpy( h + 8, "WAVEfmt ", 8 );
	PutU32( h + 16, 16 );
	PutU16( h + 20, 1 ); // PCM
	PutU16( h + 22, 2 );
	PutU32( h + 24, rate );
	PutU32( h + 28, rate * 4 );
	PutU16( h + 32, 4 );
	PutU16( h + 34, 16 );
	memcpy( h + 36, "data", 4 );
	PutU32( h + 40, bytes );
}

// Writes all of size bytes at offset (pwrite may write less than asked).
bool
WriteAt( int fd, const void* bytes, size_t size, off_t offset )
{
	const uint8_t* p = static_cast< const uint8_t* >( bytes );
	while ( size > 0 )
	{
		ssize_t n = pwrite( fd, p, size, offset );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n <= 0 ) { return false; }
		p += n;
		size -= (size_t)n;
		offset += n;
	}
	return true;
}

// What a signal handler needs to complete the file: lock-free atomics only, updated after
// each block of samples is written.
std::atomic< int > sFile( -1 );
std::atomic< unsigned > sRate( 44100 );
std::atomic< uint64_t > sFrames( 0 );
HostAudio* sLive = nullptr; // main thread only

} // namespace

void
HostAudio::FinishOnSignal()
{
	int fd = sFile.exchange( -1 );
	if ( fd < 0 ) { return; }
	// The signal can arrive between a block's write and the count that follows it, or on
	// another thread while a block is being written: the header counts the whole frames the
	// file holds, and the file is cut to them (fstat and ftruncate are safe in a handler).
	uint64_t frames = sFrames.load();
	struct stat info;
	if ( 0 == fstat( fd, &info ) && info.st_size >= 44 ) { frames = (uint64_t)( info.st_size - 44 ) / 4; }
	uint8_t header[44];
	MakeHeader( header, sRate.load(), frames );
	WriteAt( fd, header, sizeof( header ), 0 );
	if ( 0 != ftruncate( fd, (off_t)( 44 + frames * 4 ) ) ) { /* the header still says what it holds */ }
	close( fd );
}

void
HostAudio::PrepareEnvironment()
{
	// The library opens only when the game first uses sound, maybe confined by then (its
	// configuration files stay readable: HostConfinement::AllowSystem), and mixes on the
	// loopback device alone. Its back-end is the one that plays nothing, unless the user
	// chose one: probing would start the sound server's client.
	HostEnvironment::Set( "ALSOFT_DRIVERS", "null", false );
}

HostAudio::HostAudio( bool headless, const std::string& wavPath )
:	fPlays( ! headless && wavPath.empty() ),
	fFeedStop( 0 ),
	fPath( wavPath ),
	fFile( -1 ),
	fRate( 0 ),
	fFrames( 0 )
{
	SoundMixer::SetOutputMode( SoundMixer::kLoopbackOutput );
	// A run that plays nothing on the desktop (headless, or writing its sound to a file
	// instead) ends the relay, if one was started.
	if ( ! fPlays ) { HostSoundRelay::CloseInGame(); }
	else { fMix.resize( HostSoundRelay::kMaxFrames * 2 ); }
	IPhoneAudioSessionManager::InstallAsSessionFactory();
	// The sound module is opened by the first sound loaded; it stays open until the process
	// ends, and its loader stays installed with it.
	HostSoundCodecs::Install();
	Runtime::SetAudioPlayerFactory( &MakePlayer );
	LuaContext::RegisterEngineLibrary( LuaContext::kAudioLibrary, &LuaLibAudio::Open );
	// An ending from inside the run (os.exit, a Lua panic, a signal) leaves this object's
	// destructor out: the run's ending completes the file, after the sound kit stopped.
	static bool sAtEnd = false;
	if ( ! sAtEnd )
	{
		sAtEnd = true;
		Teardown::Add( Teardown::kFiles, []( int& ) { if ( sLive ) { sLive->Finish(); } } );
	}
	sLive = this;
}

HostAudio::~HostAudio()
{
	FollowClock( nullptr );
	if ( fFeed ) { fFeed->Stop(); }
	if ( fFeedStop ) { Teardown::Remove( fFeedStop ); }
	Finish();
	if ( this == sLive ) { sLive = nullptr; }
	Runtime::SetAudioPlayerFactory( nullptr );
	LuaContext::RegisterEngineLibrary( LuaContext::kAudioLibrary, nullptr );
	IPhoneAudioSessionManager::UninstallSessionFactory();
}

bool
HostAudio::Open( std::string& error )
{
	if ( fPath.empty() ) { return true; }
	fFile = open( fPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644 );
	if ( fFile < 0 )
	{
		error = strerror( errno );
		return false;
	}
	uint8_t header[44];
	MakeHeader( header, 44100, 0 );
	if ( ! WriteAt( fFile, header, sizeof( header ), 0 ) )
	{
		error = strerror( errno );
		close( fFile );
		fFile = -1;
		return false;
	}
	sFrames.store( 0 );
	sRate.store( 44100 );
	sFile.store( fFile );
	return true;
}

void
HostAudio::Mix( size_t frames, int16_t* pcm )
{
	bool mixed = SoundMixer::IsInitialized() && SoundMixer::GetFrequency() == fRate && SoundMixer::Render( fMix.data(), frames );
	if ( ! mixed ) { std::fill( fMix.begin(), fMix.begin() + (ptrdiff_t)( frames * 2 ), 0.0f ); }
	for ( size_t i = 0; i < frames * 2; i++ )
	{
		float v = fMix[i] != fMix[i] ? 0.0f : std::min( 1.0f, std::max( -1.0f, fMix[i] ) );
		pcm[i] = (int16_t)std::lrint( v * 32767.0f );
	}
	uint64_t written = fFrames;
	fFrames += frames;
	if ( fFile < 0 ) { return; }
	if ( WriteAt( fFile, pcm, frames * 2 * sizeof( int16_t ), (off_t)( 44 + written * 4 ) ) )
	{
		sRate.store( fRate );
		sFrames.store( fFrames );
	}
}

void
HostAudio::AdvanceTo( double ms )
{
	if ( fPlays ) { return; }
	if ( 0 == fRate )
	{
		// Fixed at the first frame, once the configuration gave the player its frequency.
		fRate = SoundMixer::IsInitialized() ? SoundMixer::GetFrequency() : SoundMixer::ChooseFrequency( PlatformOpenALPlayer::GetFrequency() );
	}
	uint64_t target = (uint64_t)std::llround( std::max( 0.0, ms ) * fRate / 1000.0 );
	if ( target <= fFrames ) { return; }
	size_t frames = (size_t)( target - fFrames );
	if ( fMix.size() < frames * 2 )
	{
		fMix.resize( frames * 2 );
		fPcm.resize( frames * 2 );
	}
	Mix( frames, fPcm.data() );
}

void
HostAudio::FollowClock( std::function< double() > now )
{
	SoundMixer::SetCatchUpHook( nullptr, nullptr );
	fClock = std::move( now );
	fClockThread = std::this_thread::get_id();
	if ( fClock && ! fPlays ) { SoundMixer::SetCatchUpHook( &HostAudio::CatchUp, this ); }
}

void
HostAudio::CatchUp( void* self )
{
	// Only the thread that drives the output renders: the game's, never a decoder's.
	HostAudio* audio = static_cast< HostAudio* >( self );
	if ( std::this_thread::get_id() != audio->fClockThread || ! audio->fClock ) { return; }
	double now = audio->fClock();
	if ( now >= 0.0 ) { audio->AdvanceTo( now ); }
}

void
HostAudio::RenderForFeed( int16_t* pcm, size_t frames )
{
	// The file starts with the mixer, at its rate.
	if ( 0 == fRate && SoundMixer::IsInitialized() ) { fRate = SoundMixer::GetFrequency(); }
	if ( 0 == fRate )
	{
		std::fill( pcm, pcm + frames * 2, (int16_t)0 );
		return;
	}
	Mix( std::min( frames, fMix.size() / 2 ), pcm );
}

void
HostAudio::Play()
{
	if ( ! fPlays || fFeed ) { return; }
	fFeed.reset( new HostSoundFeed( HostSoundRelay::PlaybackChannel(), [this]( int16_t* pcm, size_t frames ) { RenderForFeed( pcm, frames ); } ) );
	// Stopped before the mixer, whose rendering it waits for.
	fFeedStop = Teardown::Add( Teardown::kRecorder, [this]( int& ) { fFeed->Stop(); } );
	// The relay ends when the game's ends of its channels close: once the recordings, which
	// use them too, stopped.
	static bool sClosesChannels = false;
	if ( ! sClosesChannels )
	{
		sClosesChannels = true;
		Teardown::Add( Teardown::kMixer, []( int& ) { HostSoundRelay::CloseInGame(); } );
	}
	fFeed->Start();
}

void
HostAudio::Finish()
{
	if ( fFile < 0 ) { return; }
	// The signal handler no longer touches the file.
	if ( sFile.exchange( -1 ) < 0 ) { fFile = -1; return; }
	uint8_t header[44];
	MakeHeader( header, fRate ? fRate : 44100, sFrames.load() );
	WriteAt( fFile, header, sizeof( header ), 0 );
	close( fFile );
	fFile = -1;
}

} // namespace Rtt
