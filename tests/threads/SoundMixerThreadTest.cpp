// The mixing kit's update thread against the threads that use the kit: completion reports
// arrive on the update thread (or, for a channel played again before its stop was
// reported, inside that play), one per stopped channel, while another thread renders and
// the main thread plays and halts; an audio-session interruption raised on its own thread
// pauses the playing channels (the mix turns silent) and its end resumes them; an output
// device opened ahead on another thread is adopted once.
#include "Audio/Rtt_PlatformOpenALPlayer.h"
#include "Audio/Rtt_SoundMixer.h"
#include "platform/host/audio/Rtt_HostAudioSession.h"
#include "platform/host/audio/Rtt_HostSoundCodecs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Rtt;

namespace
{

// The loopback device needs no output backend. Probing the desktop sound server would start
// that library's own threads inside code the race detector cannot see into, and it reports
// their start-up as races; the null backend keeps these tests to the kit's own threads.
const int kNullBackend = setenv( "ALSOFT_DRIVERS", "null", 0 );

// A mono 16-bit WAV of a 440 Hz tone.
std::string
WriteTone( double seconds )
{
	char path[] = LUMORA_SCRATCH_DIR "/lumora-tone-XXXXXX";
	int fd = mkstemp( path );
	if ( fd < 0 ) { return std::string(); }
	close( fd );
	const uint32_t rate = 44100, frames = (uint32_t)( seconds * rate ), bytes = frames * 2;
	uint8_t header[44] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
		0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0 };
	auto u32 = [&]( size_t at, uint32_t v ) { for ( int i = 0; i < 4; i++ ) { header[at + i] = (uint8_t)( v >> ( 8 * i ) ); } };
	u32( 4, 36 + bytes );
	u32( 24, rate );
	u32( 28, rate * 2 );
	u32( 40, bytes );
	std::vector< uint8_t > file( header, header + sizeof( header ) );
	for ( uint32_t i = 0; i < frames; i++ )
	{
		uint16_t v = (uint16_t)(int16_t)( 12000.0 * std::sin( 2.0 * M_PI * 440.0 * i / rate ) );
		file.push_back( (uint8_t)v );
		file.push_back( (uint8_t)( v >> 8 ) );
	}
	FILE* out = fopen( path, "wb" );
	fwrite( file.data(), 1, file.size(), out );
	fclose( out );
	return path;
}

struct Reports
{
	std::atomic< int > count{ 0 };
	std::atomic< int > natural{ 0 };
	std::atomic< int > onCaller{ 0 }; // outside a play
	std::atomic< bool > playing{ false };
	std::thread::id caller;
};

void
Count( int, unsigned, SoundMixer::Data*, int finishedNaturally, void* user )
{
	Reports* reports = static_cast< Reports* >( user );
	if ( std::this_thread::get_id() == reports->caller && ! reports->playing.load() ) { ++reports->onCaller; }
	if ( finishedNaturally ) { ++reports->natural; }
	++reports->count;
}

double
Loudness( const std::vector< float >& mix )
{
	double sum = 0.0;
	for ( float v : mix ) { sum += (double)v * v; }
	return mix.empty() ? 0.0 : std::sqrt( sum / (double)mix.size() );
}

TEST( SoundMixerThreads, EveryStopIsReportedOnceFromTheUpdateThread )
{
	std::string path = WriteTone( 0.05 );
	ASSERT_FALSE( path.empty() );
	HostSoundCodecs::Install(); // the sound module decodes, as in a lumora run
	SoundMixer::SetOutputMode( SoundMixer::kLoopbackOutput );
	ASSERT_NE( 0, SoundMixer::Initialize( 44100, 32, 0 ) );
	Reports reports;
	reports.caller = std::this_thread::get_id();
	SoundMixer::SetPlaybackFinishedCallback( &Count, &reports );
	SoundMixer::Data* whole = SoundMixer::LoadSample( path.c_str(), 0x8000, true, 0, 0, 0, false );
	ASSERT_NE( nullptr, whole );

	// Another thread renders while this one plays and halts.
	std::atomic< bool > done( false );
	std::thread renderer( [&]()
	{
		std::vector< float > mix( 2 * 441 );
		while ( ! done.load() ) { SoundMixer::Render( mix.data(), 441 ); }
	} );
	int plays = 0;
	for ( int round = 0; round < 100; round++ )
	{
		reports.playing.store( true );
		if ( SoundMixer::PlayChannelTimed( round % 2 ? -1 : round % 32, whole, round % 3 - 1 > 0 ? 1 : 0, -1 ) >= 0 ) { ++plays; }
		reports.playing.store( false );
		if ( 0 == round % 7 ) { SoundMixer::HaltChannel( round % 32 ); }
		if ( 0 == round % 11 ) { SoundMixer::FadeOutChannel( -1, 5 ); }
		std::this_thread::yield();
	}
	SoundMixer::HaltChannel( -1 );
	done.store( true );
	renderer.join();
	// One more period delivers what the last halts reported.
	std::vector< float > mix( 2 * 441 );
	SoundMixer::Render( mix.data(), 441 );

	EXPECT_GT( plays, 0 );
	EXPECT_EQ( plays, reports.count.load() );
	EXPECT_EQ( 0, reports.onCaller.load() );
	EXPECT_EQ( 0, SoundMixer::CountAllUsedChannels() );
	SoundMixer::FreeData( whole );
	EXPECT_FALSE( SoundMixer::IsLiveData( whole ) );
	SoundMixer::Quit();
	unlink( path.c_str() );
}

TEST( SoundMixerThreads, InterruptionFromItsOwnThreadPausesAndResumes )
{
	std::string path = WriteTone( 0.5 );
	ASSERT_FALSE( path.empty() );
	HostSoundCodecs::Install();
	SoundMixer::SetOutputMode( SoundMixer::kLoopbackOutput );
	PlatformOpenALPlayer* player = PlatformOpenALPlayer::GetInstance();
	ASSERT_TRUE( player->Initialize() );
	PlatformOpenALPlayer::SoundData* sound = player->LoadSound( path.c_str() );
	ASSERT_NE( nullptr, sound );
	ASSERT_EQ( 0, player->PlayChannelTimed( 0, sound, -1, -1 ) );
	ASSERT_EQ( 1, player->PlayChannelTimed( 1, sound, -1, -1 ) );

	std::vector< float > mix( 2 * 4410 );
	ASSERT_TRUE( SoundMixer::Render( mix.data(), 4410 ) );
	EXPECT_GT( Loudness( mix ), 0.05 );

	// The session's listener begins the interruption on its thread while this thread mixes.
	std::thread system( []() { HostAudioSession::Shared().Interruption( HostAudioSession::kBeginInterruption ); } );
	for ( int i = 0; i < 10; i++ ) { SoundMixer::Render( mix.data(), 441 ); }
	system.join();
	EXPECT_TRUE( player->IsInInterruption() );
	EXPECT_TRUE( HostAudioSession::Shared().InInterruption() );
	EXPECT_EQ( 1, player->IsPausedChannel( 0 ) );
	EXPECT_EQ( 1, player->IsPausedChannel( 1 ) );
	ASSERT_TRUE( SoundMixer::Render( mix.data(), 4410 ) );
	EXPECT_EQ( 0.0, Loudness( mix ) );

	// A second begin records nothing new; the end resumes both channels.
	player->BeginInterruption();
	std::thread ending( []() { HostAudioSession::Shared().Interruption( HostAudioSession::kEndInterruption ); } );
	for ( int i = 0; i < 10; i++ ) { SoundMixer::Render( mix.data(), 441 ); }
	ending.join();
	EXPECT_FALSE( player->IsInInterruption() );
	EXPECT_FALSE( HostAudioSession::Shared().InInterruption() );
	EXPECT_EQ( 1, player->IsPlayingChannel( 0 ) );
	EXPECT_EQ( 1, player->IsPlayingChannel( 1 ) );
	ASSERT_TRUE( SoundMixer::Render( mix.data(), 4410 ) );
	EXPECT_GT( Loudness( mix ), 0.05 );

	player->StopChannelsWithListeners();
	player->HaltChannel( -1 );
	player->Dispose( sound );
	PlatformOpenALPlayer::ReleaseInstance();
	EXPECT_EQ( nullptr, PlatformOpenALPlayer::GetExistingInstance() );
	EXPECT_FALSE( SoundMixer::IsInitialized() );
	unlink( path.c_str() );
}

// The output device opened ahead on another thread (a window's first video does) while this
// thread initialises the kit: the kit ends up with that one device, whichever came first; a
// device opened ahead and never used is closed by Quit.
TEST( SoundMixerThreads, AnOutputOpenedAheadIsAdoptedOnce )
{
	SoundMixer::SetOutputMode( SoundMixer::kDeviceOutput );
	std::thread ahead( []() { SoundMixer::PrepareOutput( 44100 ); } );
	ASSERT_EQ( 1, SoundMixer::Initialize( 44100, 8, 0 ) );
	ahead.join();
	EXPECT_EQ( SoundMixer::kDeviceOutput, SoundMixer::GetOutputMode() );
	SoundMixer::PrepareOutput( 44100 ); // initialised: nothing to open
	SoundMixer::Quit();

	std::thread unused( []() { SoundMixer::PrepareOutput( 22050 ); } );
	unused.join();
	SoundMixer::Quit();
	EXPECT_FALSE( SoundMixer::IsInitialized() );
	// Opened ahead at another rate: the kit opens its own.
	std::thread other( []() { SoundMixer::PrepareOutput( 22050 ); } );
	other.join();
	ASSERT_EQ( 1, SoundMixer::Initialize( 44100, 8, 0 ) );
	EXPECT_EQ( 44100u, SoundMixer::GetFrequency() );
	SoundMixer::Quit();
	SoundMixer::SetOutputMode( SoundMixer::kLoopbackOutput );
}

} // namespace

namespace
{

// A render asked on another thread (the sound relay's feeding thread) while the kit quits on
// the main thread is answered, never left waiting for an update thread that has ended.
TEST( SoundMixerThreads, ARenderAskedAsTheKitQuitsReturns )
{
	SoundMixer::SetOutputMode( SoundMixer::kLoopbackOutput );
	for ( int round = 0; round < 100; round++ )
	{
		ASSERT_NE( 0, SoundMixer::Initialize( 44100, 4, 0 ) );
		std::atomic< bool > stop( false );
		std::atomic< bool > returned( false );
		std::thread renderer( [&]()
		{
			std::vector< float > out( 64 * 2 );
			while ( ! stop.load() ) { SoundMixer::Render( out.data(), 64 ); }
			returned.store( true );
		} );
		usleep( 200 );
		SoundMixer::Quit();
		stop.store( true );
		// Bounded: a renderer left waiting is reported, not waited for.
		for ( int i = 0; i < 500 && ! returned.load(); i++ ) { usleep( 10000 ); }
		if ( ! returned.load() )
		{
			renderer.detach(); // it waits for good
			FAIL() << "the render did not return in round " << round;
		}
		renderer.join();
	}
}

} // namespace
