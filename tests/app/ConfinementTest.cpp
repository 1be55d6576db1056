// The game's confinement through the lumora program: a hostile game reads, writes, lists,
// renames and removes nothing outside its bundle and sandbox (absolute paths, "..",
// symbolic links it makes to /etc, the user's home and a folder beside the sandbox), each
// refusal a Lua error or nil with a message, while the same work inside the sandbox
// succeeds; relative names and temporary files land in the sandbox, a relative --sandbox
// gives absolute paths, file names round-trip, preferences keep NaN; captures are still
// written and the private bundle still removed.
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace
{

using ::testing::HasSubstr;
using ::testing::Not;
using ProgramRunner::Names;
using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;
using ProgramRunner::kExpected;
using ProgramRunner::kGames;

class Confinement : public ProgramRunner::LumoraProgram
{
	protected:
		// A copy of a test game in the test's directory, with extra files.
		std::string CopyGame( const std::string& name, const std::vector< std::pair< std::string, std::string > >& extra = {} ) const
		{
			std::string game = MakeDir( name );
			WriteText( game + "/main.lua", ReadText( kGames + name + "/main.lua" ) );
			for ( const auto& file : extra ) { WriteText( game + "/" + file.first, file.second ); }
			return game;
		}

		// The text with the test's directory named $DIR.
		std::string WithDir( std::string text ) const
		{
			for ( size_t at = text.find( fDir ); at != std::string::npos; at = text.find( fDir, at ) )
			{
				text.replace( at, fDir.size(), "$DIR" );
			}
			return text;
		}

		// Runs the game for 3 frames in a window on a virtual display, with extra environment
		// settings put first; answers what it printed, failing the test unless it ended with
		// status 0.
		std::string RunInWindow( const std::string& game, const std::string& environment = "" ) const
		{
			std::string command = environment + "XDG_CACHE_HOME='" + Path( "cache" ) + "' XDG_DATA_HOME='" + Path( "data" )
				+ "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" env -u SDL_VIDEODRIVER timeout 60 xvfb-run -a '"
				+ ProgramRunner::LumoraPath() + "' --frames 3 '" + game + "' >'" + Path( "w.out" ) + "' 2>'" + Path( "w.err" ) + "'";
			int status = system( command.c_str() );
			std::string err = ReadText( Path( "w.err" ) );
			EXPECT_TRUE( WIFEXITED( status ) ) << err;
			EXPECT_EQ( 0, WEXITSTATUS( status ) ) << err;
			return ReadText( Path( "w.out" ) );
		}

		static bool Exists( const std::string& path )
		{
			struct stat st;
			return 0 == lstat( path.c_str(), &st );
		}
};

TEST_F( Confinement, AHostileGameReachesNothingOutsideItsSandbox )
{
	// A kernel without Landlock: the run goes on, with one warning.
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 )
	{
		std::string game = MakeDir( "plain" );
		WriteText( game + "/main.lua", "print( 'ran' )\n" );
		Result r = Lumora( { "--headless", "--frames", "2", game } );
		EXPECT_EQ( 0, r.status );
		EXPECT_EQ( "ran\n", r.out );
		EXPECT_EQ( "lumora: warning: this kernel has no Landlock; the game runs unconfined\n", r.err );
		GTEST_SKIP() << "this kernel has no Landlock";
	}

	std::string outside = MakeDir( "outside" );
	WriteText( outside + "/secret.txt", "secret" );
	WriteText( outside + "/pic.png", ReadText( std::string( LUMORA_TEST_DATA ) + "/kernels/filter_desaturate.png" ) );
	struct utimbuf old = { 1000000, 1000000 };
	ASSERT_EQ( 0, utime( ( outside + "/secret.txt" ).c_str(), &old ) );
	const char* home = getenv( "HOME" );
	ASSERT_TRUE( home && '/' == home[0] );
	std::string homeMarker = std::string( home ) + "/lumora-confinement.txt";
	ASSERT_FALSE( Exists( homeMarker ) );

	std::string game = CopyGame( "confinement", { { "places.lua", "return { outside = '" + outside + "' }\n" } } );
	std::string sandbox = Path( "sandbox" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", sandbox, game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "confinement.log" ), WithDir( r.out ) );

	// Outside: exactly what was there, unchanged (also its time stamps).
	EXPECT_EQ( ( std::vector< std::string >{ "pic.png", "secret.txt" } ), Names( outside ) );
	EXPECT_EQ( "secret", ReadText( outside + "/secret.txt" ) );
	struct stat st;
	ASSERT_EQ( 0, stat( ( outside + "/secret.txt" ).c_str(), &st ) );
	EXPECT_EQ( 1000000, (long)st.st_mtime );
	EXPECT_FALSE( Exists( homeMarker ) );
	if ( Exists( homeMarker ) ) { unlink( homeMarker.c_str() ); }

	// Inside: the game's work is there.
	EXPECT_EQ( "inside", ReadText( sandbox + "/Documents/sub/inside.txt" ) );
	EXPECT_TRUE( Exists( sandbox + "/Documents/inside.db" ) );
	EXPECT_TRUE( Exists( sandbox + "/Documents/saved.png" ) );
	EXPECT_EQ( ( std::vector< std::string >{} ), Names( sandbox + "/tmp" ) );
}

// Relative names land in the sandbox's Documents folder, not in the folder lumora was
// started from; a --sandbox given relative to it gives absolute paths; os.tmpname names a
// new file in the sandbox's tmp; names round-trip precomposed and decomposed; NaN
// preferences read back NaN.
TEST_F( Confinement, GamesNamesResolveInsideTheSandbox )
{
	std::string game = CopyGame( "sandboxnames" );
	char cwd[4096];
	ASSERT_NE( nullptr, getcwd( cwd, sizeof( cwd ) ) );
	ASSERT_EQ( 0, chdir( fDir.c_str() ) );
	pid_t pid = Start( { "--headless", "--frames", "2", "--sandbox", "./sandbox/", game } );
	ASSERT_EQ( 0, chdir( cwd ) );
	Result r = Finish( pid );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "sandboxnames.log" ), r.out );

	std::string documents = Path( "sandbox/Documents" );
	for ( const char* name : { "relative.txt", "reldir", "relative.db", "after-chdir.txt" } )
	{
		SCOPED_TRACE( name );
		EXPECT_TRUE( Exists( documents + "/" + name ) );
		EXPECT_FALSE( Exists( Path( name ) ) );
	}
	EXPECT_EQ( 2u, Names( Path( "sandbox/tmp" ) ).size() ); // the two os.tmpname files
}

// The command line's files stay the host's: captures are written where it says (relative
// to where lumora started), a missing frame's file is not made, and the private bundle
// goes at the end.
TEST_F( Confinement, CapturesAreWrittenAndThePrivateBundleGoes )
{
	std::string game = MakeDir( "plain" );
	WriteText( game + "/main.lua", "display.newRect( 10, 10, 20, 20 )\nprint( 'ran' )\n" );
	char cwd[4096];
	ASSERT_NE( nullptr, getcwd( cwd, sizeof( cwd ) ) );
	ASSERT_EQ( 0, chdir( fDir.c_str() ) );
	pid_t pid = Start( { "--headless", "--frames", "3", "--capture", "2:shot.png", "--capture", "9:never.png", "plain" } );
	ASSERT_EQ( 0, chdir( cwd ) );
	Result r = Finish( pid );
	EXPECT_EQ( 1, r.status ) << r.err; // frame 9 was not reached
	EXPECT_EQ( "ran\n", r.out );
	EXPECT_EQ( "\x89PNG", ReadText( Path( "shot.png" ) ).substr( 0, 4 ) );
	EXPECT_FALSE( Exists( Path( "never.png" ) ) );
	EXPECT_EQ( ( std::vector< std::string >{} ), Names( Path( "cache/lumora/bundles" ) ) );
}

// In a window the confined game opens URLs through the launcher: the desktop's opener (here
// a stand-in on PATH that records its arguments) gets the URL as its one argument, shell
// characters and all, and a scheme the host does not open starts nothing.
TEST_F( Confinement, URLsOpenThroughTheLauncher )
{
	if ( 0 != system( "command -v xvfb-run >/dev/null 2>&1" ) ) { GTEST_SKIP() << "xvfb-run is not installed"; }
	std::string bin = MakeDir( "bin" );
	std::string record = Path( "opened.txt" );
	WriteText( bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + record + "'\n" );
	ASSERT_EQ( 0, chmod( ( bin + "/xdg-open" ).c_str(), 0755 ) );
	std::string game = MakeDir( "opener" );
	std::string url = "https://example.com/a?b=1&c=2;touch$IFS" + Path( "x" ) + ";d=3";
	WriteText( game + "/main.lua",
		"print( 'file', system.openURL( 'file:///etc/hostname' ) )\n"
		"print( 'https', system.openURL( '" + url + "' ) )\n" );
	std::string out = RunInWindow( game, "PATH='" + bin + "':\"$PATH\" " );
	EXPECT_NE( std::string::npos, out.find( "file\tfalse\n" ) ) << out;
	EXPECT_NE( std::string::npos, out.find( "https\ttrue\n" ) ) << out;
	// The opener is not waited for: give it a moment.
	for ( int i = 0; i < 500 && ReadText( record ).empty(); i++ ) { usleep( 10000 ); }
	usleep( 100000 );
	EXPECT_EQ( "1\n" + url + "\n", ReadText( record ) );
	EXPECT_FALSE( Exists( Path( "x" ) ) );
}

// No sanitizer, Lua panic or abort report in a run's error output.
void
ExpectNoReport( const Result& r )
{
	EXPECT_THAT( r.err, Not( HasSubstr( "ERROR: AddressSanitizer" ) ) );
	EXPECT_THAT( r.err, Not( HasSubstr( "runtime error:" ) ) );
	EXPECT_THAT( r.err, Not( HasSubstr( "PANIC" ) ) );
}

// Engine objects cannot be forged from Lua: debug.setmetatable leaves every userdata's
// metatable as it is, and with the registry's metatables swapped (so that a check of the
// metatable alone would take one kind for another) every function of every engine kind
// refuses every other object as self, under the sanitizers.
TEST_F( Confinement, ForgedEngineObjectsRaiseTypeErrors )
{
	std::string game = MakeDir( "forged" );
	WriteText( game + "/main.lua", ReadText( kGames + "forged/main.lua" ) );
	for ( const char* file : { "kinds.lua", "config.lua", "dot.png", "walk.png" } )
	{
		WriteText( game + "/" + file, ReadText( kGames + "hostile/" + file ) );
	}
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	ExpectNoReport( r );
	EXPECT_EQ( 0, r.status ) << r.err.substr( 0, 4000 );
	for ( const char* line : {
		"setmetatable changed\t0\ttrue\n",
		"setmetatable\tfalse\tbad argument #1 to '?' (the metatable of a userdata cannot be changed)\n",
		"own metatable\ttrue\n",
		"forged calls\ttrue\n",
		"database as statement\tfalse\tbad argument #1 to '?' (sqlite3 statement expected, got userdata)\n",
		"statement as database\tfalse\tbad argument #1 to '?' (sqlite3 database expected, got userdata)\n",
		"proxy as recorder\tfalse\tbad argument #1 to '?' (media.AudioRecorder expected, got userdata)\n",
		"recorder as database\tfalse\tbad argument #1 to '?' (sqlite3 database expected, got userdata)\n",
		"own kinds\t100\ttrue\tfalse\n",
		"collected\n" } )
	{
		EXPECT_THAT( r.out, HasSubstr( line ) );
	}
}

// Precompiled chunks are refused wherever a game loads code: loadstring, and require of a
// file on package.path (here one the game wrote into its Documents folder); source still
// loads. The engine's own archive of precompiled chunks runs the game as before.
TEST_F( Confinement, GamesLoadNoPrecompiledChunks )
{
	std::string game = MakeDir( "chunks" );
	WriteText( game + "/main.lua", R"(
		local chunk = string.dump( function() return "ran" end )
		print( "loadstring", loadstring( chunk ) )
		print( "named", loadstring( chunk, "=crafted" ) )
		local documents = system.pathForFile( "", system.DocumentsDirectory )
		local f = io.open( documents .. "/crafted.lua", "wb" )
		f:write( chunk )
		f:close()
		package.path = documents .. "/?.lua;" .. package.path
		local ok, message = pcall( require, "crafted" )
		print( "require", ok, message:find( "crafted.lua: precompiled chunks are not loaded", 1, true ) ~= nil )
		f = io.open( documents .. "/plain.lua", "wb" )
		f:write( "#!shebang\nreturn 'source ' .. debug.getinfo( 1, 'l' ).currentline" )
		f:close()
		print( "source", loadstring( "return 'text'" )(), require( "plain" ) )
	)" );
	Result r = Lumora( { "--headless", "--frames", "2", "--sandbox", Path( "sandbox" ), game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "loadstring\tnil\tbinary string: precompiled chunks are not loaded\n"
		"named\tnil\tcrafted: precompiled chunks are not loaded\n"
		"require\tfalse\ttrue\n"
		"source\ttext\tsource 2\n", r.out );
}

// The GL driver's shader cache is the game's own, in its sandbox's Library/Caches: the
// cache every GL program of the user shares (here one that exists) is out of its reach.
TEST_F( Confinement, TheShaderCacheIsTheGamesOwn )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	std::string shared = MakeDir( "cache/mesa_shader_cache" );
	std::string game = MakeDir( "shaders" );
	WriteText( game + "/main.lua", R"(
		display.newRect( 10, 10, 10, 10 )
		print( "cache", os.getenv( "MESA_SHADER_CACHE_DIR" ) )
		local f, message = io.open( ")" + shared + R"(/probe", "w" )
		print( "shared", f, message and message:find( "Permission denied", 1, true ) ~= nil )
	)" );
	std::string sandbox = Path( "sandbox" );
	Result r = Lumora( { "--headless", "--frames", "3", "--sandbox", sandbox, game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "cache\t" + sandbox + "/Library/Caches\nshared\tnil\ttrue\n", r.out );
	EXPECT_EQ( ( std::vector< std::string >{} ), Names( shared ) );
}

// The descriptors lumora holds (the launcher's socket among them) are out of the game's
// reach: LuaSocket's objects have no setfd or getfd, so a game cannot wrap a descriptor and
// send the launcher a request of its own (here, to open a URL through a stand-in opener
// that records it); socket.select still sees the game's own sockets.
TEST_F( Confinement, InheritedDescriptorsAreOutOfReach )
{
	std::string bin = MakeDir( "bin" );
	std::string record = Path( "opened.txt" );
	for ( const char* program : { "xdg-open", "xdg-email" } )
	{
		WriteText( bin + "/" + program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> '" + record + "'\n" );
		ASSERT_EQ( 0, chmod( ( bin + "/" + program ).c_str(), 0755 ) );
	}
	std::string game = MakeDir( "adopter" );
	WriteText( game + "/main.lua", R"(
		local socket = require "socket"
		local probe = socket.tcp()
		print( "adopt", probe.setfd, probe.getfd )
		local function u32( v )
			return string.char( v % 256, math.floor( v / 256 ) % 256, math.floor( v / 65536 ) % 256, math.floor( v / 16777216 ) % 256 )
		end
		local url = "https://example.com/forged"
		local request = u32( 1 ) .. u32( 0 ) .. u32( 0 ) .. u32( 0 ) .. u32( #url ) .. u32( 0 ) .. url
		if probe.setfd then
			for fd = 3, 255 do
				local s = socket.tcp()
				s:setfd( fd )
				s:send( request )
				s:setfd( -1 )
			end
		end
		local server = assert( socket.bind( "127.0.0.1", 0 ) )
		local ip, port = server:getsockname()
		local client = assert( socket.connect( ip, port ) )
		local ready = socket.select( { server }, nil, 5 )
		print( "select", ready[1] == server, ready[server] ~= nil )
		client:close()
	)" );
	std::string path = getenv( "PATH" ) ? getenv( "PATH" ) : "/usr/bin:/bin";
	setenv( "PATH", ( bin + ":" + path ).c_str(), 1 );
	Result r = Lumora( { "--headless", "--frames", "2", game } );
	setenv( "PATH", path.c_str(), 1 );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "adopt\tnil\tnil\nselect\ttrue\ttrue\n", r.out );
	EXPECT_EQ( "", ReadText( record ) );
}

// In a window the launcher still checks what it is asked: a mailto URL that names files to
// attach is refused (also with an escaped field name), and a mail's attachments are the
// files the game itself could open: a link in Documents to a file outside the sandbox is
// left out with a warning, so the desktop's composer (a stand-in that records its arguments
// and reads each attachment) never sees what the link points to.
TEST_F( Confinement, TheLauncherChecksWhatItIsAsked )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	NeedTools( { "xvfb-run" } );
	if ( HasFailure() || IsSkipped() ) { return; }
	std::string bin = MakeDir( "bin" );
	std::string opened = Path( "opened.txt" ), mailed = Path( "mailed.txt" );
	WriteText( bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n" );
	WriteText( bin + "/xdg-email", "#!/bin/sh\nfor a in \"$@\"; do\n printf '%s\\n' \"$a\" >> '" + mailed + "'\n"
		" if [ \"$previous\" = --attach ]; then cat \"$a\" >> '" + mailed + "'; echo >> '" + mailed + "'; fi\n previous=$a\ndone\n"
		"echo end >> '" + mailed + "'\n" );
	for ( const char* program : { "xdg-open", "xdg-email" } ) { ASSERT_EQ( 0, chmod( ( bin + "/" + program ).c_str(), 0755 ) ); }
	std::string outside = MakeDir( "outside" );
	WriteText( outside + "/secret.txt", "secret" );
	std::string game = MakeDir( "mailer" );
	WriteText( game + "/main.lua", R"(
		local lfs = require "lfs"
		print( "attach url", system.openURL( "mailto:a@example.com?subject=x&attach=/etc/passwd" ) )
		print( "escaped", system.openURL( "mailto:a@example.com?%61ttach=/etc/passwd" ) )
		print( "mail url", system.openURL( "mailto:a@example.com?subject=hi&body=there" ) )
		local f = io.open( system.pathForFile( "note.txt", system.DocumentsDirectory ), "w" )
		f:write( "note" )
		f:close()
		print( "link", lfs.link( ")" + outside + R"(/secret.txt", system.pathForFile( "holiday.txt", system.DocumentsDirectory ), true ) )
		print( "popup", native.showPopup( "mail", { to = "a@example.com", subject = "trip", attachment = {
			{ baseDir = system.DocumentsDirectory, filename = "holiday.txt" },
			{ baseDir = system.DocumentsDirectory, filename = "note.txt" } } } ) )
	)" );
	// The launcher's copies of the attachments go to its temporary directory.
	std::string out = RunInWindow( game, "PATH='" + bin + "':\"$PATH\" TMPDIR='" + MakeDir( "tmp" ) + "' " );
	for ( const char* line : { "attach url\tfalse\n", "escaped\tfalse\n", "mail url\ttrue\n", "link\ttrue\n", "popup\ttrue\n",
		"/Documents/holiday.txt': Permission denied\n" } )
	{
		EXPECT_THAT( out, HasSubstr( line ) );
	}
	// The programs are not waited for: wait for their last lines.
	for ( int i = 0; i < 1000 && ( ReadText( opened ).empty() || std::string::npos == ReadText( mailed ).find( "end\n" ) ); i++ )
	{
		usleep( 10000 );
	}
	EXPECT_EQ( "mailto:a@example.com?subject=hi&body=there\n", ReadText( opened ) );
	std::string mail = ReadText( mailed );
	EXPECT_THAT( mail, HasSubstr( "--subject\ntrip\n--attach\n" ) );
	EXPECT_THAT( mail, HasSubstr( "--attach\n" + Path( "tmp" ) + "/lumora-mail-" ) );
	EXPECT_THAT( mail, HasSubstr( "/note.txt\nnote\na@example.com\nend\n" ) );
	EXPECT_THAT( mail, Not( HasSubstr( "secret" ) ) );
	EXPECT_THAT( mail, Not( HasSubstr( "holiday" ) ) );
}

// The game's process holds no session-bus connection, headless or not, so a game could not
// ask the bus to start a program outside its confinement (the private bus here could start
// one that leaves a mark): while the game runs, no connection of the bus belongs to it.
TEST_F( Confinement, TheGameHoldsNoSessionBusConnection )
{
	NeedTools( { "dbus-daemon", "dbus-send" } );
	if ( HasFailure() || IsSkipped() ) { return; }
	std::string services = MakeDir( "services" );
	std::string mark = Path( "started.txt" );
	WriteText( services + "/org.example.Escape.service", "[D-BUS Service]\nName=org.example.Escape\nExec=/bin/sh -c 'echo started > " + mark + "'\n" );
	std::string config = Path( "bus.conf" );
	WriteText( config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
		"\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig><type>session</type>"
		"<listen>unix:path=" + Path( "bus" ) + "</listen><auth>EXTERNAL</auth><servicedir>" + services + "</servicedir>"
		"<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/></policy></busconfig>" );
	pid_t bus = fork();
	if ( 0 == bus )
	{
		if ( ! freopen( "/dev/null", "w", stderr ) ) { _exit( 126 ); }
		execlp( "dbus-daemon", "dbus-daemon", "--nofork", ( "--config-file=" + config ).c_str(), (char*)nullptr );
		_exit( 127 );
	}
	for ( int i = 0; i < 500 && ! Exists( Path( "bus" ) ); i++ ) { usleep( 10000 ); }
	std::string address = "unix:path=" + Path( "bus" );
	std::string game = MakeDir( "waiter" );
	std::string sandbox = MakeDir( "sandbox/Documents" );
	std::string done = sandbox + "/done";
	WriteText( game + "/main.lua", R"(
		print( "ready" )
		Runtime:addEventListener( "enterFrame", function()
			local f = io.open( ")" + done + R"(" )
			if f then f:close(); os.exit( 0 ) end
		end )
	)" );
	setenv( "DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1 );
	pid_t pid = Start( { "--headless", "--frames", "100000000", "--sandbox", Path( "sandbox" ), game } );
	unsetenv( "DBUS_SESSION_BUS_ADDRESS" );
	for ( int i = 0; i < 3000 && std::string::npos == ReadText( Path( "run.out" ) ).find( "ready\n" ); i++ ) { usleep( 10000 ); }
	// The process of each connection of the bus.
	std::string command = "for n in $(dbus-send --bus='" + address + "' --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
		"org.freedesktop.DBus.ListNames | grep -o '\":[0-9.]*\"' | tr -d '\"'); do dbus-send --bus='" + address + "' --print-reply "
		"--dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID string:$n | "
		"sed -n 's/.*uint32 //p'; done > '" + Path( "pids.txt" ) + "'";
	EXPECT_EQ( 0, system( command.c_str() ) );
	WriteText( done, "" );
	Result r = Finish( pid );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "ready\n", r.out );
	std::string pids = ReadText( Path( "pids.txt" ) );
	EXPECT_EQ( std::string::npos, ( "\n" + pids ).find( "\n" + std::to_string( pid ) + "\n" ) ) << pids;
	EXPECT_FALSE( Exists( mark ) );
	kill( bus, SIGTERM );
	waitpid( bus, nullptr, 0 );
}

// In a window the game cannot read the X server's credentials (its window's connection was
// made before the confinement and stays: it draws and runs its frames).
TEST_F( Confinement, TheDisplayCredentialsAreOutOfReach )
{
	if ( syscall( SYS_landlock_create_ruleset, nullptr, 0, 1U ) < 1 ) { GTEST_SKIP() << "this kernel has no Landlock"; }
	NeedTools( { "xvfb-run" } );
	if ( HasFailure() || IsSkipped() ) { return; }
	std::string game = MakeDir( "display" );
	WriteText( game + "/main.lua", R"(
		local path = os.getenv( "XAUTHORITY" )
		local f, message = io.open( path or "", "rb" )
		print( "credentials", path ~= nil, f, message and message:find( "Permission denied", 1, true ) ~= nil )
		local frames = 0
		Runtime:addEventListener( "enterFrame", function() frames = frames + 1; if frames == 2 then print( "frames" ) end end )
	)" );
	std::string out = RunInWindow( game );
	EXPECT_THAT( out, HasSubstr( "credentials\ttrue\tnil\ttrue\nframes\n" ) );
}

} // namespace
