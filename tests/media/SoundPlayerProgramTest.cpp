// The long-sound player: its buffer sizing, and games run headless by the lumora program
// with --audio-out whose WAV and printed completions show looping, completion, stop and
// replay.
#include "MediaProgram.h"

#include "platform/ios/Rtt_AppleAudioPlayer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using Rtt::AppleAudioPlayer;

// Half a second of packets, clamped to 64 KiB (16 KiB at least); variable packet sizes get
// packet descriptions.
TEST( SoundPlayerBuffers, SizeFollowsTheFormat )
{
	struct Case
	{
		AppleAudioPlayer::Format format;
		U32 bytes;
		U32 packets;
		bool descriptions;
	};
	const Case kCases[] =
	{
		{ { 44100.0, 1, 4, 4 }, 65536, 16384, false }, // 16-bit stereo PCM: 88200 clamped
		{ { 44100.0, 1024, 0, 1536 }, 33075, 21, true }, // compressed, variable packets
		{ { 8000.0, 1, 2, 2 }, 16384, 8192, false }, // 8000 bytes raised to the minimum
		{ { 44100.0, 0, 0, 100000 }, 100000, 1, true }, // one huge packet per buffer
		{ { 44100.0, 0, 0, 512 }, 65536, 128, true },
	};
	for ( const Case& c : kCases )
	{
		AppleAudioPlayer::BufferSize size = AppleAudioPlayer::ComputeBufferSize( c.format );
		EXPECT_EQ( c.bytes, size.bytes ) << c.format.maxPacketSize;
		EXPECT_EQ( c.packets, size.packets ) << c.format.maxPacketSize;
		EXPECT_EQ( c.descriptions, size.packetDescriptions ) << c.format.maxPacketSize;
	}
}

class SoundPlayerProgram : public MediaProgram
{
	protected:
		// A game with a.wav (440 Hz for 0.5 s) and loop.ogg (880 Hz for 0.4 s).
		std::string Game( const std::string& main )
		{
			return MediaProgram::Game( main, { { "a.wav", SoundFiles::kWav, { { 440.0, 0.5 } } },
				{ "loop.ogg", SoundFiles::kOgg, { { 880.0, 0.4 } } } } );
		}
};

// A looping sound keeps playing past its length and never completes.
TEST_F( SoundPlayerProgram, LoopingSoundPlaysOnWithoutCompletion )
{
	std::string game = Game( R"LUA(
media.playSound("loop.ogg", true)
)LUA" );
	ProgramRunner::Result result;
	SoundFiles::Mix mix = Run( game, 45, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "", result.out );
	for ( double t : { 0.2, 0.6, 1.0, 1.4 } )
	{
		EXPECT_GT( mix.Rms( mix.At( t ), kPeriod ), 3000.0 ) << t;
	}
	EXPECT_NEAR( 880.0, mix.Frequency( mix.At( 0.1 ), mix.At( 1.4 ) ), 10.0 );
}

// A listener is called once when the sound ends; stopSound gives no completion and
// silence; a missing file warns and leaves the current sound playing; playSound() replays the current sound once (no loop); the volume is clamped.
TEST_F( SoundPlayerProgram, CompletionStopReplayAndVolume )
{
	std::string game = Game( R"LUA(
local function done(e) print("completion", e.name, string.format("%.1f", system.getTimer())) end
media.playSound("a.wav", done)
timer.performWithDelay(1000, function()
	media.playSound("loop.ogg", true)
	timer.performWithDelay(200, function() media.stopSound() print("stopped") end)
end)
timer.performWithDelay(1500, function() media.playSound() end)
media.setSoundVolume(2)
print("volume", media.getSoundVolume())
media.setSoundVolume(-1)
print("volume", media.getSoundVolume())
media.setSoundVolume(1)
media.playSound("missing.wav")
)LUA" );
	ProgramRunner::Result result;
	SoundFiles::Mix mix = Run( game, 90, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "volume\t1\nvolume\t0\n"
		"lumora: WARNING: main.lua:14: media.playSound() could not load sound from path 'missing.wav'\n"
		"completion\tcompletion\t533.3\nstopped\n", result.out );
	// a.wav from the start for 0.5 s; the loop from 1.0 s to the stop at 1.2 s; the replay of
	// loop.ogg from 1.5 s for its 0.4 s, not looping.
	EXPECT_NEAR( (double)mix.FirstSounding( 100 ), 0.0, (double)kPeriod );
	EXPECT_NEAR( 440.0, mix.Frequency( 0, mix.At( 0.5 ) ), 10.0 );
	EXPECT_LT( mix.Rms( mix.At( 0.55 ), mix.At( 0.4 ) ), 50.0 );
	EXPECT_GT( mix.Rms( mix.At( 1.05 ), kPeriod ), 3000.0 );
	EXPECT_LT( mix.Rms( mix.At( 1.25 ), mix.At( 0.2 ) ), 50.0 );
	EXPECT_GT( mix.Rms( mix.At( 1.55 ), kPeriod ), 3000.0 );
	EXPECT_NEAR( (double)mix.LastSounding( 100 ), (double)mix.At( 1.9 ), (double)( 2 * kPeriod ) );
}

// media.playSound() while a sound loops replays it once from the start; the audio library's
// master volume leaves media sounds alone (they are not game channels).
TEST_F( SoundPlayerProgram, ReplayingALoopStopsTheLoopAndTheMasterVolumeLeavesMediaAlone )
{
	std::string game = Game( R"LUA(
audio.setVolume(0)
media.playSound("loop.ogg", true)
timer.performWithDelay(1000, function() media.playSound() end)
)LUA" );
	ProgramRunner::Result result;
	SoundFiles::Mix mix = Run( game, 75, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	// Heard at full level while it loops, then once more for its 0.4 s from 1.0 s.
	EXPECT_GT( mix.Rms( mix.At( 0.2 ), kPeriod ), 3000.0 );
	EXPECT_GT( mix.Rms( mix.At( 0.9 ), kPeriod ), 3000.0 );
	EXPECT_GT( mix.Rms( mix.At( 1.2 ), kPeriod ), 3000.0 );
	EXPECT_NEAR( (double)mix.LastSounding( 100 ), (double)mix.At( 1.4 ), (double)( 2 * kPeriod ) );
}

} // namespace
