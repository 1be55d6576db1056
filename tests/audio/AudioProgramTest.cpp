// The audio library end to end: games run headless by the lumora program with --audio-out,
// and the WAV it wrote analysed. The engine clock is virtual (30 frames a second), so a
// sound started in the frame at time t begins at sample t * 44100 and runs repeat exactly.
// A window run's file keeps the wall clock the game reads (the last test).
#include "ProgramRunner.h"
#include "SoundFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{

using SoundFiles::Mix;

const long kPeriod = SoundFiles::kRate / 100; // one mixing period (10 ms)

class AudioProgram : public ProgramRunner::LumoraProgram
{
	protected:
		// A game folder holding main.lua and the standard test sounds: sine.wav (440 Hz,
		// 0.5 s), sine.ogg and sine.mp3 (the same), steps.wav (440 Hz for 1 s, then 880 Hz
		// for 1 s).
		std::string Game( const std::string& main, const std::string& name = "game" )
		{
			std::string dir = MakeDir( name );
			ProgramRunner::WriteText( dir + "/main.lua", main );
			std::vector< float > sine = SoundFiles::Tones( { { 440.0, 0.5 } } );
			EXPECT_TRUE( SoundFiles::Write( dir + "/sine.wav", SoundFiles::kWav, sine ) );
			EXPECT_TRUE( SoundFiles::Write( dir + "/sine.ogg", SoundFiles::kOgg, sine ) );
			EXPECT_TRUE( SoundFiles::Write( dir + "/sine.mp3", SoundFiles::kMp3, sine ) );
			EXPECT_TRUE( SoundFiles::Write( dir + "/steps.wav", SoundFiles::kWav, SoundFiles::Tones( { { 440.0, 1.0 }, { 880.0, 1.0 } } ) ) );
			return dir;
		}

		// Runs the game for frames frames and reads the WAV it wrote.
		Mix Run( const std::string& game, int frames, ProgramRunner::Result& result, const std::string& wav = "out.wav" )
		{
			result = Lumora( { "--headless", "--frames", std::to_string( frames ), "--audio-out", Path( wav ), game } );
			return SoundFiles::ReadMix( ProgramRunner::ReadText( Path( wav ) ) );
		}

		// Runs lumora with args; a run still going after seconds is killed (status 128 + 9),
		// so that a hang fails at once instead of at the child's alarm. Before that, when
		// signalWhen is given, the run is sent signal once signalWhen() answers true.
		ProgramRunner::Result RunWithin( const std::vector< std::string >& args, double seconds, int signal = 0,
			const std::function< bool() >& signalWhen = nullptr )
		{
			pid_t pid = Start( args );
			auto ended = [pid]()
			{
				siginfo_t info = {};
				return 0 == waitid( P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT ) && info.si_pid == pid;
			};
			auto end = std::chrono::steady_clock::now() + std::chrono::duration< double >( seconds );
			bool signalled = false;
			while ( std::chrono::steady_clock::now() < end )
			{
				if ( ended() ) { break; }
				if ( ! signalled && signalWhen && signalWhen() )
				{
					kill( pid, signal );
					signalled = true;
				}
				std::this_thread::sleep_for( std::chrono::milliseconds( 20 ) );
			}
			if ( ! ended() ) { kill( pid, SIGKILL ); }
			return Finish( pid );
		}

		// The mix holds the 440 Hz sine from its first period on, lasting seconds (within
		// tolerance).
		static void ExpectSineFromStart( const Mix& mix, double seconds, double tolerance )
		{
			long first = mix.FirstSounding( 100 ), last = mix.LastSounding( 100 );
			ASSERT_GE( first, 0 );
			EXPECT_LE( first, kPeriod );
			EXPECT_NEAR( seconds, (double)( last - first ) / mix.rate, tolerance );
			EXPECT_NEAR( 440.0, mix.Frequency( first, last ), 4.0 );
		}

		// The lines of standard output.
		static std::vector< std::string > Lines( const std::string& text )
		{
			std::vector< std::string > lines;
			size_t start = 0;
			for ( size_t end; std::string::npos != ( end = text.find( '\n', start ) ); start = end + 1 )
			{
				lines.push_back( text.substr( start, end - start ) );
			}
			return lines;
		}
};

// A sine started at 1.0 s: it begins on that sample (within one mixing period), sounds at
// 440 Hz for its 0.5 s, the WAV covers the run at 44100 Hz stereo, and its listener hears
// of the end in the frame after it (1.5 s ends; the next frame is at 1533.333 ms) with the
// Lua channel it played on.
TEST_F( AudioProgram, SineStartsOnTimeAndItsEventFollowsTheEnd )
{
	std::string game = Game( R"LUA(
local h = audio.loadSound("sine.wav")
print("duration", audio.getDuration(h))
local started = false
Runtime:addEventListener("enterFrame", function(e)
	if not started and e.time >= 1000 then
		started = true
		local ch, src
		ch, src = audio.play(h, {channel = 3, onComplete = function(ev)
			print("event", ev.name, ev.channel, ev.completed, ev.phase, ev.source == src, ev.handle == h, system.getTimer())
		end})
		print("play", ch, src > 0, e.time)
	end
end)
)LUA" );
	ProgramRunner::Result result;
	Mix mix = Run( game, 75, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	ASSERT_EQ( 44100, mix.rate );
	ASSERT_EQ( 2, mix.channels );
	EXPECT_EQ( mix.At( 2.5 ), (long)mix.left.size() ); // 75 frames of 1/30 s

	long first = mix.FirstSounding();
	EXPECT_GE( first, mix.At( 1.0 ) );
	EXPECT_LE( first, mix.At( 1.0 ) + kPeriod );
	long last = mix.LastSounding();
	EXPECT_NEAR( 0.5, (double)( last - first ) / mix.rate, 0.002 );
	EXPECT_NEAR( 440.0, mix.Frequency( first, last ), 3.0 );

	std::vector< std::string > lines = Lines( result.out );
	ASSERT_EQ( 3u, lines.size() ) << result.out;
	EXPECT_EQ( "duration\t500", lines[0] );
	EXPECT_EQ( "play\t3\ttrue\t1000", lines[1] );
	EXPECT_EQ( "event\taudio\t3\ttrue\tstopped\ttrue\ttrue\t1533.333", lines[2] );
}

// The same game twice writes the same bytes.
TEST_F( AudioProgram, TwoRunsWriteIdenticalFiles )
{
	std::string game = Game( R"LUA(
local h = audio.loadSound("steps.wav")
local s = audio.loadStream("sine.ogg")
audio.play(h, {loops = 1, fadein = 300})
timer.performWithDelay(700, function() audio.play(s) audio.fadeOut({channel = 1, time = 400}) end)
)LUA" );
	ProgramRunner::Result first, second;
	Mix a = Run( game, 60, first, "a.wav" );
	Mix b = Run( game, 60, second, "b.wav" );
	ASSERT_EQ( 0, first.status ) << first.err;
	ASSERT_FALSE( a.Empty() );
	EXPECT_GT( a.FirstSounding(), -1 );
	EXPECT_TRUE( a.bytes == b.bytes );
}

// Loops: a sound played with loops = n lasts n + 1 times as long, whole and streamed.
TEST_F( AudioProgram, LoopsRepeatTheSound )
{
	struct Case
	{
		const char* load;
		int loops;
		double seconds;
	};
	const Case cases[] = {
		{ "audio.loadSound(\"sine.wav\")", 0, 0.5 },
		{ "audio.loadSound(\"sine.wav\")", 2, 1.5 },
		{ "audio.loadStream(\"sine.wav\", {bufferSize = 4096})", 2, 1.5 },
		{ "audio.loadStream(\"sine.ogg\")", 1, 1.0 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( std::string( c.load ) + " loops " + std::to_string( c.loops ) );
		std::string game = Game( "local h = " + std::string( c.load ) + "\nprint(audio.play(h, {loops = " + std::to_string( c.loops ) + "}))\n",
			"loops" + std::to_string( &c - cases ) );
		ProgramRunner::Result result;
		Mix mix = Run( game, 75, result );
		ASSERT_EQ( 0, result.status ) << result.err;
		ExpectSineFromStart( mix, c.seconds, 0.01 );
	}
}

// Stopping: audio.stop halts at once (silence within one period), the listener hears
// completed = false in the next frame, and a forever-looping sound ends only then.
TEST_F( AudioProgram, StopGivesSilenceAndAnIncompleteEvent )
{
	std::string game = Game( R"LUA(
local h = audio.loadSound("sine.wav")
local ch = audio.play(h, {loops = -1, onComplete = function(ev)
	print("event", ev.channel, ev.completed, system.getTimer())
end})
Runtime:addEventListener("enterFrame", function(e)
	if e.time >= 1000 and audio.isChannelPlaying(ch) then print("stopped", audio.stop(ch), e.time) end
end)
)LUA" );
	ProgramRunner::Result result;
	Mix mix = Run( game, 60, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "stopped\t1\t1000\nevent\t1\tfalse\t1033.333\n", result.out );
	long last = mix.LastSounding();
	EXPECT_GT( last, mix.At( 1.0 ) - kPeriod );
	EXPECT_LE( last, mix.At( 1.0 ) + kPeriod );
	EXPECT_EQ( 0.0, mix.Rms( mix.At( 1.1 ), mix.At( 0.8 ) ) );
}

// fadeOut: the loudness falls over the fade in every 10 ms window and the channel ends
// with completed = false; stopWithDelay ends a channel after its delay.
TEST_F( AudioProgram, FadeOutRampsDownAndStopWithDelayExpires )
{
	std::string game = Game( R"LUA(
local h = audio.loadSound("sine.wav")
local a = audio.play(h, {loops = -1, onComplete = function(ev) print("faded", ev.completed, system.getTimer()) end})
timer.performWithDelay(200, function() print("fading", audio.fadeOut({channel = a, time = 500})) end)
timer.performWithDelay(1000, function()
	local b = audio.play(h, {loops = -1, onComplete = function(ev) print("expired", ev.completed, system.getTimer()) end})
	print("delay", audio.stopWithDelay(300, b))
end)
)LUA" );
	ProgramRunner::Result result;
	Mix mix = Run( game, 60, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "fading\t1\nfaded\tfalse\t733.333\ndelay\t1\nexpired\tfalse\t1333.333\n", result.out );

	double before = mix.Rms( mix.At( 0.1 ), kPeriod );
	EXPECT_GT( before, 5000.0 );
	double previous = before * 1.01;
	for ( double t = 0.21; t < 0.69; t += 0.01 )
	{
		double rms = mix.Rms( mix.At( t ), kPeriod );
		EXPECT_LE( rms, previous ) << "at " << t;
		previous = rms;
	}
	EXPECT_LT( mix.Rms( mix.At( 0.6 ), kPeriod ), before * 0.3 );
	EXPECT_EQ( 0.0, mix.Rms( mix.At( 0.71 ), mix.At( 0.28 ) ) );
	EXPECT_NEAR( 1.3, (double)mix.LastSounding() / mix.rate, 0.011 );
}

// A fade-in rises to the channel's volume as it is when the fade ends: a volume set right
// after the play is the level heard once the fade is over, as without the fade, and the one
// getVolume reads.
TEST_F( AudioProgram, AFadeInEndsAtTheVolumeSetMeanwhile )
{
	const char* plays[] = { "{channel = 2, loops = -1}", "{channel = 2, loops = -1, fadein = 500}" };
	double level[2] = { 0.0, 0.0 };
	for ( int i = 0; i < 2; i++ )
	{
		SCOPED_TRACE( plays[i] );
		std::string game = Game( std::string( "audio.play(audio.loadSound(\"sine.wav\"), " ) + plays[i] + ")\n"
			"audio.setVolume(0.6, {channel = 2})\n"
			"timer.performWithDelay(1000, function() print(\"volume\", audio.getVolume({channel = 2})) end)\n",
			"fadein" + std::to_string( i ) );
		ProgramRunner::Result result;
		Mix mix = Run( game, 40, result, "fadein" + std::to_string( i ) + ".wav" );
		ASSERT_EQ( 0, result.status ) << result.err;
		EXPECT_EQ( "volume\t0.60000002384186\n", result.out );
		level[i] = mix.Rms( mix.At( 0.7 ), mix.At( 0.5 ) );
	}
	EXPECT_GT( level[0], 2000.0 );
	EXPECT_NEAR( 1.0, level[1] / level[0], 0.01 );
}

// audio.fade moves the channel's volume: getVolume reads the level heard on the way, and a
// volume set during the fade ends it there (the last call wins).
TEST_F( AudioProgram, AFadeMovesTheVolumeUntilAVolumeIsSet )
{
	std::string game = Game( R"LUA(
audio.play(audio.loadSound("sine.wav"), {channel = 1, loops = -1})
local function volume() return string.format("%.1f", audio.getVolume({channel = 1})) end
timer.performWithDelay(200, function() audio.fade({channel = 1, time = 1000, volume = 0}) end)
timer.performWithDelay(700, function()
	print("halfway", volume())
	audio.setVolume(0.8, {channel = 1})
end)
timer.performWithDelay(1500, function() print("after", volume()) end)
)LUA" );
	ProgramRunner::Result result;
	Mix mix = Run( game, 55, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "halfway\t0.5\nafter\t0.8\n", result.out );
	double full = mix.Rms( mix.At( 0.05 ), mix.At( 0.1 ) );
	EXPECT_GT( full, 5000.0 );
	EXPECT_NEAR( 0.75, mix.Rms( mix.At( 0.45 ), kPeriod ) / full, 0.02 );
	EXPECT_NEAR( 0.8, mix.Rms( mix.At( 0.8 ), mix.At( 0.9 ) ) / full, 0.01 );
}

// Seeking: audio.seek moves a playing channel (and a handle) to the position asked; the
// sound goes on from there (steps.wav: 440 Hz, then 880 Hz from 1 s on).
TEST_F( AudioProgram, SeekMovesThePosition )
{
	struct Case
	{
		const char* seek;
		double frequency; // in the first 0.3 s
		double seconds; // how long the sound lasts
	};
	const Case cases[] = {
		{ "", 440.0, 2.0 },
		{ "print(audio.seek(1000, {channel = ch}))", 880.0, 1.0 },
		{ "print(audio.seek(1500, ch))", 880.0, 0.5 },
		{ "print(audio.seek(500, h))", 440.0, 1.5 },
		{ "print(audio.seek(1000))", 880.0, 1.0 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.seek );
		std::string game = Game( std::string( "local h = audio.loadSound(\"steps.wav\")\nlocal ch = audio.play(h)\n" ) + c.seek + "\n",
			"seek" + std::to_string( &c - cases ) );
		ProgramRunner::Result result;
		Mix mix = Run( game, 75, result );
		ASSERT_EQ( 0, result.status ) << result.err;
		EXPECT_EQ( *c.seek ? "true\n" : "", result.out );
		long first = mix.FirstSounding( 100 ), last = mix.LastSounding( 100 );
		ASSERT_GE( first, 0 );
		EXPECT_NEAR( c.frequency, mix.Frequency( first, first + mix.At( 0.3 ) ), 5.0 );
		EXPECT_NEAR( c.seconds, (double)( last - first ) / mix.rate, 0.01 );
	}
}

// Each file format plays: WAV, OGG and MP3, whole and streamed.
TEST_F( AudioProgram, WavOggAndMp3FilesPlay )
{
	std::string game = Game( R"LUA(
local files = {"sine.wav", "sine.ogg", "sine.mp3"}
for i, name in ipairs(files) do
	timer.performWithDelay(1000 * i, function()
		local h = (i % 2 == 1) and audio.loadSound(name) or audio.loadStream(name)
		print(name, h ~= nil, (audio.play(h)))
	end)
end
)LUA" );
	ProgramRunner::Result result;
	Mix mix = Run( game, 130, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "sine.wav\ttrue\t1\nsine.ogg\ttrue\t1\nsine.mp3\ttrue\t1\n", result.out );
	for ( int i = 1; i <= 3; i++ )
	{
		SCOPED_TRACE( i );
		long first = mix.FirstSounding( 100, mix.At( i ) );
		ASSERT_GE( first, 0 );
		EXPECT_LT( first, mix.At( i + 0.1 ) );
		EXPECT_NEAR( 440.0, mix.Frequency( first + mix.At( 0.05 ), first + mix.At( 0.4 ) ), 4.0 );
	}
}

// Missing and corrupt files: a warning naming the file and nil, and the run goes on.
TEST_F( AudioProgram, MissingOrCorruptFilesAnswerNil )
{
	std::string game = Game( R"LUA(
for _, name in ipairs({"none.wav", "text.wav", "short.ogg", "text.mp3", "empty.wav"}) do
	print(name, audio.loadSound(name), audio.loadStream(name))
end
print("alive", audio.play(audio.loadSound("sine.wav")))
)LUA" );
	ProgramRunner::WriteText( game + "/text.wav", "RIFF this is not a sound at all" );
	ProgramRunner::WriteText( game + "/short.ogg", ProgramRunner::ReadText( game + "/sine.ogg" ).substr( 0, 60 ) );
	ProgramRunner::WriteText( game + "/text.mp3", "ID3 nothing that decodes as a frame" );
	ProgramRunner::WriteText( game + "/empty.wav", "" );
	ProgramRunner::Result result;
	Run( game, 3, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	for ( const char* name : { "none.wav", "text.wav", "short.ogg", "text.mp3", "empty.wav" } )
	{
		SCOPED_TRACE( name );
		EXPECT_NE( std::string::npos, result.out.find( std::string( name ) + "\tnil\tnil\n" ) ) << result.out;
		EXPECT_NE( std::string::npos, result.out.find( "audio.loadSound() failed to create sound '" + std::string( name ) + "'" ) );
		EXPECT_NE( std::string::npos, result.out.find( "audio.loadStream() failed to create stream '" + std::string( name ) + "'" ) );
	}
	EXPECT_NE( std::string::npos, result.out.find( "alive\t1\t" ) );
}

// Disposing a sound that plays keeps it playing and says so in the engine's log, on standard
// output.
TEST_F( AudioProgram, DisposingAPlayingSoundIsRefused )
{
	std::string game = Game( R"LUA(
local h = audio.loadSound("sine.wav")
audio.play(h)
audio.dispose(h)
print("still playing", audio.isChannelPlaying(1))
)LUA" );
	ProgramRunner::Result result;
	Mix mix = Run( game, 30, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "lumora: WARNING: audio.dispose: Can't dispose of audio data because it is in use\nstill playing\ttrue\n", result.out );
	EXPECT_EQ( "", result.err );
	EXPECT_NEAR( 0.5, (double)mix.LastSounding() / mix.rate, 0.01 );
}

// A channel outside 1 to 32, negative or too large, names no channel: the play answers 0,
// nothing sounds and its listener is never called, while 0 is any free channel. -1 used
// to answer 33, a channel that does not exist, and -2 played on channel 1.
TEST_F( AudioProgram, APlayOnAChannelOutsideOneTo32IsRefused )
{
	std::string game = Game( R"LUA(
local h = audio.loadSound("sine.wav")
for _, c in ipairs({-1, -2, 33, 99, -2^31}) do
	local ch, src = audio.play(h, {channel = c, onComplete = function() print("called", c) end})
	print("play", c, ch, src, audio.usedChannels, audio.isChannelActive(c))
end
local started = false
Runtime:addEventListener("enterFrame", function(e)
	if not started and e.time >= 1000 then
		started = true
		local ch, src = audio.play(h, {channel = 0, onComplete = function(ev) print("done", ev.channel, ev.completed) end})
		print("play", 0, ch, src > 0)
	end
end)
)LUA" );
	ProgramRunner::Result result;
	Mix mix = Run( game, 60, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "play\t-1\t0\t0\t0\tfalse\n"
		"play\t-2\t0\t0\t0\tfalse\n"
		"play\t33\t0\t0\t0\tfalse\n"
		"play\t99\t0\t0\t0\tfalse\n"
		"play\t-2147483648\t0\t0\t0\tfalse\n"
		"play\t0\t1\ttrue\n"
		"done\t1\ttrue\n", result.out );
	// Only the play at 1 s sounded.
	EXPECT_GE( mix.FirstSounding(), mix.At( 1.0 ) );
	EXPECT_NEAR( 0.5, (double)( mix.LastSounding() - mix.FirstSounding() ) / mix.rate, 0.002 );
}

} // namespace

namespace
{

// The libraries call by call against the expected log (data/games/library).
TEST_F( AudioProgram, LibraryCallsAnswerAsExpected )
{
	std::string game = Game( ProgramRunner::ReadText( ProgramRunner::kGames + "library/main.lua" ), "library" );
	ProgramRunner::Result result;
	Run( game, 30, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( ProgramRunner::ReadText( ProgramRunner::kExpected + "library.log" ), result.out );
}

} // namespace

namespace
{

// Session properties set before the first sound are the session's from then on: the sound
// kit starting with the first load keeps them.
TEST_F( AudioProgram, SessionPropertiesSetBeforeTheFirstSoundAreKept )
{
	std::string game = Game( R"LUA(
local function show(when)
	print(when, audio.getSessionProperty(audio.MixMode) == audio.AmbientMixMode,
		audio.getSessionProperty(audio.OverrideMixWithOthers))
end
audio.setSessionProperty(audio.MixMode, audio.AmbientMixMode)
audio.setSessionProperty(audio.OverrideMixWithOthers, 1)
show("set")
local h = audio.loadSound("sine.wav")
show("loaded")
audio.play(h)
timer.performWithDelay(100, function() show("playing") end)
)LUA" );
	ProgramRunner::Result result;
	Run( game, 10, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "set\ttrue\t1\nloaded\ttrue\t1\nplaying\ttrue\t1\n", result.out );
}

// A channel stopped and played again in one frame: the stop reaches the first play's
// listener (completed = false) and the end of the second play reaches the second's.
TEST_F( AudioProgram, ReplayedChannelKeepsEachPlaysListener )
{
	std::string game = Game( R"LUA(
local h = audio.loadSound("sine.wav")
audio.play(h, {channel = 1, loops = -1, onComplete = function(ev) print("first", ev.completed, system.getTimer()) end})
timer.performWithDelay(300, function()
	audio.stop(1)
	audio.play(h, {channel = 1, onComplete = function(ev) print("second", ev.completed, system.getTimer()) end})
end)
)LUA" );
	ProgramRunner::Result result;
	Run( game, 40, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "first\tfalse\t333.333\nsecond\ttrue\t833.333\n", result.out );
}

} // namespace

namespace
{

// Whether bytes are a WAV whose header sizes match the file: the RIFF size and the data size.
::testing::AssertionResult
CompleteWav( const std::string& bytes )
{
	if ( bytes.size() < 44 ) { return ::testing::AssertionFailure() << "only " << bytes.size() << " bytes"; }
	auto u32 = [&]( size_t at ) { return (uint32_t)(uint8_t)bytes[at] | (uint32_t)(uint8_t)bytes[at + 1] << 8
		| (uint32_t)(uint8_t)bytes[at + 2] << 16 | (uint32_t)(uint8_t)bytes[at + 3] << 24; };
	if ( u32( 4 ) != bytes.size() - 8 || u32( 40 ) != bytes.size() - 44 )
	{
		return ::testing::AssertionFailure() << "header sizes " << u32( 4 ) << " and " << u32( 40 ) << " for " << bytes.size() << " bytes";
	}
	return ::testing::AssertionSuccess();
}

// A game that ends through os.exit while a sound plays or just played ends at once with the
// status asked, and the WAV it wrote is complete and holds what was played: from the main
// chunk (nothing mixed yet), from a timer while a looping sound plays, and from the
// listener of a sound that ended.
TEST_F( AudioProgram, OsExitWithSoundEndsAtOnceWithACompleteWav )
{
	struct Case
	{
		const char* main;
		int status;
		double seconds; // of sine in the file
	};
	const Case cases[] = {
		{ "audio.play(audio.loadSound(\"sine.wav\"), {loops = -1})\nos.exit(3)\n", 3, 0.0 },
		{ "audio.play(audio.loadSound(\"sine.wav\"), {loops = -1})\n"
		  "timer.performWithDelay(300, function() os.exit(3) end)\n", 3, 0.3 },
		{ "audio.play(audio.loadStream(\"sine.ogg\"), {onComplete = function() os.exit() end})\n", 0, 0.5 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.main );
		std::string game = Game( c.main, "exit" + std::to_string( &c - cases ) );
		ProgramRunner::Result result = RunWithin( { "--headless", "--frames", "300", "--audio-out", Path( "exit.wav" ), game }, 60.0 );
		EXPECT_EQ( c.status, result.status ) << result.err;
		std::string bytes = ProgramRunner::ReadText( Path( "exit.wav" ) );
		EXPECT_TRUE( CompleteWav( bytes ) );
		Mix mix = SoundFiles::ReadMix( bytes );
		if ( 0.0 == c.seconds )
		{
			EXPECT_EQ( -1, mix.LastSounding() );
			continue;
		}
		ExpectSineFromStart( mix, c.seconds, 0.035 );
	}
}

// A run ended by a signal while a sound plays leaves a complete WAV too, and the shell's
// status for the signal.
TEST_F( AudioProgram, SignalWithSoundLeavesACompleteWav )
{
	std::string game = Game( "audio.play(audio.loadSound(\"sine.wav\"), {loops = -1})\n" );
	std::string wav = Path( "signal.wav" );
	ProgramRunner::Result result = RunWithin( { "--headless", "--frames", "100000", "--audio-out", wav, game }, 60.0, SIGTERM,
		[&]()
		{
			struct stat st;
			return 0 == stat( wav.c_str(), &st ) && st.st_size > 200000; // the run writes fast: no reading
		} );
	EXPECT_EQ( 128 + SIGTERM, result.status ) << result.err;
	std::string bytes = ProgramRunner::ReadText( wav );
	EXPECT_GT( bytes.size(), 200000u );
	EXPECT_TRUE( CompleteWav( bytes ) );
	Mix mix = SoundFiles::ReadMix( bytes );
	EXPECT_NEAR( 440.0, mix.Frequency( 0, mix.At( 1.0 ) ), 4.0 );
}

} // namespace

namespace
{

// Arguments the libraries must take without harm (data/games/arguments): answers as in the
// expected log, and the sanitizer build finds nothing (it would end the run).
TEST_F( AudioProgram, HostileArgumentsAnswerAsExpected )
{
	std::string game = Game( ProgramRunner::ReadText( ProgramRunner::kGames + "arguments/main.lua" ), "arguments" );
	// A WAV whose data chunk holds no samples: 44 bytes.
	ASSERT_TRUE( SoundFiles::Write( game + "/silent.wav", SoundFiles::kWav, {} ) );
	ASSERT_EQ( 44u, ProgramRunner::ReadText( game + "/silent.wav" ).size() );
	ProgramRunner::Result result;
	Run( game, 5, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( std::string::npos, result.err.find( "runtime error" ) ) << result.err;
	EXPECT_EQ( ProgramRunner::ReadText( ProgramRunner::kExpected + "arguments.log" ), result.out );
}

// A stream sought or rewound while it plays nowhere starts its next play there
// (steps.wav: 440 Hz for 1 s, then 880 Hz for 1 s).
TEST_F( AudioProgram, SeekingAStreamBeforeItPlaysMovesItsStart )
{
	struct Case
	{
		const char* main;
		double frequency; // in the first 0.3 s
		double seconds;
	};
	const Case cases[] = {
		{ "local s = audio.loadStream(\"steps.wav\")\nprint(audio.seek(1500, s))\naudio.play(s)\n", 880.0, 0.5 },
		{ "local s = audio.loadStream(\"steps.wav\")\nprint(audio.seek(500, {handle = s}))\naudio.play(s)\n", 440.0, 1.5 },
		{ "local s = audio.loadStream(\"steps.wav\")\naudio.seek(1500, s)\nprint(audio.rewind(s))\naudio.play(s)\n", 440.0, 2.0 },
		// A stream that played to its end starts again from the start.
		{ "local s = audio.loadStream(\"steps.wav\")\naudio.seek(1700, s)\n"
		  "print(audio.play(s, {onComplete = function() audio.play(s) end}) > 0)\n", 880.0, 2.333 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.main );
		std::string game = Game( c.main, "seekfirst" + std::to_string( &c - cases ) );
		ProgramRunner::Result result;
		Mix mix = Run( game, 100, result );
		ASSERT_EQ( 0, result.status ) << result.err;
		EXPECT_EQ( "true\n", result.out );
		long first = mix.FirstSounding( 100 ), last = mix.LastSounding( 100 );
		ASSERT_GE( first, 0 );
		EXPECT_NEAR( c.frequency, mix.Frequency( first, first + mix.At( 0.3 ) ), 5.0 );
		EXPECT_NEAR( c.seconds, (double)( last - first ) / mix.rate, 0.04 );
	}
}

// A playing stream asked for a position past its end answers false and plays on as before:
// nothing that was queued is skipped (steps.wav lasts its 2 s, 880 Hz from 1 s on).
TEST_F( AudioProgram, SeekingAPlayingStreamPastItsEndChangesNothing )
{
	std::string game = Game( "local ch = audio.play(audio.loadStream(\"steps.wav\"))\nlocal n = 0\n"
		"Runtime:addEventListener(\"enterFrame\", function() n = n + 1\n"
		"if n == 15 then print(audio.seek(5000, ch), audio.seek(1e12, {channel = ch})) end end)\n", "seekpast" );
	ProgramRunner::Result result;
	Mix mix = Run( game, 90, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "false\tfalse\n", result.out );
	long first = mix.FirstSounding( 100 ), last = mix.LastSounding( 100 );
	ASSERT_GE( first, 0 );
	EXPECT_NEAR( 2.0, (double)( last - first ) / mix.rate, 0.04 );
	EXPECT_NEAR( 440.0, mix.Frequency( first + mix.At( 0.5 ), first + mix.At( 0.9 ) ), 5.0 );
	EXPECT_NEAR( 880.0, mix.Frequency( first + mix.At( 1.1 ), first + mix.At( 1.9 ) ), 5.0 );
}

} // namespace

namespace
{

// MP3 plays gapless: the encoder's delay and padding are left out, so a 0.522 s MP3 lasts
// 522 ms, starts on time and loops with no silence between its plays, whole and streamed.
TEST_F( AudioProgram, Mp3IsGapless )
{
	std::string game = Game( R"LUA(
local sound, stream = audio.loadSound("tone.mp3"), audio.loadStream("tone.mp3")
print(audio.getDuration(sound), audio.getDuration(stream))
audio.play(sound, {loops = 2})
timer.performWithDelay(2000, function() audio.play(stream, {loops = 2}) end)
)LUA" );
	ASSERT_TRUE( SoundFiles::Write( game + "/tone.mp3", SoundFiles::kMp3, SoundFiles::Tones( { { 440.0, 0.522 } } ) ) );
	ProgramRunner::Result result;
	Mix mix = Run( game, 120, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "521\t521\n", result.out ); // 23020 frames: 521.99 ms, whole milliseconds
	for ( double start : { 0.0, 2.0 } )
	{
		SCOPED_TRACE( start );
		long first = mix.FirstSounding( 100, mix.At( start ) );
		ASSERT_GE( first, 0 );
		EXPECT_LE( first - mix.At( start ), kPeriod / 5 ); // within 2 ms
		long last = first;
		for ( long i = first; i < mix.At( start + 1.9 ); i++ )
		{
			if ( std::abs( mix.left[(size_t)i] ) > 100 ) { last = i; }
		}
		EXPECT_NEAR( 3 * 0.522, (double)( last - first ) / mix.rate, 0.003 );
		// No 5 ms window between the first and the last sounding sample is quiet.
		for ( long at = first; at + kPeriod / 2 < last; at += kPeriod / 2 )
		{
			ASSERT_GT( mix.Rms( at, kPeriod / 2 ), 2000.0 ) << "a gap at " << (double)at / mix.rate << " s";
		}
	}
}

// The user's OpenAL settings reach a headless game although the sound library is opened
// only by its first sound, when the game is already confined: with a volume adjustment of
// -20 dB in $XDG_CONFIG_HOME/alsoft.conf the sine plays at a tenth of its level.
TEST_F( AudioProgram, TheUsersSoundSettingsReachAConfinedGame )
{
	std::string game = Game( "audio.play( audio.loadSound( 'sine.wav' ) )\n" );
	std::string plainConfig = MakeDir( "plain-config" ), quietConfig = MakeDir( "quiet-config" );
	ProgramRunner::WriteText( quietConfig + "/alsoft.conf", "[general]\nvolume-adjust = -20\n" );
	ProgramRunner::Result plainRun, quietRun;
	Mix plain, quiet;
	{
		ProgramRunner::ScopedVariable config( "XDG_CONFIG_HOME", plainConfig );
		plain = Run( game, 30, plainRun, "plain.wav" );
	}
	{
		ProgramRunner::ScopedVariable config( "XDG_CONFIG_HOME", quietConfig );
		quiet = Run( game, 30, quietRun, "quiet.wav" );
	}
	ASSERT_EQ( 0, plainRun.status ) << plainRun.err;
	ASSERT_EQ( 0, quietRun.status ) << quietRun.err;
	long first = plain.FirstSounding( 100 );
	ASSERT_GE( first, 0 );
	const double level = plain.Rms( first, plain.At( 0.4 ) );
	ASSERT_GT( level, 1000.0 );
	EXPECT_NEAR( 0.1, quiet.Rms( first, plain.At( 0.4 ) ) / level, 0.01 );
}

} // namespace

namespace
{

// A window's frames follow the wall clock and come late under a heavy scene, yet its WAV
// keeps the run's clock: a beat played from the main chunk (after the scene was built) and
// one from a 1000 ms timer begin at the samples of the times the game read around each play,
// and the file ends between the last frame's time and the time the game's exit listener saw.
TEST_F( AudioProgram, AWindowsFileKeepsTheRunsClockWhenFramesAreSlow )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = Game( R"LUA(
local beat = audio.loadSound("sine.wav")
-- Enough objects, each turned every frame, to make the frames slow.
local boxes = {}
for i = 1, 4000 do
	boxes[i] = display.newRect(math.random(0, 320), math.random(0, 480), 12, 12)
	boxes[i]:setFillColor(math.random(), math.random(), math.random(), 0.5)
end
local function play(name)
	local before = system.getTimer()
	audio.play(beat)
	print(name, before, system.getTimer())
end
play("main")
local last = 0
Runtime:addEventListener("enterFrame", function()
	last = system.getTimer()
	for i = 1, #boxes do boxes[i].rotation = boxes[i].rotation + 1 end
end)
timer.performWithDelay(1000, function()
	play("timer")
	timer.performWithDelay(800, function() native.requestExit() end)
end)
Runtime:addEventListener("system", function(e)
	if e.type == "applicationExit" then print("exit", last, system.getTimer()) end
end)
)LUA", "heavy" );
	ProgramRunner::WriteText( game + "/config.lua", "application = { content = { fps = 60 } }\n" );
	std::string wav = Path( "window.wav" );
	ProgramRunner::Result result = Finish( Start( { "-u", "SDL_VIDEODRIVER", "timeout", "200", ProgramRunner::XvfbRun(), "-a",
		"-s", "-screen 0 640x480x24", ProgramRunner::LumoraPath(), "--size", "320x480", "--audio-out", wav, game },
		"window", "/usr/bin/env" ), "window" );
	ASSERT_EQ( 0, result.status ) << result.err;

	// name -> the two times printed
	std::map< std::string, std::vector< double > > times;
	for ( const std::string& line : Lines( result.out ) )
	{
		std::istringstream in( line );
		std::string name;
		in >> name;
		for ( double t; in >> t; ) { times[name].push_back( t ); }
	}
	ASSERT_EQ( 2u, times["main"].size() ) << result.out;
	ASSERT_EQ( 2u, times["timer"].size() ) << result.out;
	ASSERT_EQ( 2u, times["exit"].size() ) << result.out;

	Mix mix = SoundFiles::ReadMix( ProgramRunner::ReadText( wav ) );
	ASSERT_EQ( 44100, mix.rate );
	// The sine's first sample is 0, its second the first above the threshold.
	long from = 0;
	for ( const char* name : { "main", "timer" } )
	{
		SCOPED_TRACE( name );
		long onset = mix.FirstSounding( 100, from ) - 1;
		EXPECT_GE( onset, mix.At( times[name][0] / 1000.0 ) - 1 );
		EXPECT_LE( onset, mix.At( times[name][1] / 1000.0 ) + 1 );
		from = onset + mix.At( 0.5 ) + kPeriod; // past this beat
	}
	EXPECT_GE( (long)mix.left.size(), mix.At( times["exit"][0] / 1000.0 ) );
	EXPECT_LE( (long)mix.left.size(), mix.At( times["exit"][1] / 1000.0 ) );
}

} // namespace
