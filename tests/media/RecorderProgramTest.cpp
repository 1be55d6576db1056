// The recorder run headless by the lumora program: the microphone hears a scripted WAV on
// the run's clock, and the AIFF files written into the sandbox are read back with
// libsndfile.
#include "MediaProgram.h"

#include "platform/ios/Rtt_AppleAudioRecorder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

TEST( RecorderBuffers, HalfASecondAtMost64KiB )
{
	EXPECT_EQ( 44100u, Rtt::AppleAudioRecorder::ComputeBufferSize( 44100 ) );
	EXPECT_EQ( 22050u, Rtt::AppleAudioRecorder::ComputeBufferSize( 22050 ) );
	EXPECT_EQ( 65536u, Rtt::AppleAudioRecorder::ComputeBufferSize( 96000 ) );
}

struct Recording
{
	bool exists = false;
	bool aiff = false; // plain AIFF: big-endian samples
	int channels = 0;
	int rate = 0;
	int format = 0;
	std::vector< short > samples;
};

Recording
ReadRecording( const std::string& path )
{
	Recording r;
	std::string bytes = ProgramRunner::ReadText( path );
	r.exists = ! bytes.empty();
	r.aiff = bytes.size() > 12 && 0 == bytes.compare( 0, 4, "FORM" ) && 0 == bytes.compare( 8, 4, "AIFF" );
	SF_INFO info = {};
	SNDFILE* f = sf_open( path.c_str(), SFM_READ, &info );
	if ( ! f ) { return r; }
	r.channels = info.channels;
	r.rate = info.samplerate;
	r.format = info.format;
	r.samples.resize( (size_t)info.frames );
	sf_readf_short( f, r.samples.data(), info.frames );
	sf_close( f );
	return r;
}

class RecorderProgram : public MediaProgram
{
	protected:
		// Runs main with tone.wav (1 kHz for 1 s) fed to the microphone at frame 10.
		// sandbox: how the command line names the sandbox folder (the test's "sandbox").
		ProgramRunner::Result RunRecorder( const std::string& main, int frames, const std::string& sensors = "",
			const std::string& sandbox = "" )
		{
			std::string game = Game( main, {} );
			if ( ! sensors.empty() ) { ProgramRunner::WriteText( game + "/sensors.json", sensors ); }
			std::string scripts = MakeDir( "script" );
			EXPECT_TRUE( SoundFiles::Write( scripts + "/tone.wav", SoundFiles::kWav, SoundFiles::Tones( { { 1000.0, 1.0 } } ) ) );
			ProgramRunner::WriteText( scripts + "/mic.jsonl", "{\"frame\":10,\"type\":\"microphone\",\"file\":\"tone.wav\"}\n" );
			if ( sandbox.empty() ) { MakeDir( "sandbox" ); }
			ProgramRunner::Result result;
			Run( game, frames, result, { "--sandbox", sandbox.empty() ? Path( "sandbox" ) : sandbox, "--script", scripts + "/mic.jsonl" } );
			return result;
		}

		Recording Read( const std::string& name ) { return ReadRecording( Path( "sandbox/Documents/" + name ) ); }
};

const char kRecordAtFrame10[] = R"LUA(
local r = media.newRecording(system.pathForFile("rec.aif", system.DocumentsDirectory))
local frame = 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 10 then r:startRecording() end
	if frame == 55 then r:stopRecording() print("stopped", r:isRecording()) end
end)
)LUA";

// startRecording at frame 10, stopRecording 1.5 s later: a 1.5 s mono 16-bit AIFF at 44100 Hz
// holding the 1 kHz tone; a second run writes the same bytes.
TEST_F( RecorderProgram, RecordsTheScriptedMicrophoneIdentically )
{
	ProgramRunner::Result result = RunRecorder( kRecordAtFrame10, 60 );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "stopped\tfalse\n", result.out );
	Recording r = Read( "rec.aif" );
	ASSERT_TRUE( r.exists );
	EXPECT_TRUE( r.aiff );
	EXPECT_EQ( SF_FORMAT_AIFF | SF_FORMAT_PCM_16, r.format );
	EXPECT_EQ( 1, r.channels );
	EXPECT_EQ( 44100, r.rate );
	EXPECT_NEAR( 1.5, (double)r.samples.size() / 44100.0, 0.5 ); // within one buffer
	long crossings = 0;
	for ( size_t i = 1; i < 44100 / 2; i++ ) { crossings += ( r.samples[i - 1] < 0 && r.samples[i] >= 0 ) ? 1 : 0; }
	EXPECT_NEAR( 500, crossings, 3 ); // 1 kHz over the first half second
	std::string first = ProgramRunner::ReadText( Path( "sandbox/Documents/rec.aif" ) );

	result = RunRecorder( kRecordAtFrame10, 60 );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_TRUE( first == ProgramRunner::ReadText( Path( "sandbox/Documents/rec.aif" ) ) );
}

// The sample rate reads back truncated and is written to the file; start and stop in one
// call leave the recorder idle once permission comes; a second recording replaces the
// first; a recorder without a path records into no file; a rate beyond any device (read
// back saturated) records nothing; a path outside the writable
// folders gives nil with a warning; other keys read nil.
TEST_F( RecorderProgram, RateRestartReplaceNoPathAndBadPath )
{
	ProgramRunner::Result result = RunRecorder( R"LUA(
local docs = system.pathForFile("", system.DocumentsDirectory)
local r = media.newRecording(docs .. "/rate.aif")
print("rate", r:getSampleRate(), r.foo)
r:setSampleRate(22050.7)
print("rate", r:getSampleRate())
local quick = media.newRecording(docs .. "/quick.aif")
quick:startRecording()
quick:stopRecording()
local none = media.newRecording()
local huge = media.newRecording(docs .. "/huge.aif")
huge:setSampleRate(2^40)
print("huge", huge:getSampleRate())
huge:startRecording()
print("outside", media.newRecording("/tmp/x.aif"), media.newRecording(docs .. "/../x.aif"))
print("bad self", pcall(r.getSampleRate, {}))
local frame = 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 1 then r:startRecording() none:startRecording() end
	if frame == 3 then print("quick", quick:isRecording(), "none", none:isRecording(), "huge", huge:isRecording()) end
	if frame == 31 then r:stopRecording() none:stopRecording() r:startRecording() end
	if frame == 46 then r:stopRecording() end
end)
)LUA", 50 );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_NE( std::string::npos, result.out.find( "rate\t44100\tnil\nrate\t22050\n" ) ) << result.out;
	EXPECT_NE( std::string::npos, result.out.find( "failed to create audio recorder '/tmp/x.aif'" ) ) << result.out;
	EXPECT_NE( std::string::npos, result.out.find( "outside\tnil\tnil\n" ) ) << result.out;
	EXPECT_NE( std::string::npos, result.out.find( "bad self\tfalse\tbad argument #1 to '?' (media.AudioRecorder expected, got table)" ) ) << result.out;
	EXPECT_NE( std::string::npos, result.out.find( "quick\tfalse\tnone\ttrue\thuge\tfalse\n" ) ) << result.out;
	EXPECT_NE( std::string::npos, result.out.find( "huge\t2147483647\n" ) ) << result.out;

	Recording rate = Read( "rate.aif" );
	ASSERT_TRUE( rate.exists );
	EXPECT_EQ( 22050, rate.rate );
	// The second recording (frames 32 to 46, 14 frames) replaced the first (30 frames).
	EXPECT_NEAR( 14.0 / 30.0, (double)rate.samples.size() / 22050.0, 0.01 );
	EXPECT_FALSE( Read( "quick.aif" ).exists );
	EXPECT_FALSE( Read( "huge.aif" ).exists );
	struct stat st;
	EXPECT_NE( 0, stat( Path( "sandbox/x.aif" ).c_str(), &st ) );
}

// A sandbox named through folders that do not exist yet and a ".." is made canonical at the
// start: system.pathForFile answers a path without "..", and newRecording takes it.
TEST_F( RecorderProgram, ASandboxNamedWithDotDotTakesItsOwnPaths )
{
	ProgramRunner::Result result = RunRecorder( std::string( R"LUA(
local path = system.pathForFile("rec.aif", system.DocumentsDirectory)
print("canonical", path:find("/../", 1, true) == nil, path:find("/sandbox/Documents/rec.aif", 1, true) ~= nil)
print("recorder", media.newRecording(path) ~= nil)
)LUA" ) + kRecordAtFrame10, 60, "", Path( "made/later/../sandbox" ) );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "canonical\ttrue\ttrue\nrecorder\ttrue\nstopped\tfalse\n", result.out );
	Recording r = ReadRecording( Path( "made/sandbox/Documents/rec.aif" ) );
	ASSERT_TRUE( r.exists );
	EXPECT_NEAR( 1.5, (double)r.samples.size() / 44100.0, 0.5 );
}

// A denied permission records nothing.
TEST_F( RecorderProgram, DeniedPermissionRecordsNothing )
{
	ProgramRunner::Result result = RunRecorder( kRecordAtFrame10, 60, "{\"microphone\": {\"authorization\": \"denied\"}}" );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "stopped\tfalse\n", result.out );
	EXPECT_FALSE( Read( "rec.aif" ).exists );
}

} // namespace
