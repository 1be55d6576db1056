// A game in a window is heard through the desktop's sound server and records through it: a
// private PulseAudio server of the test's own, whose sink writes what it plays into a file
// and whose default source is that sink's monitor, serves window runs as the desktop would
// serve them (by root naming the server, by a user through the runtime folder, and where the
// kernel refuses the game its namespaces), and the test measures the tone in what the
// server played and in what the game recorded.
#include "ProgramRunner.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ProgramRunner;
using testing::HasSubstr;
using testing::Not;

namespace
{

// The user the server runs as: another than the game's, so that the server asks for the
// cookie.
const uid_t kServerUser = 65534;

// One character a 100 ms window of the mono samples: 'T' a 440 Hz tone (loud, RMS above
// 1000, and crossing zero as often as 440 Hz does, within 10 %), '?' loud but not the tone
// (cut by a gap, say), '.' quiet.
std::string
Windows( const std::vector< int16_t >& samples, unsigned rate )
{
	const size_t window = rate / 10;
	std::string map;
	for ( size_t at = 0; window > 0 && at + window <= samples.size(); at += window )
	{
		double sum = 0.0;
		int crossings = 0;
		for ( size_t i = at; i < at + window; i++ )
		{
			sum += (double)samples[i] * samples[i];
			if ( i > at && ( samples[i - 1] < 0 ) != ( samples[i] < 0 ) ) { crossings++; }
		}
		const bool loud = std::sqrt( sum / window ) > 1000.0;
		map += ! loud ? '.' : std::abs( crossings - 88 ) <= 9 ? 'T' : '?';
	}
	return map;
}

// Seconds of the tone in the mono samples: its windows times 0.1.
double
ToneSeconds( const std::vector< int16_t >& samples, unsigned rate )
{
	const std::string map = Windows( samples, rate );
	return (double)std::count( map.begin(), map.end(), 'T' ) * 0.1;
}

// The windows (above) from the first loud one to the last.
std::string
ToneMap( const std::vector< int16_t >& samples, unsigned rate )
{
	const std::string map = Windows( samples, rate );
	const size_t first = map.find_first_not_of( '.' );
	if ( std::string::npos == first ) { return "nothing loud in " + std::to_string( map.size() ) + " windows"; }
	return std::to_string( first ) + " quiet windows, then " + map.substr( first, map.find_last_not_of( '.' ) + 1 - first );
}

// The left channel of the 16-bit stereo frames of the file from offset on.
std::vector< int16_t >
LeftChannel( const std::string& path, size_t offset )
{
	std::string bytes = ReadText( path );
	std::vector< int16_t > samples;
	for ( size_t at = offset; at + 4 <= bytes.size(); at += 4 )
	{
		samples.push_back( (int16_t)( (uint8_t)bytes[at] | ( (uint8_t)bytes[at + 1] << 8 ) ) );
	}
	return samples;
}

// What a recorded file holds, for a failure's message: its length and the loud 100 ms windows.
std::string
RecordingSummary( const std::string& path )
{
	SF_INFO info = {};
	SNDFILE* file = sf_open( path.c_str(), SFM_READ, &info );
	if ( ! file ) { return path + ": " + sf_strerror( nullptr ); }
	std::vector< int16_t > samples( (size_t)( info.frames * info.channels ) );
	sf_read_short( file, samples.data(), (sf_count_t)samples.size() );
	sf_close( file );
	std::string summary = std::to_string( info.frames ) + " frames at " + std::to_string( info.samplerate ) + " Hz; loud windows:";
	const size_t window = (size_t)info.samplerate / 10 * (size_t)info.channels;
	for ( size_t at = 0; window > 0 && at + window <= samples.size(); at += window )
	{
		int peak = 0;
		for ( size_t i = at; i < at + window; i++ ) { peak = std::max( peak, std::abs( (int)samples[i] ) ); }
		if ( peak > 1000 ) { summary += " " + std::to_string( at / window ); }
	}
	return summary;
}

// Seconds of the tone in a recorded file (0 when it cannot be read).
double
RecordedToneSeconds( const std::string& path )
{
	SF_INFO info = {};
	SNDFILE* file = sf_open( path.c_str(), SFM_READ, &info );
	if ( ! file ) { return 0.0; }
	std::vector< int16_t > samples( (size_t)( info.frames * info.channels ) );
	sf_count_t read = sf_read_short( file, samples.data(), (sf_count_t)samples.size() );
	sf_close( file );
	samples.resize( (size_t)std::max< sf_count_t >( 0, read ) );
	std::vector< int16_t > first;
	for ( size_t i = 0; i < samples.size(); i += (size_t)info.channels ) { first.push_back( samples[i] ); }
	return ToneSeconds( first, (unsigned)info.samplerate );
}

bool
Accepts( const std::string& socketPath )
{
	int fd = socket( AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0 );
	struct sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	snprintf( address.sun_path, sizeof( address.sun_path ), "%s", socketPath.c_str() );
	bool connected = fd >= 0 && 0 == connect( fd, (struct sockaddr*)&address, sizeof( address ) );
	if ( fd >= 0 ) { close( fd ); }
	return connected;
}

std::vector< std::string >
LinesOf( const std::string& text )
{
	std::vector< std::string > lines;
	for ( size_t at = 0; at < text.size(); )
	{
		size_t end = std::min( text.find( '\n', at ), text.size() );
		lines.push_back( text.substr( at, end - at ) );
		at = end + 1;
	}
	return lines;
}

// Waits (bounded) for the process to end, ending it after 10 s; answers its status.
int
EndProcess( pid_t pid, int signal )
{
	if ( pid <= 0 ) { return -1; }
	kill( pid, signal );
	int status = 0;
	for ( int i = 0; i < 1000; i++ )
	{
		if ( pid == waitpid( pid, &status, WNOHANG ) ) { return status; }
		usleep( 10000 );
	}
	kill( pid, SIGKILL );
	waitpid( pid, &status, 0 );
	return status;
}

// A run of the tone game in a window: its environment and the programs before lumora's name.
struct WindowRun
{
	const char* name;
	std::vector< std::string > environment;
	std::vector< std::string > launcher;
	bool namespaced; // false: the kernel refuses the game its namespaces
};

class SoundServer : public LumoraProgram
{
	protected:
		void TearDown() override
		{
			StopServer();
			LumoraProgram::TearDown();
		}

		// Starts the server, run by kServerUser, with its socket at fSocket (in a folder the
		// game may pass through) and the cookie the test wrote at fCookie, and waits (a
		// minute at most) until it takes connections. Its sink writes into a pipe that a
		// reader copies to fSamples; it spawns nothing, talks to no session bus and ends by
		// itself a minute after its last client should the test not end it.
		void StartServer()
		{
			// The server's user passes through the test's folder.
			ASSERT_EQ( 0, chmod( Path( "" ).c_str(), 0755 ) );
			std::string own = MakeDir( "server/own" ), home = MakeDir( "server/home" ), folder = MakeDir( "run/pulse" );
			fSocket = folder + "/native";
			fSamples = Path( "server/samples.raw" );
			std::string fifo = Path( "server/sink" );
			std::string cookie( 256, '\0' );
			for ( size_t i = 0; i < cookie.size(); i++ ) { cookie[i] = (char)( ( i * 37 + 11 ) & 0xFF ); }
			WriteText( Path( "server/cookie" ), cookie );
			fCookie = cookie;
			ASSERT_EQ( 0, mkfifo( fifo.c_str(), 0600 ) );
			for ( const std::string& path : { Path( "server" ), own, home, Path( "run" ), folder, Path( "server/cookie" ), fifo } )
			{
				ASSERT_EQ( 0, chown( path.c_str(), kServerUser, kServerUser ) ) << path;
			}
			chmod( own.c_str(), 0700 );

			fReader = fork();
			if ( 0 == fReader )
			{
				prctl( PR_SET_PDEATHSIG, SIGKILL );
				int out = open( fSamples.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644 );
				int in = open( fifo.c_str(), O_RDONLY | O_CLOEXEC );
				// The sink writes on the clock and drops what a full pipe cannot take: room for
				// several seconds, so that a reader held up by a loaded machine loses nothing.
				if ( in >= 0 ) { fcntl( in, F_SETPIPE_SZ, 1 << 20 ); }
				char buffer[65536];
				ssize_t n;
				while ( out >= 0 && in >= 0 && ( n = read( in, buffer, sizeof( buffer ) ) ) > 0 )
				{
					if ( n != write( out, buffer, (size_t)n ) ) { break; }
				}
				_exit( 0 );
			}
			const std::string log = Path( "server/log" );
			fServer = fork();
			if ( 0 == fServer )
			{
				int null = open( "/dev/null", O_RDWR );
				dup2( null, STDIN_FILENO );
				dup2( null, STDOUT_FILENO );
				dup2( null, STDERR_FILENO );
				setenv( "HOME", home.c_str(), 1 );
				setenv( "XDG_RUNTIME_DIR", own.c_str(), 1 );
				setenv( "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1 );
				setenv( "DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1 );
				unsetenv( "DISPLAY" );
				if ( 0 != setgroups( 0, nullptr ) || 0 != setgid( kServerUser ) || 0 != setuid( kServerUser ) ) { _exit( 126 ); }
				prctl( PR_SET_PDEATHSIG, SIGKILL );
				const std::string native = "module-native-protocol-unix socket=" + fSocket + " auth-anonymous=0 auth-cookie="
					+ Path( "server/cookie" );
				const std::string sink = "module-pipe-sink file=" + fifo
					+ " format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes sink_name=heard";
				const std::string target = "--log-target=file:" + log;
				execl( "/usr/bin/pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--system=false", "--use-pid-file=no",
					"--exit-idle-time=60", "--realtime=no", "--high-priority=no", "--log-level=notice", target.c_str(),
					"-L", native.c_str(), "-L", sink.c_str(), (char*)nullptr );
				_exit( 127 );
			}
			for ( int i = 0; i < 6000 && ! Accepts( fSocket ); i++ )
			{
				int status = 0;
				ASSERT_NE( fServer, waitpid( fServer, &status, WNOHANG ) ) << "the server ended: " << ReadText( log );
				usleep( 10000 );
			}
			ASSERT_TRUE( Accepts( fSocket ) ) << "the server takes no connection: " << ReadText( log );
		}

		void StopServer()
		{
			EndProcess( fServer, SIGTERM );
			EndProcess( fReader, SIGTERM );
			fServer = fReader = -1;
		}

		// Runs the game in a window under a virtual display with the environment and the
		// launcher (the programs before lumora's own name); answers the run.
		Result RunInWindow( const std::string& game, const std::vector< std::string >& environment,
			const std::vector< std::string >& launcher, const std::string& tag )
		{
			std::vector< std::string > command = { "/usr/bin/env", "-u", "ALSOFT_DRIVERS", "-u", "ALSOFT_LOGLEVEL", "-u",
				"PULSE_SERVER", "-u", "PULSE_COOKIE", "-u", "PULSE_RUNTIME_PATH", "-u", "XDG_RUNTIME_DIR", "-u", "SDL_VIDEODRIVER" };
			command.insert( command.end(), environment.begin(), environment.end() );
			for ( const std::string& word : { std::string( "timeout" ), std::string( "120" ), XvfbRun(), std::string( "-a" ) } )
			{
				command.push_back( word );
			}
			command.insert( command.end(), launcher.begin(), launcher.end() );
			for ( const std::string& word : { LumoraPath(), std::string( "--frames" ), std::string( "900" ), std::string( "--sandbox" ),
				Path( "sandbox-" + tag ), game } )
			{
				command.push_back( word );
			}
			std::vector< std::string > args( command.begin() + 1, command.end() );
			return Finish( Start( args, tag, command[0] ), tag );
		}

		// Starts the server, then runs the tone game for each run and checks what the server
		// heard and the game recorded, and what the run printed.
		void HearRuns( const std::vector< WindowRun >& runs );

		pid_t fServer = -1;
		pid_t fReader = -1;
		std::string fSocket;
		std::string fSamples;
		std::string fCookie;
};

// The game records and plays a 1.5 s tone, and ends half a second after the tone completed.
const char kToneGame[] = R"(
	local tone = audio.loadSound( "tone.wav" )
	local path = system.pathForFile( "heard.aif", system.DocumentsDirectory )
	local recorder = media.newRecording( path )
	local frames = 0
	local function start()
		frames = frames + 1
		if frames < 2 then return end
		Runtime:removeEventListener( "enterFrame", start )
		recorder:startRecording()
		audio.play( tone, { onComplete = function( event )
			print( "completed", event.completed, "recording", recorder:isRecording() )
			timer.performWithDelay( 500, function()
				recorder:stopRecording()
				os.exit( 0 )
			end )
		end } )
	end
	Runtime:addEventListener( "enterFrame", start )
)";


// Each run of the tone game is heard by a private sound server, and the recorder records it
// from the server's default source. The server runs as another user and asks for the cookie,
// the user's (in the home folder, Path( "home" )). Neither lumora nor the server's client
// prints anything of the server (the client's complaints of a cookie it cannot read or a
// runtime folder it cannot make).
void
SoundServer::HearRuns( const std::vector< WindowRun >& runs )
{
	NeedTools( { "xvfb-run", "pulseaudio" } );
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	if ( 0 != geteuid() ) { GTEST_SKIP() << "the server runs as another user: the test needs root"; }
	if ( 0 != system( "unshare --user --map-root-user true >/dev/null 2>&1" ) ) { GTEST_SKIP() << "no user namespaces here"; }
	std::string game = MakeDir( "game" );
	WriteText( game + "/main.lua", kToneGame );
	WriteText( game + "/config.lua", "application = { content = { width = 100, height = 100, fps = 30 } }\n" );
	WriteText( game + "/tone.wav", ToneWav( 1.5 ) );
	StartServer();
	if ( HasFatalFailure() ) { return; }
	WriteText( MakeDir( "home/.config/pulse" ) + "/cookie", fCookie );

	int index = 0;
	for ( const WindowRun& run : runs )
	{
		SCOPED_TRACE( run.name );
		const std::string tag = "run" + std::to_string( ++index );
		struct stat st = {};
		size_t before = 0 == stat( fSamples.c_str(), &st ) ? (size_t)st.st_size : 0;
		std::vector< std::string > environment = run.environment;
		environment.push_back( "HOME=" + Path( "home" ) );
		Result r = RunInWindow( game, environment, run.launcher, tag );
		// What the server took before the run ended reaches the file a moment later (its sink
		// and the reader copying it lag behind, more so on a loaded machine): the sink writes
		// on the clock, silence too, so once another second has come everything before is in.
		struct stat ended = {};
		const off_t wanted = ( 0 == stat( fSamples.c_str(), &ended ) ? ended.st_size : 0 ) + 44100 * 4;
		for ( int i = 0; i < 1000 && 0 == stat( fSamples.c_str(), &st ) && st.st_size < wanted; i++ ) { usleep( 10000 ); }
		EXPECT_EQ( 0, r.status ) << r.out << r.err;
		EXPECT_EQ( "completed\ttrue\trecording\ttrue\n", r.out ) << r.err;
		const std::vector< int16_t > heard = LeftChannel( fSamples, before - before % 4 );
		EXPECT_GE( ToneSeconds( heard, 44100 ), 1.0 ) << ToneMap( heard, 44100 ) << "\n" << r.out << r.err;
		const std::string recording = Path( "sandbox-" + tag + "/Documents/heard.aif" );
		EXPECT_GE( RecordedToneSeconds( recording ), 1.0 ) << RecordingSummary( recording ) << "\n" << r.out << r.err;
		for ( const std::string* text : { &r.out, &r.err } )
		{
			for ( const char* word : { "ulse", "cookie", "secure directory", "sound" } ) { EXPECT_THAT( *text, Not( HasSubstr( word ) ) ); }
		}
		// Besides the leak checker's notes of the threads it could not stop (see
		// docs/testing.md), only the warning of the refused namespaces.
		std::string err;
		for ( const std::string& line : LinesOf( r.err ) )
		{
			if ( std::string::npos == line.find( "was not suspended. False leaks are possible." ) ) { err += line + "\n"; }
		}
		if ( run.namespaced ) { EXPECT_EQ( "", err ); }
		else
		{
			EXPECT_THAT( err, testing::StartsWith( "lumora: warning: the game cannot run in a process namespace of its own" ) );
			EXPECT_EQ( 1, std::count( err.begin(), err.end(), '\n' ) ) << err;
		}
	}
}

// Run by root naming the server (PULSE_SERVER, a list whose first server is gone), and by an
// unprivileged user whose runtime folder holds the server's socket (XDG_RUNTIME_DIR).
TEST_F( SoundServer, AWindowsToneIsHeardByTheDesktopsSoundServer )
{
	HearRuns( { { "root, naming the server", { "PULSE_SERVER=unix:" + Path( "gone/native" ) + " " + Path( "run/pulse/native" ) }, {}, true },
		{ "unprivileged, the runtime folder's server", { "XDG_RUNTIME_DIR=" + Path( "run" ) },
			{ "/usr/bin/unshare", "--user", "--map-user=1000", "--map-group=1000" }, true } } );
}

// Where the kernel refuses the game its namespaces (confined without a root of its own),
// every run is heard: three one after the other.
TEST_F( SoundServer, AWindowsToneIsHeardEveryRunWithoutARootOfItsOwn )
{
	const std::vector< std::string > refused = { "/usr/bin/unshare", "--user", "--map-root-user", "/bin/sh", "-c",
		"echo 0 >/proc/sys/user/max_pid_namespaces && exec \"$0\" \"$@\"" };
	std::vector< WindowRun > runs;
	for ( const char* name : { "run 1", "run 2", "run 3" } )
	{
		runs.push_back( { name, { "XDG_RUNTIME_DIR=" + Path( "run" ) }, refused, false } );
	}
	HearRuns( runs );
}

} // namespace
