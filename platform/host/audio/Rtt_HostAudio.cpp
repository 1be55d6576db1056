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
#include "platform/host/audio/Rtt_HostSoundAccess.h"
#include "platform/host/audio/Rtt_HostSoundCodecs.h"
#include "platform/ios/Rtt_IPhoneAudioSessionManager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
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

// The sound libraries print their own errors to standard error when there is no device (a
// dozen lines for one missing card); the engine says it once instead, when the device does
// not open. The sound library's level is set with the environment (PrepareEnvironment).
void
NoLibraryMessage( const char*, int, const char*, int, const char*, ... )
{
}

void
QuietSoundLibraries()
{
	static bool sDone = false;
	if ( sDone ) { return; }
	sDone = true;
	// The device library the sound library loads later is this same loaded copy.
	typedef void ( *Handler )( const char*, int, const char*, int, const char*, ... );
	if ( void* alsa = OpenSystemLibrary( "libasound.so.2", RTLD_NOW | RTLD_LOCAL ) )
	{
		typedef int ( *SetHandler )( Handler );
		if ( auto set = (SetHandler)dlsym( alsa, "snd_lib_error_set_handler" ) ) { set( &NoLibraryMessage ); }
	}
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
HostAudio::PrepareEnvironment( bool loopback, const std::string& wavPath )
{
	if ( loopback )
	{
		// A loopback run mixes on the loopback device alone and opens the library only when
		// the game first uses sound, maybe confined by then (its configuration files stay
		// readable: HostConfinement::AllowSystem). Its back-end is the one that plays
		// nothing, unless the user chose one: probing would start the sound server's client
		// (tens of milliseconds, and files the confinement no longer allows).
		HostEnvironment::Set( "ALSOFT_DRIVERS", "null", false );
	}
	else if ( wavPath.empty() )
	{
		// A level the user set is kept.
		HostEnvironment::Set( "ALSOFT_LOGLEVEL", "0", false );
	}
	// A window's sound and microphone open the machine's devices once the game is confined.
	HostSoundAccess::PrepareEnvironment( ! loopback );
}

HostAudio::HostAudio( bool loopback, const std::string& wavPath )
:	fLoopback( loopback || ! wavPath.empty() ),
	fPath( wavPath ),
	fFile( -1 ),
	fRate( 0 ),
	fFrames( 0 )
{
	SoundMixer::SetOutputMode( fLoopback ? SoundMixer::kLoopbackOutput : SoundMixer::kDeviceOutput );
	if ( ! fLoopback ) { QuietSoundLibraries(); }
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
HostAudio::AdvanceTo( double ms )
{
	// A window run whose device did not open mixes on the loopback too, so that channels end.
	bool fallback = SoundMixer::IsInitialized() && SoundMixer::kLoopbackOutput == SoundMixer::GetOutputMode();
	if ( ! fLoopback && ! fallback ) { return; }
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
	bool mixed = SoundMixer::IsInitialized() && SoundMixer::GetFrequency() == fRate && SoundMixer::Render( fMix.data(), frames );
	if ( ! mixed ) { std::fill( fMix.begin(), fMix.begin() + (ptrdiff_t)( frames * 2 ), 0.0f ); }
	uint64_t written = fFrames;
	fFrames = target;
	if ( fFile < 0 ) { return; }
	for ( size_t i = 0; i < frames * 2; i++ )
	{
		float v = fMix[i] != fMix[i] ? 0.0f : std::min( 1.0f, std::max( -1.0f, fMix[i] ) );
		fPcm[i] = (int16_t)std::lrint( v * 32767.0f );
	}
	if ( WriteAt( fFile, fPcm.data(), frames * 2 * sizeof( int16_t ), (off_t)( 44 + written * 4 ) ) )
	{
		sRate.store( fRate );
		sFrames.store( fFrames );
	}
}

void
HostAudio::FollowClock( std::function< double() > now )
{
	SoundMixer::SetCatchUpHook( nullptr, nullptr );
	fClock = std::move( now );
	fClockThread = std::this_thread::get_id();
	if ( fClock ) { SoundMixer::SetCatchUpHook( &HostAudio::CatchUp, this ); }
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
