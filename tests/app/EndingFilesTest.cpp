// Every ending of a run against what the game had going at that moment, read in the files the
// run leaves: the recording still going (a whole AIFF file of the length recorded, in place of
// the earlier one, no temporary file left), the --audio-out WAV (its header counts the samples
// that follow it) and the simulated services' state (the value the game set). Headless runs
// end at their last frame, at the script's window close, by os.exit, by SIGTERM and at the
// last frame of a run whose game raised an error; window runs under a virtual X display end by
// the window manager's close, by another client destroying the window, by another client
// killing the display connection, by the X server going away, by os.exit and by SIGTERM.
#include "EndingDriver.h"
#include "ProgramRunner.h"
#include "SoundFiles.h"
#include "WindowClose.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace EndingFilesTest
{

// The game: a sound that plays on, a recording started at once, a value in the simulated
// cloud; at frame 30 it says it is ready (a file) and, for the endings that are the game's own,
// ends so. It prints the first frame its recording runs in and the exit event.
std::string
Game( const std::string& ending )
{
	return "local ending = '" + ending + R"('
Runtime:addEventListener( "system", function( e ) if e.type == "applicationExit" then print( "exit event" ) end end )
require( "plugin.iCloud" ).set( "ending", "set by " .. ending )
audio.play( audio.loadSound( "tone.wav" ), { loops = -1 } )
local recording = media.newRecording( system.pathForFile( "rec.aif", system.DocumentsDirectory ) )
recording:startRecording()
local frames, since = 0, nil
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if not since and recording:isRecording() then
		since = frames
		print( "recording since", since )
	end
	if frames == 30 then
		local f = assert( io.open( system.pathForFile( "ready", system.DocumentsDirectory ), "w" ) )
		f:write( "ready" )
		f:close()
		if ending == "exit" then os.exit( 0 ) end
		if ending == "error" then error( "the game's own error" ) end
	end
end )
)";
}

const char kEarlierRecording[] = "an earlier recording";

// A run's ending: its name, its status, and the frame it ends after (0: not known beforehand).
struct Ending
{
	const char* name;
	int status;
	int lastFrame;
	bool exitEvent; // the game hears "applicationExit"
};

class EndingFiles : public LumoraProgram
{
	protected:
		// A game folder and a sandbox for the ending, the sandbox holding an earlier recording.
		void Prepare( const Ending& ending )
		{
			fGame = MakeDir( std::string( "game-" ) + ending.name );
			WriteText( fGame + "/main.lua", Game( ending.name ) );
			ASSERT_TRUE( SoundFiles::Write( fGame + "/tone.wav", SoundFiles::kWav, SoundFiles::Tones( { { 440.0, 0.5 } } ) ) );
			fSandbox = MakeDir( std::string( "sandbox-" ) + ending.name );
			MakeDir( std::string( "sandbox-" ) + ending.name + "/Documents" );
			WriteText( fSandbox + "/Documents/rec.aif", kEarlierRecording );
			fAudioOut = Path( std::string( "heard-" ) + ending.name + ".wav" );
		}

		// The first frame the game's recording ran in, as it printed it; 0 when it did not.
		static int RecordingSince( const std::string& out )
		{
			size_t at = out.find( "recording since\t" );
			return at == std::string::npos ? 0 : atoi( out.c_str() + at + strlen( "recording since\t" ) );
		}

		// The --audio-out file is whole: its header's data size is the bytes of samples that
		// follow it, and there are some.
		void ExpectWholeAudioOut()
		{
			const std::string wav = ReadText( fAudioOut );
			ASSERT_GT( wav.size(), 44u ) << fAudioOut;
			uint32_t dataSize = 0;
			size_t data = wav.find( "data" );
			ASSERT_NE( std::string::npos, data );
			memcpy( &dataSize, wav.data() + data + 4, 4 );
			EXPECT_GT( dataSize, 0u );
			EXPECT_EQ( wav.size() - ( data + 8 ), (size_t)dataSize );
		}

		// The value the game set in the simulated cloud is in its state file.
		void ExpectServicesState( const Ending& ending )
		{
			EXPECT_THAT( ReadText( fSandbox + "/Library/Services/cloud/state.json" ), HasSubstr( std::string( "set by " ) + ending.name ) );
		}

		// The recording is a whole AIFF file in the earlier one's place, of the length recorded
		// from its first frame to the run's last (at least to the ready frame when the last is
		// not known), and no temporary file of it is left.
		void ExpectRecording( const Ending& ending, const Result& r )
		{
			const std::string documents = fSandbox + "/Documents";
			EXPECT_THAT( Names( documents ), ::testing::UnorderedElementsAre( "rec.aif", "ready" ) );
			ASSERT_NE( kEarlierRecording, ReadText( documents + "/rec.aif" ) ) << "the recording was lost\n" << r.out << r.err;
			SF_INFO info;
			memset( &info, 0, sizeof( info ) );
			SNDFILE* file = sf_open( ( documents + "/rec.aif" ).c_str(), SFM_READ, &info );
			ASSERT_NE( nullptr, file ) << sf_strerror( nullptr );
			sf_close( file );
			EXPECT_EQ( SF_FORMAT_AIFF, info.format & SF_FORMAT_TYPEMASK );
			ASSERT_GT( info.samplerate, 0 );
			const int since = RecordingSince( r.out );
			ASSERT_GT( since, 0 ) << r.out;
			// The headless clock: each frame is 1/30 s; the recording runs from the time of its
			// first frame to that of the run's last.
			const double perFrame = info.samplerate / 30.0;
			if ( ending.lastFrame > 0 )
			{
				EXPECT_NEAR( ( ending.lastFrame - since ) * perFrame, (double)info.frames, 2.0 ) << since;
			}
			else
			{
				EXPECT_GE( (double)info.frames, ( 30 - since ) * perFrame ) << since;
			}
		}

		std::string fGame;
		std::string fSandbox;
		std::string fAudioOut;
};

// Headless: its last frame (--frames), the script's window close, os.exit, SIGTERM and the last
// frame after an unhandled error.
const Ending kHeadlessEndings[] = {
	{ "frames", 0, 60, true },
	{ "close", 0, 60, true },
	{ "exit", 0, 30, false },
	{ "term", 128 + SIGTERM, 0, false },
	{ "error", 1, 60, true },
};

TEST_F( EndingFiles, EveryHeadlessEndingLeavesTheRecordingTheSoundAndTheServicesStateWhole )
{
	for ( const Ending& ending : kHeadlessEndings )
	{
		SCOPED_TRACE( ending.name );
		Prepare( ending );
		if ( HasFatalFailure() ) { return; }
		// The microphone hears the tone from the first frame; the close comes at frame 60.
		const std::string script = Path( std::string( "script-" ) + ending.name + ".jsonl" );
		std::string lines = "{\"frame\":1,\"type\":\"microphone\",\"file\":\"" + fGame + "/tone.wav\"}\n";
		if ( 0 == strcmp( ending.name, "close" ) ) { lines += "{\"frame\":60,\"type\":\"window\",\"event\":\"close\"}\n"; }
		WriteText( script, lines );
		std::vector< std::string > args = { "--headless", "--sandbox", fSandbox, "--audio-out", fAudioOut, "--script", script };
		if ( 0 == strcmp( ending.name, "frames" ) || 0 == strcmp( ending.name, "error" ) ) { args.insert( args.end(), { "--frames", "60" } ); }
		args.push_back( fGame );
		pid_t pid = Start( args, ending.name );
		ASSERT_GT( pid, 0 );
		if ( 0 == strcmp( ending.name, "term" ) )
		{
			for ( int i = 0; i < 6000 && ReadText( fSandbox + "/Documents/ready" ).empty(); i++ ) { usleep( 10000 ); }
			kill( pid, SIGTERM );
		}
		Result r = Finish( pid, ending.name );
		EXPECT_EQ( ending.status, r.status ) << r.out << r.err;
		EXPECT_THAT( r.err, Not( HasSubstr( "Sanitizer" ) ) );
		EXPECT_EQ( ending.exitEvent ? 1u : 0u, Occurrences( r.out, "exit event\n" ) ) << r.out;
		ExpectRecording( ending, r );
		ExpectWholeAudioOut();
		ExpectServicesState( ending );
	}
}

// Runs lumora in a window on a virtual display (with an empty shader cache) until the game is
// ready, then ends it so: "close" names the window for the test's close request, "destroyed"
// has another client destroy the window, "killed" has another client kill lumora's connection
// to the display, "server" ends the X server, "term" sends SIGTERM ("exit" is the game's own).
const char kDriveWindowEnding[] = R"(
dir="$1"; lumora="$2"; game="$3"; sandbox="$4"; heard="$5"; ending="$6"
cache=$( mktemp -d "$dir/cache-XXXXXX" )
env XDG_CACHE_HOME="$cache" XDG_DATA_HOME="$dir/data" "$lumora" --size 200x200 --sandbox "$sandbox" --audio-out "$heard" "$game" >"$dir/game.out" 2>"$dir/game.err" &
pid=$!
i=0
while [ ! -e "$sandbox/Documents/ready" ] && [ $i -lt 900 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$(( i + 1 )); done
case "$ending" in
	close|destroyed|killed) w=$( xdotool search --sync --onlyvisible --pid $pid | head -n 1 ) ;;
esac
case "$ending" in
	close) echo "$DISPLAY $w" >"$dir/window.tmp" && mv "$dir/window.tmp" "$dir/window.id" ;;
	destroyed) xdotool windowclose "$w" ;;
	killed) xdotool windowkill "$w" ;;
	server) pkill -TERM -f "^Xvfb $DISPLAY " ;;
	term) kill -TERM $pid ;;
esac
)";

// In a window: the window manager's close, the window destroyed by another client, the
// display's connection killed and the X server gone all end the run as the window's close does
// (status 0, "applicationExit"); os.exit and SIGTERM end it with their status and no exit
// event. The machine has no microphone a window could record from.
const Ending kWindowEndings[] = {
	{ "close", 0, 0, true },
	{ "destroyed", 0, 0, true },
	{ "killed", 0, 0, true },
	{ "server", 0, 0, true },
	{ "exit", 0, 30, false },
	{ "term", 128 + SIGTERM, 0, false },
};

TEST_F( EndingFiles, EveryWindowEndingALostDisplayIncludedLeavesTheSoundAndTheServicesStateWhole )
{
	NeedTools( { "xvfb-run", "xdotool" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	WriteText( Path( "drive.sh" ), std::string( kDriveWindowEnding ) + kAwaitTheRunsEnd );
	for ( const Ending& ending : kWindowEndings )
	{
		SCOPED_TRACE( ending.name );
		Prepare( ending );
		if ( HasFatalFailure() ) { return; }
		unlink( Path( "window.id" ).c_str() );
		unlink( Path( "status" ).c_str() );
		pid_t pid = Start( { "-u", "SDL_VIDEODRIVER", "timeout", "200", XvfbRun(), "-a", "-s", "-screen 0 640x480x24 -ac", "sh",
			Path( "drive.sh" ), fDir, LumoraPath(), fGame, fSandbox, fAudioOut, ending.name }, "driver", "/usr/bin/env" );
		ASSERT_GT( pid, 0 );
		if ( 0 == strcmp( ending.name, "close" ) ) { EXPECT_TRUE( SendCloseRequestWhenNamed( Path( "window.id" ) ) ); }
		Result driver = Finish( pid, "driver" );
		const std::string out = ReadText( Path( "game.out" ) ), err = ReadText( Path( "game.err" ) );
		ASSERT_EQ( 0, driver.status ) << driver.err << err;
		EXPECT_THAT( driver.err, Not( HasSubstr( "killed" ) ) );
		EXPECT_EQ( std::to_string( ending.status ) + "\n", ReadText( Path( "status" ) ) ) << out << err;
		EXPECT_THAT( err, Not( HasSubstr( "running headless" ) ) );
		EXPECT_THAT( err, Not( HasSubstr( "X Error" ) ) );
		EXPECT_THAT( err, Not( HasSubstr( "alc_cleanup" ) ) );
		EXPECT_THAT( err, Not( HasSubstr( "ERROR: " ) ) );
		EXPECT_EQ( ending.exitEvent ? 1u : 0u, Occurrences( out, "exit event\n" ) ) << out << err;
		ExpectWholeAudioOut();
		ExpectServicesState( ending );
	}
}

} // namespace EndingFilesTest
