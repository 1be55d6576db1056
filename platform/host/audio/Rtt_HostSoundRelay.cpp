#include "platform/host/audio/Rtt_HostSoundRelay.h"
#include "platform/host/process/Rtt_HostConfinement.h"
#include "platform/host/process/Rtt_HostSelfSpawn.h"

#include "Core/Rtt_SystemLibrary.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Rtt
{

namespace
{

// The relay is lumora started again with the mark LUMORA_SOUND_RELAY=<the starter's process
// id>; the playback and capture channels are its descriptors 3 and 4.
const char kMark[] = "LUMORA_SOUND_RELAY";
const int kPlaybackDescriptor = 3;
const int kCaptureDescriptor = 4;
// Signals sent to lumora's process group do not end it: it ends with its channels, or with
// the process that started it.
const int kIgnored[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE };
// The least time between two tries to open the devices.
const std::chrono::milliseconds kRetryPause( 500 );

// [0] the game's end, [1] the relay's.
int sPlayback[2] = { -1, -1 };
int sCapture[2] = { -1, -1 };
pid_t sRelay = 0;
std::vector< std::string > sEnvironment;

void
CloseAt( int& fd )
{
	if ( fd >= 0 ) { close( fd ); }
	fd = -1;
}

bool
SendMessage( int fd, uint32_t kind, uint32_t sequence, uint32_t value )
{
	const HostSoundRelay::Message m = { kind, sequence, value };
	return (ssize_t)sizeof( m ) == send( fd, &m, sizeof( m ), MSG_DONTWAIT | MSG_NOSIGNAL );
}

// A message of exactly a head's size (anything else is no message: 0 kind).
HostSoundRelay::Message
ReceiveMessage( int fd, bool& outEnded )
{
	HostSoundRelay::Message m = { 0, 0, 0 };
	uint8_t bytes[sizeof( m ) + 1];
	ssize_t n;
	while ( ( n = recv( fd, bytes, sizeof( bytes ), MSG_DONTWAIT ) ) < 0 && EINTR == errno ) {}
	outEnded = 0 == n || ( n < 0 && EAGAIN != errno && EWOULDBLOCK != errno );
	if ( (ssize_t)sizeof( m ) == n ) { memcpy( &m, bytes, sizeof( m ) ); }
	return m;
}

bool
ValidRate( uint32_t rate )
{
	return rate >= HostSoundRelay::kMinRate && rate <= HostSoundRelay::kMaxRate;
}

// The frames of a device buffer at the rate: the power of two nearest above 10 ms. The game
// renders the buffers ahead of the one playing (Relay::AskAhead), and the server keeps more
// than a buffer (kServerLatencyMs), so a sound thread that waits a while for a processor on a
// loaded machine is not heard as a gap.
uint16_t
BufferFrames( unsigned rate )
{
	unsigned frames = 64;
	while ( frames < rate / 100 && frames < HostSoundRelay::kMaxFrames ) { frames *= 2; }
	return (uint16_t)frames;
}

// What the sound server holds of the relay's output, in milliseconds, unless the user chose
// otherwise: the server's client asks for one buffer, which runs dry whenever the relay's
// thread is late by as much; this keeps the sound from audio.play to the server about as late
// as the sound library's own buffering did when the game played to the server itself.
const char kServerLatencyMs[] = "50";

// The ALSA library prints its own errors on standard error when there is no device (a dozen
// lines for one missing card): the game says it once instead (kNoOutput). The copy that SDL
// loads later is this same loaded one.
void
NoLibraryMessage( const char*, int, const char*, int, const char*, ... )
{
}

void
QuietSoundLibraries()
{
	typedef void ( *Handler )( const char*, int, const char*, int, const char*, ... );
	if ( void* alsa = OpenSystemLibrary( "libasound.so.2", RTLD_NOW | RTLD_LOCAL ) )
	{
		typedef int ( *SetHandler )( Handler );
		if ( auto set = (SetHandler)dlsym( alsa, "snd_lib_error_set_handler" ) ) { set( &NoLibraryMessage ); }
	}
}

std::string
AbsoluteVariable( const char* name )
{
	const char* value = getenv( name );
	return value && '/' == value[0] ? std::string( value ) : std::string();
}

bool
IsSocket( const std::string& path )
{
	struct stat st;
	return ! path.empty() && 0 == stat( path.c_str(), &st ) && S_ISSOCK( st.st_mode );
}

// Where no server is named, the one in the user's runtime folder (where the server's client
// looks first) is named to the client: the client would otherwise also check that the folder
// is its user's, and complain on the terminal where it is not (root reaching a user's server).
void
NameTheRuntimeFoldersServer()
{
	const char* named = getenv( "PULSE_SERVER" );
	if ( named && named[0] ) { return; }
	std::string runtime = AbsoluteVariable( "PULSE_RUNTIME_PATH" );
	if ( runtime.empty() )
	{
		std::string xdg = AbsoluteVariable( "XDG_RUNTIME_DIR" );
		if ( ! xdg.empty() ) { runtime = xdg + "/pulse"; }
	}
	if ( IsSocket( runtime + "/native" ) ) { setenv( "PULSE_SERVER", ( "unix:" + runtime + "/native" ).c_str(), 1 ); }
}

// SDL's audio, opened in the relay's process only.
struct RelaySdl
{
	decltype( &SDL_InitSubSystem ) InitSubSystem;
	decltype( &SDL_QuitSubSystem ) QuitSubSystem;
	decltype( &SDL_SetHintWithPriority ) SetHintWithPriority;
	decltype( &SDL_GetCurrentAudioDriver ) GetCurrentAudioDriver;
	decltype( &SDL_OpenAudioDevice ) OpenAudioDevice;
	decltype( &SDL_CloseAudioDevice ) CloseAudioDevice;
	decltype( &SDL_PauseAudioDevice ) PauseAudioDevice;
	decltype( &SDL_GetAudioDeviceStatus ) GetAudioDeviceStatus;

	bool Load()
	{
		void* library = OpenSystemLibrary( "libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL );
		if ( ! library ) { return false; }
		bool all = true;
		auto find = [&]( auto& function, const char* name )
		{
			function = reinterpret_cast< std::remove_reference_t< decltype( function ) > >( dlsym( library, name ) );
			all = all && function;
		};
		find( InitSubSystem, "SDL_InitSubSystem" );
		find( QuitSubSystem, "SDL_QuitSubSystem" );
		find( SetHintWithPriority, "SDL_SetHintWithPriority" );
		find( GetCurrentAudioDriver, "SDL_GetCurrentAudioDriver" );
		find( OpenAudioDevice, "SDL_OpenAudioDevice" );
		find( CloseAudioDevice, "SDL_CloseAudioDevice" );
		find( PauseAudioDevice, "SDL_PauseAudioDevice" );
		find( GetAudioDeviceStatus, "SDL_GetAudioDeviceStatus" );
		return all;
	}
};

// The relay's process: one thread that keeps the devices open as the game asks, and SDL's
// audio threads, which call Play and Record.
class Relay
{
	public:
		Relay( const RelaySdl& sdl )
		:	fSdl( sdl ),
			fPacket( sizeof( HostSoundRelay::Message ) + HostSoundRelay::kMaxFrames * 4 + 1 ),
			fRecorded( sizeof( HostSoundRelay::Message ) + HostSoundRelay::kMaxCaptureSamples * 2 ),
			fQueue( (size_t)HostSoundRelay::kMaxFrames * 2 * 3 )
		{
		}

		void Run();

	private:
		static void SDLCALL Play( void* self, Uint8* stream, int length );
		void Take( const uint8_t* packet, size_t size );
		void TakeArrived();
		void AskAhead( uint32_t frames );
		static void SDLCALL Record( void* self, Uint8* stream, int length );

		// The default output or input, started, at the rate (0: none opened).
		SDL_AudioDeviceID Open( bool capture, unsigned rate, Uint8 channels, SDL_AudioCallback callback );
		bool KeepDevices();
		bool Retrying() const;
		void CloseDevices();

	private:
		const RelaySdl& fSdl;
		std::vector< uint8_t > fPacket; // the playback callback's
		std::vector< uint8_t > fRecorded; // the capture callback's
		uint32_t fSequence = 0;
		// The playback callback's: requests sent and not yet answered, in order, and the
		// frames that came for them (16-bit stereo samples in a ring).
		enum { kMostAwaited = 4 };
		struct Awaited
		{
			uint32_t sequence;
			uint32_t frames;
		};
		Awaited fAwaited[kMostAwaited] = {};
		size_t fAwaitedFirst = 0;
		size_t fAwaitedCount = 0;
		std::vector< int16_t > fQueue; // 3 of the largest buffers
		size_t fQueueFirst = 0;
		size_t fQueued = 0; // samples
		unsigned fRate = 0; // of the game's mixer; 0 until it said
		unsigned fCaptureRate = 0; // asked for; 0: not recording
		unsigned fInputRate = 0; // of the open input
		SDL_AudioDeviceID fOutput = 0;
		SDL_AudioDeviceID fInput = 0;
		bool fStarted = false; // SDL's audio
		std::string fDriver; // the first that worked, used again after a loss
		bool fWarned = false;
		std::chrono::steady_clock::time_point fNextTry;
		std::chrono::steady_clock::time_point fInputTried; // when the input was last opened
};

// Frames the game sent for a request still awaited are queued; anything else is dropped.
void
Relay::Take( const uint8_t* packet, size_t size )
{
	HostSoundRelay::Message m;
	if ( size < sizeof( m ) ) { return; }
	memcpy( &m, packet, sizeof( m ) );
	if ( HostSoundRelay::kFrames != m.kind ) { return; }
	// Requests are answered in order: one the game passed over is no longer awaited.
	while ( fAwaitedCount > 0 && (int32_t)( m.sequence - fAwaited[fAwaitedFirst].sequence ) > 0 )
	{
		fAwaitedFirst = ( fAwaitedFirst + 1 ) % kMostAwaited;
		fAwaitedCount--;
	}
	if ( 0 == fAwaitedCount ) { return; }
	const Awaited& first = fAwaited[fAwaitedFirst];
	if ( m.sequence != first.sequence || m.value != first.frames || size != sizeof( m ) + (size_t)m.value * 4 ) { return; }
	fAwaitedFirst = ( fAwaitedFirst + 1 ) % kMostAwaited;
	fAwaitedCount--;
	const size_t room = fQueue.size() - fQueued;
	const size_t frames = std::min< size_t >( m.value, room / 2 );
	for ( size_t i = 0; i < frames * 2; i++ )
	{
		int16_t sample;
		memcpy( &sample, packet + sizeof( m ) + i * 2, 2 );
		fQueue[( fQueueFirst + fQueued + i ) % fQueue.size()] = sample;
	}
	fQueued += frames * 2;
}

// Takes every packet that came, without waiting.
void
Relay::TakeArrived()
{
	for ( ;; )
	{
		ssize_t n = recv( kPlaybackDescriptor, fPacket.data(), fPacket.size(), MSG_DONTWAIT );
		if ( n <= 0 ) { return; }
		Take( fPacket.data(), (size_t)n );
	}
}

// Asks for the next buffers until what is queued and awaited covers three buffers of frames:
// the game renders two buffers ahead, so the callback finds them waiting and never waits itself.
void
Relay::AskAhead( uint32_t frames )
{
	size_t awaited = 0;
	for ( size_t i = 0; i < fAwaitedCount; i++ ) { awaited += fAwaited[( fAwaitedFirst + i ) % kMostAwaited].frames; }
	while ( fQueued / 2 + awaited < (size_t)frames * 3 && fAwaitedCount < kMostAwaited )
	{
		const uint32_t sequence = ++fSequence;
		if ( ! SendMessage( kPlaybackDescriptor, HostSoundRelay::kRequest, sequence, frames ) ) { return; }
		fAwaited[( fAwaitedFirst + fAwaitedCount ) % kMostAwaited] = { sequence, frames };
		fAwaitedCount++;
		awaited += frames;
	}
}

void
Relay::Play( void* self, Uint8* stream, int length )
{
	Relay& relay = *static_cast< Relay* >( self );
	memset( stream, 0, (size_t)std::max( 0, length ) );
	const uint32_t frames = (uint32_t)std::max( 0, length ) / 4;
	if ( 0 == frames || frames > HostSoundRelay::kMaxFrames ) { return; }
	relay.TakeArrived();
	relay.AskAhead( frames );
	// Only when the game is behind (the first buffer, a game held up) does the callback wait
	// for it, at most half a buffer's time; then what is missing is silence.
	using Clock = std::chrono::steady_clock;
	const auto deadline = Clock::now() + std::chrono::microseconds( (long long)frames * 500000 / std::max( 1u, relay.fRate ) );
	while ( relay.fQueued / 2 < frames )
	{
		const long long left = std::chrono::duration_cast< std::chrono::milliseconds >( deadline - Clock::now() ).count();
		struct pollfd watched = { kPlaybackDescriptor, POLLIN, 0 };
		if ( left < 0 || poll( &watched, 1, (int)left ) <= 0 || ! ( watched.revents & POLLIN ) ) { break; }
		const size_t before = relay.fQueued;
		relay.TakeArrived();
		if ( before == relay.fQueued && ( watched.revents & POLLHUP ) ) { break; }
	}
	const size_t samples = std::min< size_t >( relay.fQueued, (size_t)frames * 2 );
	int16_t* out = reinterpret_cast< int16_t* >( stream );
	for ( size_t i = 0; i < samples; i++ ) { out[i] = relay.fQueue[( relay.fQueueFirst + i ) % relay.fQueue.size()]; }
	relay.fQueueFirst = ( relay.fQueueFirst + samples ) % relay.fQueue.size();
	relay.fQueued -= samples;
	relay.AskAhead( frames );
}

void
Relay::Record( void* self, Uint8* stream, int length )
{
	// What the game's process does not take in time is dropped: the relay never waits on it.
	Relay& relay = *static_cast< Relay* >( self );
	const size_t most = HostSoundRelay::kMaxCaptureSamples * 2;
	for ( size_t done = 0; done + 1 < (size_t)std::max( 0, length ); )
	{
		const size_t n = std::min( most, ( (size_t)length - done ) & ~(size_t)1 );
		const HostSoundRelay::Message head = { HostSoundRelay::kSamples, 0, (uint32_t)( n / 2 ) };
		memcpy( relay.fRecorded.data(), &head, sizeof( head ) );
		memcpy( relay.fRecorded.data() + sizeof( head ), stream + done, n );
		send( kCaptureDescriptor, relay.fRecorded.data(), sizeof( head ) + n, MSG_DONTWAIT | MSG_NOSIGNAL );
		done += n;
	}
}

void
Relay::CloseDevices()
{
	if ( fOutput ) { fSdl.CloseAudioDevice( fOutput ); }
	if ( fInput ) { fSdl.CloseAudioDevice( fInput ); }
	fOutput = fInput = 0;
	if ( fStarted ) { fSdl.QuitSubSystem( SDL_INIT_AUDIO ); }
	fStarted = false;
}

SDL_AudioDeviceID
Relay::Open( bool capture, unsigned rate, Uint8 channels, SDL_AudioCallback callback )
{
	if ( ! capture )
	{
		// A new output starts with nothing queued or awaited: answers still on their way are
		// dropped as answers to no request.
		fQueueFirst = fQueued = 0;
		fAwaitedFirst = fAwaitedCount = 0;
	}
	SDL_AudioSpec want = {}, have = {};
	want.freq = (int)rate;
	want.format = AUDIO_S16SYS;
	want.channels = channels;
	want.samples = BufferFrames( rate );
	want.callback = callback;
	want.userdata = this;
	SDL_AudioDeviceID device = fSdl.OpenAudioDevice( nullptr, capture ? 1 : 0, &want, &have, 0 );
	if ( device ) { fSdl.PauseAudioDevice( device, 0 ); }
	return device;
}

// Whether a device is wanted that is not open as asked.
bool
Relay::Retrying() const
{
	return ( fRate && ! fOutput ) || ( fCaptureRate && ( ! fInput || fInputRate != fCaptureRate ) );
}

// Opens what is wanted, at most every kRetryPause (a change of the input's rate waits for it too);
// answers whether it tried now.
bool
Relay::KeepDevices()
{
	// A device whose server went away is closed, and the audio started again from the start:
	// the client's connection to the server went with it.
	if ( ( fOutput && SDL_AUDIO_STOPPED == fSdl.GetAudioDeviceStatus( fOutput ) )
		|| ( fInput && SDL_AUDIO_STOPPED == fSdl.GetAudioDeviceStatus( fInput ) ) )
	{
		CloseDevices();
	}
	if ( fInput && 0 == fCaptureRate )
	{
		fSdl.CloseAudioDevice( fInput );
		fInput = 0;
	}
	const auto now = std::chrono::steady_clock::now();
	if ( ! Retrying() || now < fNextTry ) { return false; }
	fNextTry = now + kRetryPause;
	if ( fInput && fInputRate != fCaptureRate )
	{
		fSdl.CloseAudioDevice( fInput );
		fInput = 0;
	}
	if ( ! fStarted )
	{
		// Once a driver worked, the same one is looked for again: while a server restarts,
		// another (the bare ALSA device) must not take its place for the rest of the run.
		if ( ! fDriver.empty() ) { fSdl.SetHintWithPriority( SDL_HINT_AUDIODRIVER, fDriver.c_str(), SDL_HINT_OVERRIDE ); }
		fStarted = 0 == fSdl.InitSubSystem( SDL_INIT_AUDIO );
		if ( fStarted && fDriver.empty() && fSdl.GetCurrentAudioDriver() ) { fDriver = fSdl.GetCurrentAudioDriver(); }
	}
	if ( fStarted && fRate && ! fOutput ) { fOutput = Open( false, fRate, 2, &Relay::Play ); }
	if ( fStarted && fCaptureRate && ! fInput )
	{
		fInput = Open( true, fCaptureRate, 1, &Relay::Record );
		fInputRate = fCaptureRate;
		fInputTried = now;
	}
	// The game says so once, in its log.
	if ( fRate && ! fOutput && ! fWarned )
	{
		fWarned = true;
		SendMessage( kPlaybackDescriptor, HostSoundRelay::kNoOutput, 0, 0 );
	}
	if ( ! fOutput && ! fInput ) { CloseDevices(); }
	return true;
}

void
Relay::Run()
{
	fSdl.SetHintWithPriority( SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE );
	bool captureAsked = false;
	for ( ;; )
	{
		// The playback channel is the callback's once the output is open: here only its end is
		// watched then.
		struct pollfd watched[2] = { { kPlaybackDescriptor, (short)( fOutput ? 0 : POLLIN ), 0 }, { kCaptureDescriptor, POLLIN, 0 } };
		int ready = poll( watched, 2, Retrying() ? 100 : 250 );
		if ( ready < 0 && EINTR != errno ) { break; }
		if ( ( watched[0].revents | watched[1].revents ) & ( POLLHUP | POLLERR | POLLNVAL ) ) { break; }
		bool ended = false;
		if ( watched[0].revents & POLLIN )
		{
			HostSoundRelay::Message m = ReceiveMessage( kPlaybackDescriptor, ended );
			if ( HostSoundRelay::kOpen == m.kind && 0 == fRate && ValidRate( m.value ) ) { fRate = m.value; }
		}
		if ( ! ended && ( watched[1].revents & POLLIN ) )
		{
			HostSoundRelay::Message m = ReceiveMessage( kCaptureDescriptor, ended );
			if ( HostSoundRelay::kStart == m.kind && ValidRate( m.value ) )
			{
				// A recording's start is tried at once unless the input was opened moments
				// ago (starts and stops in a row open it at most every kRetryPause); a change
				// of rate meanwhile waits for the next try.
				if ( 0 == fCaptureRate ) { fNextTry = std::min( fNextTry, fInputTried + kRetryPause ); }
				fCaptureRate = m.value;
				captureAsked = true;
			}
			else if ( HostSoundRelay::kStop == m.kind )
			{
				fCaptureRate = 0;
				captureAsked = false;
			}
		}
		if ( ended ) { break; }
		const bool tried = KeepDevices();
		// The game waits for the answer to its start, given once the input was tried at the
		// asked rate; no input then is no recording (not tried again for it).
		if ( captureAsked && ( tried || ( fInput && fInputRate == fCaptureRate ) ) )
		{
			captureAsked = false;
			SendMessage( kCaptureDescriptor, fInput ? HostSoundRelay::kRecording : HostSoundRelay::kNoInput, 0, fCaptureRate );
			if ( ! fInput ) { fCaptureRate = 0; }
		}
	}
	CloseDevices();
}

} // namespace

void
HostSoundRelay::KeepStartingEnvironment()
{
	sEnvironment.clear();
	// lumora's own marks (a restart's) are not the user's.
	for ( char** at = environ; at && *at; at++ )
	{
		if ( 0 != strncmp( *at, "LUMORA_", 7 ) ) { sEnvironment.push_back( *at ); }
	}
}

bool
HostSoundRelay::Prepare()
{
	if ( sPlayback[0] >= 0 ) { return true; }
	int playback[2], capture[2];
	if ( 0 != socketpair( AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, playback ) ) { return false; }
	if ( 0 != socketpair( AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, capture ) )
	{
		close( playback[0] );
		close( playback[1] );
		return false;
	}
	std::copy( playback, playback + 2, sPlayback );
	std::copy( capture, capture + 2, sCapture );
	return true;
}

void
HostSoundRelay::Start()
{
	if ( sPlayback[1] < 0 ) { return; }
	sigset_t ignored;
	sigemptyset( &ignored );
	for ( int s : kIgnored ) { sigaddset( &ignored, s ); }
	fflush( nullptr );
	sRelay = HostSelfSpawn::Spawn( kMark, std::to_string( (long)getpid() ), { { sPlayback[1], kPlaybackDescriptor }, { sCapture[1], kCaptureDescriptor } }, ignored,
		&sEnvironment );
	// Where it cannot start, the game's ends see the relay's closed: the game says so once
	// and runs silent.
	if ( sRelay < 0 ) { sRelay = 0; }
	CloseAt( sPlayback[1] );
	CloseAt( sCapture[1] );
}

void
HostSoundRelay::RunIfAsked()
{
	std::string value;
	if ( ! HostSelfSpawn::Asked( kMark, value ) || value.empty() ) { return; }
	// Killed when its starter ends, however it ends: a child the game's native code forked
	// may hold the game's channel ends open past the run. A starter gone already left it to
	// another parent.
	prctl( PR_SET_PDEATHSIG, SIGKILL );
	if ( std::to_string( (long)getppid() ) != value ) { _exit( 0 ); }
	for ( int s : kIgnored ) { signal( s, SIG_IGN ); }
	sigset_t ignored;
	sigemptyset( &ignored );
	for ( int s : kIgnored ) { sigaddset( &ignored, s ); }
	sigprocmask( SIG_UNBLOCK, &ignored, nullptr );
	HostConfinement::CloseDescriptorsBut( { kPlaybackDescriptor, kCaptureDescriptor } );
	QuietSoundLibraries();
	NameTheRuntimeFoldersServer();
	setenv( "PULSE_LATENCY_MSEC", kServerLatencyMs, 0 );
	RelaySdl sdl;
	if ( sdl.Load() )
	{
		Relay relay( sdl );
		relay.Run();
	}
	fflush( nullptr );
	_exit( 0 );
}

void
HostSoundRelay::CloseGameEnds()
{
	CloseAt( sPlayback[0] );
	CloseAt( sCapture[0] );
}

void
HostSoundRelay::KeepInGame()
{
	CloseAt( sPlayback[1] );
	CloseAt( sCapture[1] );
	for ( std::string& variable : sEnvironment ) { std::fill( variable.begin(), variable.end(), '\0' ); }
	sEnvironment.clear();
}

int
HostSoundRelay::PlaybackChannel()
{
	return sPlayback[0];
}

int
HostSoundRelay::CaptureChannel()
{
	return sCapture[0];
}

void
HostSoundRelay::CloseInGame()
{
	CloseGameEnds();
}

void
HostSoundRelay::Finish()
{
	CloseGameEnds();
	if ( sRelay <= 0 ) { return; }
	// It ends as soon as it sees the channels closed; one that does not within two seconds
	// (held up in the sound library) is ended.
	int status = 0;
	for ( int i = 0; i < 200; i++ )
	{
		pid_t got = waitpid( sRelay, &status, WNOHANG );
		if ( got == sRelay || ( got < 0 && EINTR != errno ) )
		{
			sRelay = 0;
			return;
		}
		usleep( 10000 );
	}
	kill( sRelay, SIGKILL );
	while ( waitpid( sRelay, &status, 0 ) < 0 && EINTR == errno ) {}
	sRelay = 0;
}

} // namespace Rtt
