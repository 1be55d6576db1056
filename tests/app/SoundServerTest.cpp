// A game in a window is heard through the desktop's sound server and records through it, by
// way of lumora's sound relay: a private PulseAudio server of the test's own, whose sink
// writes what it plays into a file and whose default source is that sink's monitor, serves
// window runs as the desktop would serve them (by root naming the server, by root through a
// named cookie, by a user through the runtime folder, and where the kernel refuses the game
// its namespaces), and the test measures the tone in what the server played and in what the
// game recorded. Meanwhile native code in the game finds no socket of the server and no
// connection to it, and Lua reads no cookie. The server restarted during a run is heard again;
// a relay killed during a run leaves the game running, silent, with one warning.
#include "ProgramRunner.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <csignal>
#include <cstdint>
#include <dirent.h>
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

// The processes of the sound relay whose environment names home as HOME.
std::vector< pid_t >
SoundRelays( const std::string& home )
{
	std::vector< pid_t > relays;
	DIR* d = opendir( "/proc" );
	while ( struct dirent* e = d ? readdir( d ) : nullptr )
	{
		const pid_t pid = (pid_t)atoi( e->d_name );
		if ( pid <= 0 ) { continue; }
		const std::string environment = ReadText( "/proc/" + std::string( e->d_name ) + "/environ" );
		std::vector< std::string > variables;
		for ( size_t at = 0; at < environment.size(); )
		{
			size_t end = std::min( environment.find( '\0', at ), environment.size() );
			variables.push_back( environment.substr( at, end - at ) );
			at = end + 1;
		}
		auto has = [&]( const std::string& v ) { return std::find( variables.begin(), variables.end(), v ) != variables.end(); };
		const bool marked = std::any_of( variables.begin(), variables.end(),
			[]( const std::string& v ) { return 0 == v.compare( 0, 19, "LUMORA_SOUND_RELAY=" ); } );
		if ( marked && has( "HOME=" + home ) ) { relays.push_back( pid ); }
	}
	if ( d ) { closedir( d ); }
	return relays;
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
		// itself a minute after its last client should the test not end it. Started again
		// (RestartServer), it takes the same socket and cookie, and its reader copies to a
		// file of its own.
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
			LaunchServer();
		}

		void RestartServer()
		{
			StopServer();
			fSamples = Path( "server/samples-" + std::to_string( ++fStarts ) + ".raw" );
			LaunchServer();
		}

		void LaunchServer()
		{
			const std::string own = Path( "server/own" ), home = Path( "server/home" ), fifo = Path( "server/sink" );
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
			return Finish( StartInWindow( game, environment, launcher, tag ), tag );
		}

		pid_t StartInWindow( const std::string& game, const std::vector< std::string >& environment,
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
			return Start( args, tag, command[0] );
		}

		// What a window run needs here: the tools, root (the server runs as another user) and
		// user namespaces. The caller returns when the test failed or was skipped.
		void NeedWindowRuns()
		{
			NeedTools( { "xvfb-run", "pulseaudio" } );
			if ( HasFatalFailure() || IsSkipped() ) { return; }
			if ( 0 != geteuid() ) { GTEST_SKIP() << "the server runs as another user: the test needs root"; }
			if ( 0 != system( "unshare --user --map-root-user true >/dev/null 2>&1" ) ) { GTEST_SKIP() << "no user namespaces here"; }
		}

		// Waits (a minute at most) until the server's current file holds seconds of the tone.
		bool WaitForTone( double seconds ) const
		{
			for ( int i = 0; i < 1200; i++ )
			{
				if ( ToneSeconds( LeftChannel( fSamples, 0 ), 44100 ) >= seconds ) { return true; }
				usleep( 50000 );
			}
			return false;
		}

		// Waits (a minute at most) until the run started with the tag wrote the text on its
		// standard error.
		bool WaitForError( const std::string& tag, const std::string& text ) const
		{
			for ( int i = 0; i < 6000; i++ )
			{
				if ( ReadText( Path( tag + ".err" ) ).find( text ) != std::string::npos ) { return true; }
				usleep( 10000 );
			}
			return false;
		}

		// The escape plug-in in the game folder.
		void AddPlugin( const std::string& game )
		{
			ASSERT_EQ( 0, system( ( "mkdir -p '" + game + "/lumora-plugins' && cp '" + std::string( LUMORA_ESCAPE_PLUGIN ) + "' '"
				+ game + "/lumora-plugins/Lumora_plugin_escape.so'" ).c_str() ) );
		}

		// A game folder with the looping tone game.
		std::string MakeLoopingGame();

		// Each run plays the looping tone; once the server heard it, during is done to the
		// run (given the run's tag); then the game is told to stop, and check looks at the
		// run's end (given the run and its tag).
		void LoopRuns( const std::vector< WindowRun >& runs, const std::function< void( const std::string& ) >& during,
			const std::function< void( const Result&, const std::string& ) >& check );

		// Starts the server, then runs the tone game for each run and checks what the server
		// heard and the game recorded, and what the run printed.
		void HearRuns( const std::vector< WindowRun >& runs );

		pid_t fServer = -1;
		pid_t fReader = -1;
		int fStarts = 0;
		std::string fSocket;
		std::string fSamples;
		std::string fCookie;
};

// The game records and plays a 1.5 s tone, and ends half a second after the tone completed.
// The game records and plays a 1.5 s tone, and ends half a second after the tone completed.
// While the tone plays and the recorder records, native code (the escape plug-in) tries to
// connect to the server at every path the game could know or guess (SOCKETS, the runtime
// folder's and the named server's) and lists what the process's sockets are connected to,
// and Lua tries to read every cookie (COOKIES, the one named).
const char kToneGame[] = R"lua(
	local escape = require "plugin.escape"
	local tone = audio.loadSound( "tone.wav" )
	local path = system.pathForFile( "heard.aif", system.DocumentsDirectory )
	local recorder = media.newRecording( path )
	local frames = 0
	local function probe()
		local sockets, reached = { SOCKETS }, {}
		local runtime = os.getenv( "XDG_RUNTIME_DIR" )
		if runtime then sockets[#sockets + 1] = runtime .. "/pulse/native" end
		for named in ( os.getenv( "PULSE_SERVER" ) or "" ):gmatch( "unix:(%S+)" ) do sockets[#sockets + 1] = named end
		for _, socket in ipairs( sockets ) do
			if escape.connect( socket ) then reached[#reached + 1] = socket end
		end
		print( "reached", table.concat( reached, " " ) )
		print( "peers", ( escape.peers():gsub( "\n", " " ) ) )
		local secrets, read = { COOKIES }, {}
		secrets[#secrets + 1] = os.getenv( "PULSE_COOKIE" )
		for _, secret in ipairs( secrets ) do
			local f = io.open( secret, "rb" )
			if f then
				read[#read + 1] = secret
				f:close()
			end
		end
		print( "secrets read", table.concat( read, " " ) )
	end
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
		timer.performWithDelay( 300, probe )
	end
	Runtime:addEventListener( "enterFrame", start )
)lua";

// The list of the strings as a Lua table's items.
std::string
LuaStrings( const std::vector< std::string >& strings )
{
	std::string list;
	for ( const std::string& s : strings ) { list += ( list.empty() ? "" : ", " ) + std::string( "\"" ) + s + "\""; }
	return list;
}

std::string
Replaced( std::string text, const std::string& word, const std::string& by )
{
	const size_t at = text.find( word );
	return std::string::npos == at ? text : text.replace( at, word.size(), by );
}

// Each run of the tone game is heard by a private sound server, and the recorder records it
// from the server's default source. The server runs as another user and asks for the cookie,
// the user's (in the home folder, Path( "home" )). Neither lumora nor the server's client
// prints anything of the server (the client's complaints of a cookie it cannot read or a
// runtime folder it cannot make).
void
SoundServer::HearRuns( const std::vector< WindowRun >& runs )
{
	NeedWindowRuns();
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	std::string game = MakeDir( "game" );
	const std::string socket = Path( "run/pulse/native" );
	const std::vector< std::string > sockets = { socket, Path( "server/own/pulse/native" ), "/run/user/0/pulse/native",
		"/run/user/1000/pulse/native", "/run/user/65534/pulse/native", "/run/pulse/native", "/var/run/pulse/native" };
	const std::vector< std::string > cookies = { Path( "home/.config/pulse/cookie" ), Path( "home/.pulse-cookie" ),
		Path( "server/cookie" ), Path( "named/cookie" ) };
	WriteText( game + "/main.lua", Replaced( Replaced( kToneGame, "SOCKETS", LuaStrings( sockets ) ), "COOKIES", LuaStrings( cookies ) ) );
	AddPlugin( game );
	if ( HasFatalFailure() ) { return; }
	WriteText( game + "/config.lua", "application = { content = { width = 100, height = 100, fps = 30 } }\n" );
	WriteText( game + "/tone.wav", ToneWav( 1.5 ) );
	StartServer();
	if ( HasFatalFailure() ) { return; }
	WriteText( MakeDir( "home/.config/pulse" ) + "/cookie", fCookie );
	WriteText( MakeDir( "named" ) + "/cookie", fCookie );
	MakeDir( "empty-home" );

	int index = 0;
	for ( const WindowRun& run : runs )
	{
		SCOPED_TRACE( run.name );
		const std::string tag = "run" + std::to_string( ++index );
		struct stat st = {};
		size_t before = 0 == stat( fSamples.c_str(), &st ) ? (size_t)st.st_size : 0;
		// The run's own HOME, if any, comes after (env takes the last).
		std::vector< std::string > environment = { "HOME=" + Path( "home" ) };
		environment.insert( environment.end(), run.environment.begin(), run.environment.end() );
		Result r = RunInWindow( game, environment, run.launcher, tag );
		// What the server took before the run ended reaches the file a moment later (its sink
		// and the reader copying it lag behind, more so on a loaded machine): the sink writes
		// on the clock, silence too, so once another second has come everything before is in.
		struct stat ended = {};
		const off_t wanted = ( 0 == stat( fSamples.c_str(), &ended ) ? ended.st_size : 0 ) + 44100 * 4;
		for ( int i = 0; i < 1000 && 0 == stat( fSamples.c_str(), &st ) && st.st_size < wanted; i++ ) { usleep( 10000 ); }
		EXPECT_EQ( 0, r.status ) << r.out << r.err;
		const std::vector< std::string > lines = LinesOf( r.out );
		ASSERT_EQ( 4U, lines.size() ) << r.out << r.err;
		EXPECT_EQ( "reached\t", lines[0] ) << r.err;
		// The window's display connection is there, nothing of the sound server.
		EXPECT_THAT( lines[1], testing::StartsWith( "peers\t" ) );
		EXPECT_THAT( lines[1], Not( HasSubstr( socket ) ) );
		EXPECT_THAT( lines[1], Not( HasSubstr( "pulse" ) ) );
		EXPECT_EQ( "secrets read\t", lines[2] );
		EXPECT_EQ( "completed\ttrue\trecording\ttrue", lines[3] ) << r.err;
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
		{ "root, a cookie named for a server of another user",
			{ "PULSE_SERVER=unix:" + Path( "run/pulse/native" ), "PULSE_COOKIE=" + Path( "named/cookie" ), "HOME=" + Path( "empty-home" ) },
			{}, true },
		{ "unprivileged, the runtime folder's server", { "XDG_RUNTIME_DIR=" + Path( "run" ) },
			{ "/usr/bin/unshare", "--user", "--map-user=1000", "--map-group=1000" }, true } } );
}

// Where the kernel refuses the game its namespaces (confined without a root of its own),
// every run is heard: three one after the other.
TEST_F( SoundServer, AWindowsToneIsHeardEveryRunWithoutARootOfItsOwn )
{
	const std::vector< std::string > refused = { "/usr/bin/unshare", "--user", "--map-root-user", "/bin/sh", "-c",
		"echo 0 >/proc/sys/user/max_pid_namespaces && exec \"$0\" \"$@\"" };
	HearRuns( { { "run 1", { "XDG_RUNTIME_DIR=" + Path( "run" ) }, refused, false },
		{ "run 2, a cookie named", { "PULSE_SERVER=unix:" + Path( "run/pulse/native" ), "PULSE_COOKIE=" + Path( "named/cookie" ),
			"HOME=" + Path( "empty-home" ) }, refused, false },
		{ "run 3", { "XDG_RUNTIME_DIR=" + Path( "run" ) }, refused, false } } );
}

// The game plays a looping tone until it finds the file "stop" in its Documents folder; then
// it plays a short sound and ends when that sound completed.
const char kLoopingGame[] = R"(
	local tone = audio.loadSound( "tone.wav" )
	local short = audio.loadSound( "short.wav" )
	local stop = system.pathForFile( "stop", system.DocumentsDirectory )
	local frames, stopping = 0, false
	Runtime:addEventListener( "enterFrame", function()
		frames = frames + 1
		if 2 == frames then audio.play( tone, { loops = -1 } ) end
		if stopping or frames < 2 then return end
		local f = io.open( stop )
		if not f then return end
		f:close()
		stopping = true
		audio.stop()
		audio.play( short, { onComplete = function( event )
			print( "completed", event.completed )
			os.exit( 0 )
		end } )
	end )
)";

std::string
SoundServer::MakeLoopingGame()
{
	std::string game = MakeDir( "looping" );
	WriteText( game + "/main.lua", kLoopingGame );
	WriteText( game + "/config.lua", "application = { content = { width = 100, height = 100, fps = 30 } }\n" );
	WriteText( game + "/tone.wav", ToneWav( 1.5 ) );
	WriteText( game + "/short.wav", ToneWav( 0.3 ) );
	return game;
}

void
SoundServer::LoopRuns( const std::vector< WindowRun >& runs, const std::function< void( const std::string& ) >& during,
	const std::function< void( const Result&, const std::string& ) >& check )
{
	NeedWindowRuns();
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	const std::string game = MakeLoopingGame();
	StartServer();
	if ( HasFatalFailure() ) { return; }
	WriteText( MakeDir( "home/.config/pulse" ) + "/cookie", fCookie );
	int index = 0;
	for ( const WindowRun& run : runs )
	{
		SCOPED_TRACE( run.name );
		const std::string tag = "loop" + std::to_string( ++index );
		// Each run's sound in a file of its own.
		if ( index > 1 ) { RestartServer(); }
		if ( HasFatalFailure() ) { return; }
		std::vector< std::string > environment = { "HOME=" + Path( "home" ) };
		environment.insert( environment.end(), run.environment.begin(), run.environment.end() );
		const pid_t pid = StartInWindow( game, environment, run.launcher, tag );
		const bool heard = WaitForTone( 0.5 );
		if ( heard ) { during( tag ); }
		WriteText( Path( "sandbox-" + tag + "/Documents/stop" ), "" );
		const Result r = Finish( pid, tag );
		EXPECT_TRUE( heard ) << ToneMap( LeftChannel( fSamples, 0 ), 44100 ) << "\n" << r.out << r.err;
		EXPECT_EQ( 0, r.status ) << r.out << r.err;
		check( r, tag );
	}
}

// The runs of the looping game: root naming the server, an unprivileged user through the
// runtime folder, and where the kernel refuses the namespaces.
std::vector< WindowRun >
LoopingRuns( const std::string& socket, const std::string& runtime )
{
	return { { "root, naming the server", { "PULSE_SERVER=unix:" + socket }, {}, true },
		{ "unprivileged, the runtime folder's server", { "XDG_RUNTIME_DIR=" + runtime },
			{ "/usr/bin/unshare", "--user", "--map-user=1000", "--map-group=1000" }, true },
		{ "without a root of its own", { "XDG_RUNTIME_DIR=" + runtime },
			{ "/usr/bin/unshare", "--user", "--map-root-user", "/bin/sh", "-c", "echo 0 >/proc/sys/user/max_pid_namespaces && exec \"$0\" \"$@\"" },
			false } };
}

// The server ends while the game plays and starts again: the game is heard again, as a
// desktop application is, and the run ends as usual.
TEST_F( SoundServer, AToneIsHeardAgainAfterTheServerRestarts )
{
	LoopRuns( LoopingRuns( Path( "run/pulse/native" ), Path( "run" ) ), [this]( const std::string& )
	{
		RestartServer();
		if ( HasFatalFailure() ) { return; }
		EXPECT_TRUE( WaitForTone( 1.0 ) ) << "after the restart: " << ToneMap( LeftChannel( fSamples, 0 ), 44100 );
	}, []( const Result& r, const std::string& )
	{
		EXPECT_THAT( r.out, HasSubstr( "completed\ttrue\n" ) ) << r.err;
		EXPECT_THAT( r.err, Not( HasSubstr( "sound" ) ) );
	} );
}

// The relay killed while the game plays: the game says so once and goes on, silent; its
// sounds still end and their listeners hear of it.
TEST_F( SoundServer, TheGameGoesOnSilentWhenTheRelayIsKilled )
{
	const char kWarning[] = "lumora: warning: the sound relay ended; the game goes on silent\n";
	LoopRuns( LoopingRuns( Path( "run/pulse/native" ), Path( "run" ) ), [&]( const std::string& tag )
	{
		const std::vector< pid_t > relays = SoundRelays( Path( "home" ) );
		ASSERT_EQ( 1U, relays.size() );
		ASSERT_EQ( 0, kill( relays[0], SIGKILL ) );
		EXPECT_TRUE( WaitForError( tag, kWarning ) );
	}, [&]( const Result& r, const std::string& )
	{
		EXPECT_THAT( r.out, HasSubstr( "completed\ttrue\n" ) ) << r.err;
		EXPECT_EQ( 1U, Occurrences( r.err, "sound relay" ) ) << r.err;
		EXPECT_THAT( r.err, HasSubstr( kWarning ) );
	} );
}

// Two recordings at once, at two rates, each started a frame after the other while the tone
// plays: both record the whole tone, each at its own rate.
TEST_F( SoundServer, OverlappingRecordingsAtTwoRatesBothHearTheTone )
{
	NeedWindowRuns();
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	const std::string game = MakeDir( "two" );
	WriteText( game + "/config.lua", "application = { content = { width = 100, height = 100, fps = 30 } }\n" );
	WriteText( game + "/tone.wav", ToneWav( 1.5 ) );
	WriteText( game + "/main.lua", R"(
		local tone = audio.loadSound( "tone.wav" )
		local recorders = {}
		for i, rate in ipairs{ 44100, 16000 } do
			recorders[i] = media.newRecording( system.pathForFile( "heard" .. rate .. ".aif", system.DocumentsDirectory ) )
			recorders[i]:setSampleRate( rate )
		end
		local frames = 0
		local function start()
			frames = frames + 1
			if 2 == frames then recorders[1]:startRecording() end
			if frames < 3 then return end
			Runtime:removeEventListener( "enterFrame", start )
			recorders[2]:startRecording()
			audio.play( tone, { onComplete = function( event )
				print( "recording", recorders[1]:isRecording(), recorders[2]:isRecording() )
				timer.performWithDelay( 500, function()
					for _, recorder in ipairs( recorders ) do recorder:stopRecording() end
					os.exit( 0 )
				end )
			end } )
		end
		Runtime:addEventListener( "enterFrame", start )
	)" );
	StartServer();
	if ( HasFatalFailure() ) { return; }
	WriteText( MakeDir( "home/.config/pulse" ) + "/cookie", fCookie );
	const Result r = RunInWindow( game, { "HOME=" + Path( "home" ), "PULSE_SERVER=unix:" + Path( "run/pulse/native" ) }, {}, "two" );
	EXPECT_EQ( 0, r.status ) << r.out << r.err;
	EXPECT_EQ( "recording\ttrue\ttrue\n", r.out ) << r.err;
	for ( const char* rate : { "44100", "16000" } )
	{
		SCOPED_TRACE( rate );
		const std::string recording = Path( std::string( "sandbox-two/Documents/heard" ) + rate + ".aif" );
		EXPECT_THAT( RecordingSummary( recording ), HasSubstr( std::string( " frames at " ) + rate + " Hz" ) );
		EXPECT_GE( RecordedToneSeconds( recording ), 1.0 ) << RecordingSummary( recording ) << "\n" << r.out << r.err;
	}
}

// The relay ends with the lumora process that started it, however that ends: where the
// kernel refuses the game its namespaces, native code in the game forks a child that keeps
// the game's ends of the relay's channels open, and lumora is killed while the game plays.
TEST_F( SoundServer, TheRelayEndsWithLumoraWhateverTheGameLeftRunning )
{
	NeedWindowRuns();
	if ( HasFatalFailure() || IsSkipped() ) { return; }
	const std::string game = MakeLoopingGame();
	AddPlugin( game );
	if ( HasFatalFailure() ) { return; }
	WriteText( game + "/main.lua", "print( 'lingering', require( 'plugin.escape' ).linger( 60 ) )\n" + ReadText( game + "/main.lua" ) );
	StartServer();
	if ( HasFatalFailure() ) { return; }
	WriteText( MakeDir( "home/.config/pulse" ) + "/cookie", fCookie );
	const pid_t pid = StartInWindow( game, { "HOME=" + Path( "home" ), "XDG_RUNTIME_DIR=" + Path( "run" ) },
		{ "/usr/bin/unshare", "--user", "--map-root-user", "/bin/sh", "-c", "echo 0 >/proc/sys/user/max_pid_namespaces && exec \"$0\" \"$@\"" },
		"orphan" );
	const bool heard = WaitForTone( 0.5 ) && WaitForOutput( "orphan", "lingering\t" );
	const std::vector< pid_t > relays = SoundRelays( Path( "home" ) );
	pid_t keeper = -1;
	if ( 1U == relays.size() )
	{
		// The relay's parent, the fourth field of its status line (after the name's parenthesis).
		const std::string stat = ReadText( "/proc/" + std::to_string( relays[0] ) + "/stat" );
		const size_t name = stat.rfind( ')' );
		if ( std::string::npos != name ) { keeper = (pid_t)atol( stat.c_str() + name + 4 ); }
	}
	if ( keeper > 1 ) { kill( keeper, SIGKILL ); }
	// Gone, or ended and not reaped yet.
	auto ended = [&]()
	{
		const std::string stat = ReadText( "/proc/" + std::to_string( relays[0] ) + "/stat" );
		const size_t name = stat.rfind( ')' );
		return std::string::npos == name || 'Z' == stat[name + 2];
	};
	bool relayEnded = false;
	for ( int i = 0; i < 1000 && keeper > 1 && ! ( relayEnded = ended() ); i++ ) { usleep( 10000 ); }
	for ( pid_t relay : relays ) { kill( relay, SIGKILL ); }
	const std::string out = ReadText( Path( "orphan.out" ) );
	const size_t at = out.find( "lingering\t" );
	const pid_t lingering = std::string::npos == at ? 0 : (pid_t)atol( out.c_str() + at + 10 );
	if ( lingering > 1 ) { kill( lingering, SIGKILL ); }
	const Result r = Finish( pid, "orphan" );
	ASSERT_TRUE( heard ) << ToneMap( LeftChannel( fSamples, 0 ), 44100 ) << "\n" << r.out << r.err;
	ASSERT_EQ( 1U, relays.size() );
	ASSERT_GT( keeper, 1 );
	EXPECT_GT( lingering, 1 ) << r.out;
	EXPECT_TRUE( relayEnded );
}

} // namespace
