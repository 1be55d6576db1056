// The recorder run headless by the lumora program: the microphone hears a scripted WAV on
// the run's clock, and the AIFF files written into the sandbox are read back with
// libsndfile.
#include "MediaProgram.h"

#include "platform/host/process/Rtt_HostSandboxFiles.h"
#include "platform/ios/Rtt_AppleAudioRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <csignal>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;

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
			if ( sandbox.empty() ) { MakeDir( "sandbox" ); }
			ProgramRunner::Result result;
			Run( game, frames, result, { "--sandbox", sandbox.empty() ? Path( "sandbox" ) : sandbox, "--script", MicrophoneScript() } );
			return result;
		}

		// The script that feeds the tone to the microphone at frame 10.
		std::string MicrophoneScript()
		{
			std::string scripts = MakeDir( "script" );
			EXPECT_TRUE( SoundFiles::Write( scripts + "/tone.wav", SoundFiles::kWav, SoundFiles::Tones( { { 1000.0, 1.0 } } ) ) );
			ProgramRunner::WriteText( scripts + "/mic.jsonl", "{\"frame\":10,\"type\":\"microphone\",\"file\":\"tone.wav\"}\n" );
			return scripts + "/mic.jsonl";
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

// The words of the line of out that starts with the label and a tab.
std::vector< std::string >
WordsAfter( const std::string& out, const std::string& label )
{
	std::vector< std::string > words;
	size_t at = out.find( label + "\t" );
	if ( std::string::npos == at ) { return words; }
	at += label.size() + 1;
	std::istringstream line( out.substr( at, out.find( '\n', at ) - at ) );
	for ( std::string word; line >> word; ) { words.push_back( word ); }
	return words;
}

// The recorder's files in a sandbox a game can fill with pipes, folders and links. A pipe at
// the name its temporary once had holds up nothing: frames go on while it records, under a
// new hidden name of lumora's unfinished writes, which the next start removes after a kill.
// A target that is a folder, a pipe or a link is left as it is and records nothing, with a
// warning; one made while recording loses the recording with a warning, never silently.
TEST_F( RecorderProgram, TheRecordersFilesAreNeverPipesFoldersOrLinks )
{
	const std::string game = Game( R"LUA(
local lfs = require "lfs"
local docs = system.pathForFile("", system.DocumentsDirectory)
local names = { "rec.aif", "later.aif", "folder.aif", "pipe.aif", "link.aif" }
local recorders = {}
for i, name in ipairs(names) do recorders[i] = media.newRecording(system.pathForFile(name, system.DocumentsDirectory)) end
-- A run to be killed records on.
local killed = io.open(system.pathForFile("killed", system.DocumentsDirectory))
local frame = 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 10 then for _, r in ipairs(recorders) do r:startRecording() end end
	if frame == 30 then
		local states, hidden = {}, {}
		for i, r in ipairs(recorders) do states[i] = tostring(r:isRecording()) end
		for name in lfs.dir(docs) do if name:match("^%.[^.]") then hidden[#hidden + 1] = name end end
		table.sort(hidden)
		print("recording", table.concat(states, " "))
		print("hidden", table.concat(hidden, " "))
		if not killed then lfs.mkdir(system.pathForFile("later.aif", system.DocumentsDirectory)) end
	end
	if frame == 55 and not killed then for _, r in ipairs(recorders) do r:stopRecording() end end
end)
)LUA", {} );
	const std::string docs = MakeDir( "sandbox/Documents" );
	ASSERT_EQ( 0, mkfifo( ( docs + "/.rec.aif.recording" ).c_str(), 0644 ) );
	ASSERT_EQ( 0, mkfifo( ( docs + "/pipe.aif" ).c_str(), 0644 ) );
	MakeDir( "sandbox/Documents/folder.aif" );
	ProgramRunner::WriteText( Path( "outside.aif" ), "the user's" );
	ASSERT_EQ( 0, symlink( Path( "outside.aif" ).c_str(), ( docs + "/link.aif" ).c_str() ) );
	const std::string script = MicrophoneScript();
	auto args = [&]( const char* frames ) -> std::vector< std::string >
	{
		return { "--headless", "--frames", frames, "--sandbox", Path( "sandbox" ), "--script", script, game };
	};

	// Killed while it records.
	ProgramRunner::WriteText( docs + "/killed", "" );
	const pid_t pid = Start( args( "100000" ), "killed" );
	const bool recording = WaitForOutput( "killed", "hidden\t" );
	kill( pid, SIGKILL );
	ProgramRunner::Result killed = Finish( pid, "killed" );
	ASSERT_TRUE( recording ) << killed.err;
	const std::vector< std::string > left = WordsAfter( killed.out, "hidden" );
	ASSERT_EQ( 3u, left.size() ) << killed.out;
	EXPECT_EQ( ".rec.aif.recording", left[2] );
	EXPECT_EQ( 0u, left[0].find( ".later.aif.lumora-unfinished." ) ) << left[0];
	EXPECT_EQ( 0u, left[1].find( ".rec.aif.lumora-unfinished." ) ) << left[1];
	EXPECT_TRUE( Rtt::HostSandboxFiles::IsTemporaryName( left[1].c_str() ) ) << left[1];
	EXPECT_EQ( left[1], ProgramRunner::Names( docs )[1] ) << "left by the kill";
	ASSERT_EQ( 0, unlink( ( docs + "/killed" ).c_str() ) );

	ProgramRunner::Result r = Lumora( args( "60" ) );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "recording\ttrue true false false false\n" ) );
	const std::vector< std::string > hidden = WordsAfter( r.out, "hidden" );
	ASSERT_EQ( 3u, hidden.size() ) << r.out;
	EXPECT_NE( left[0], hidden[0] ) << "the killed run's temporaries are gone";
	EXPECT_NE( left[1], hidden[1] );
	const char* const warnings[] = { "/Documents/folder.aif' is a folder; it is left as it is and nothing is recorded",
		"/Documents/pipe.aif' is not a regular file; it is left as it is and nothing is recorded",
		"/Documents/link.aif' is a symbolic link, which lumora does not follow; it is left as it is and nothing is recorded",
		"/Documents/later.aif' is a folder; it is left as it is and the recording is lost" };
	for ( const char* warning : warnings ) { EXPECT_THAT( r.out, HasSubstr( warning ) ); }
	EXPECT_EQ( 4, ProgramRunner::Count( r.out, "WARNING: media.newRecording: '" ) ) << r.out;
	Recording rec = Read( "rec.aif" );
	ASSERT_TRUE( rec.exists );
	EXPECT_NEAR( 1.5, (double)rec.samples.size() / 44100.0, 0.5 );
	// Nothing else changed, and no temporary is left.
	EXPECT_EQ( ( std::vector< std::string >{ ".rec.aif.recording", "folder.aif", "later.aif", "link.aif", "pipe.aif", "rec.aif" } ),
		ProgramRunner::Names( docs ) );
	struct stat info;
	ASSERT_EQ( 0, lstat( ( docs + "/pipe.aif" ).c_str(), &info ) );
	EXPECT_TRUE( S_ISFIFO( info.st_mode ) );
	ASSERT_EQ( 0, lstat( ( docs + "/link.aif" ).c_str(), &info ) );
	EXPECT_TRUE( S_ISLNK( info.st_mode ) );
	EXPECT_EQ( "the user's", ProgramRunner::ReadText( Path( "outside.aif" ) ) );
	EXPECT_TRUE( ProgramRunner::Names( docs + "/folder.aif" ).empty() );
}

// A recording that meets a full disk (a 512 KiB tmpfs in a mount namespace of the test's own,
// where 3 s at 192 kHz take 1.1 MiB) is lost with a warning naming the error, and the earlier
// recording under its name is left as it was; no temporary file stays.
TEST_F( RecorderProgram, ARecordingCutShortByAFullDiskLeavesTheEarlierOne )
{
	if ( 0 != system( "unshare --user --map-root-user --mount true >/dev/null 2>&1" ) ) { GTEST_SKIP() << "no user and mount namespaces here"; }
	const std::string game = Game( R"LUA(
local r = media.newRecording(system.pathForFile("rec.aif", system.DocumentsDirectory))
r:setSampleRate(192000)
local started
Runtime:addEventListener("enterFrame", function()
	if not started then started = system.getTimer() r:startRecording() end
	if started and system.getTimer() - started >= 3000 and r:isRecording() then r:stopRecording() print("stopped") end
end)
)LUA", {} );
	const std::string disk = MakeDir( "disk" ), sandbox = disk + "/sandbox", docs = sandbox + "/Documents";
	const std::string script = "mount -t tmpfs -o size=512k tmpfs '" + disk + "' && mkdir -p '" + docs + "' '" + sandbox +
		"/Library/Caches' '" + sandbox + "/tmp' && : >'" + sandbox + "/.lumora-run' && printf 'the earlier recording' >'" + docs +
		"/rec.aif' && { '" + ProgramRunner::LumoraPath() + "' --headless --frames 400 --size 32x32 --sandbox '" + sandbox + "' '" + game + "' >'" +
		Path( "run.out" ) + "' 2>'" + Path( "run.err" ) + "'; echo $? >'" + Path( "run.status" ) + "'; ls -A '" + docs + "' >'" +
		Path( "names" ) + "'; cp '" + docs + "/rec.aif' '" + Path( "rec.aif" ) + "'; }";
	ProgramRunner::Result r = Finish( Start( { "--user", "--map-root-user", "--mount", "/bin/sh", "-c", script }, "disk", "/usr/bin/unshare" ),
		"disk" );
	ASSERT_EQ( 0, r.status ) << r.err;
	const std::string out = ProgramRunner::ReadText( Path( "run.out" ) );
	EXPECT_EQ( "0\n", ProgramRunner::ReadText( Path( "run.status" ) ) ) << ProgramRunner::ReadText( Path( "run.err" ) );
	EXPECT_THAT( out, HasSubstr( "stopped\n" ) );
	EXPECT_THAT( out, HasSubstr( "WARNING: media.newRecording: the recording could not be written whole to '" + docs +
		"/rec.aif' (No space left on device): it is lost and the earlier file is left as it was\n" ) );
	const std::string kept = ProgramRunner::ReadText( Path( "rec.aif" ) );
	EXPECT_TRUE( "the earlier recording" == kept ) << "rec.aif holds " << kept.size() << " bytes, starting " << kept.substr( 0, 4 );
	EXPECT_EQ( "rec.aif\n", ProgramRunner::ReadText( Path( "names" ) ) ) << "no temporary file is left";
}

} // namespace
