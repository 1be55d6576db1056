// The game's confinement through the lumora program: a hostile game reads, writes, lists,
// renames and removes nothing outside its bundle and sandbox (absolute paths, "..",
// symbolic links it makes to /etc, the user's home and a folder beside the sandbox), each
// refusal a Lua error or nil with a message, while the same work inside the sandbox
// succeeds; relative names and temporary files land in the sandbox, a relative --sandbox
// gives absolute paths, file names round-trip, preferences keep NaN; captures are still
// written and the private bundle still removed. The game sees only its own processes and
// none outlives lumora.
#include "NotificationServer.h"
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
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
using ProgramRunner::Count;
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

// Editing the registry breaks a game, never memory: the upvalues and environments of C
// functions and userdata are hidden from the debug library; io, lfs and lpeg take no
// object of another kind while the registry names it as theirs; and with every value of
// the registry replaced in turn (numbers, tables, nil, light userdata found in it), the
// last round left in place while frames, timers and network completions go on, the run
// ends on its own, without a sanitizer report.
TEST_F( Confinement, RegistryEditsBreakTheGameNotMemory )
{
	std::string game = CopyGame( "registry" );
	for ( const char* file : { "kinds.lua", "config.lua", "dot.png", "walk.png" } )
	{
		WriteText( game + "/" + file, ReadText( kGames + "hostile/" + file ) );
	}
	Result r = Lumora( { "--headless", "--frames", "30", game } );
	ExpectNoReport( r );
	EXPECT_LT( r.status, 128 ) << r.err.substr( 0, 4000 );
	for ( const char* line : {
		"C upvalue\t0\t0\n",
		"C environment\tnil\tfalse\n",
		"userdata environment\tnil\tfalse\n",
		"Lua upvalue\tcaptured\t7\n",
		"kind calls\ttrue\n",
		"own kinds\tfile\t2\ttrue\tnil\n",
		"exercised\tnumbers\n",
		"exercised\ttables\n",
		"exercised\tnil\n",
		"exercised\tuserdata\n" } )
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

// Mail requests are rebuilt from checked fields. Each mailto URL is refused (an address
// that carries more, a field that is none of a mail's) or handed to the opener rebuilt
// from its decoded fields; an address given to the mail pop-up that is none is an error;
// a mail over the bounds of its attachments (files, bytes per mail, bytes per run) is
// refused; and the copies the launcher made for the composer are gone after the next run.
TEST_F( Confinement, MailRequestsAreRebuiltFromCheckedFields )
{
	NeedTools( { "xvfb-run" } );
	if ( HasFailure() || IsSkipped() ) { return; }
	std::string bin = MakeDir( "bin" );
	std::string opened = Path( "opened.txt" ), mailed = Path( "mailed.txt" );
	WriteText( bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n" );
	WriteText( bin + "/xdg-email", "#!/bin/sh\nprintf '%s\\n' \"$@\" end >> '" + mailed + "'\n" );
	for ( const char* program : { "xdg-open", "xdg-email" } ) { ASSERT_EQ( 0, chmod( ( bin + "/" + program ).c_str(), 0755 ) ); }
	// A URL and what the opener gets (empty: refused).
	const std::vector< std::pair< std::string, std::string > > urls = {
		{ "mailto:a@example.com&attach=/etc/passwd", "" },
		{ "mailto:a@example.com?to=b@example.com;attach=/etc/passwd", "" },
		{ "mailto:a@example.com?%61ttach=/etc/passwd", "" },
		{ "mailto:a@example.com?Attach=/etc/passwd", "" },
		{ "mailto:mailto:a@example.com", "" },
		{ "mailto:a@example.com?cc=b@example.com%0Aattach=/etc/passwd", "" },
		{ "mailto:a@example.com?subject=%zz", "" },
		{ "mailto:a@example.com?body=x?attach=/etc/passwd", "mailto:a@example.com?body=x%3Fattach%3D%2Fetc%2Fpasswd" },
		{ "mailto:a%40example.com?SUBJECT=hi%20there&Body=a%26b%0D%0A", "mailto:a@example.com?subject=hi%20there&body=a%26b%0D%0A" },
		{ "mailto:?to=a@example.com,b@example.com&bcc=c@example.com", "mailto:?to=a@example.com%2Cb@example.com&bcc=c@example.com" },
	};
	std::string main = "local urls = {\n";
	for ( const auto& u : urls ) { main += "\t\"" + u.first + "\",\n"; }
	main += R"(}
		for _, url in ipairs( urls ) do print( "url", url, system.openURL( url ) ) end
		for _, to in ipairs( { "mailto:x@example.com?attach=/root/secret", "x@example.com?attach=/etc/passwd",
			"x@example.com&attach=a", "x@example.com;attach=a", "x@example.com\nattach", "-x@example.com" } ) do
			local ok, message = pcall( native.showPopup, "mail", { to = { "a@example.com", to } } )
			print( "to", ok, tostring( message ):find( "is not a mail address", 1, true ) ~= nil )
		end
		local function write( name, bytes )
			local f = io.open( system.pathForFile( name, system.DocumentsDirectory ), "wb" )
			local block = string.rep( "m", 1024 * 1024 )
			for _ = 1, bytes / #block do f:write( block ) end
			f:write( string.rep( "n", bytes % #block ) )
			f:close()
			return { baseDir = system.DocumentsDirectory, filename = name }
		end
		local note = write( "note.txt", 4 )
		local many = {}
		for i = 1, 17 do many[i] = note end
		print( "17 files", native.showPopup( "mail", { to = "a@example.com", attachment = many } ) )
		local big = write( "big.bin", 65 * 1024 * 1024 )
		print( "65 MiB", native.showPopup( "mail", { to = "a@example.com", attachment = big } ) )
		local large = write( "large.bin", 60 * 1024 * 1024 )
		for i = 1, 5 do print( "60 MiB", i, native.showPopup( "mail", { to = "a@example.com", attachment = large } ) ) end
		print( "mail", native.showPopup( "mail", { to = { "a@example.com" }, cc = "c@example.com", subject = "s", attachment = note } ) )
	)";
	std::string game = MakeDir( "mailer" );
	WriteText( game + "/main.lua", main );
	std::string tmp = MakeDir( "tmp" );
	std::string out = RunInWindow( game, "PATH='" + bin + "':\"$PATH\" TMPDIR='" + tmp + "' " );
	std::string expectedOpened;
	for ( const auto& u : urls )
	{
		EXPECT_THAT( out, HasSubstr( "url\t" + u.first + "\t" + ( u.second.empty() ? "false" : "true" ) + "\n" ) );
		if ( ! u.second.empty() ) { expectedOpened += u.second + "\n"; }
	}
	EXPECT_EQ( 6, Count( out, "to\tfalse\ttrue\n" ) ) << out;
	for ( const char* line : { "17 files\tfalse\n", "65 MiB\tfalse\n", "60 MiB\t1\ttrue\n", "60 MiB\t4\ttrue\n",
		"60 MiB\t5\tfalse\n", "mail\ttrue\n", "a mail attaches at most 16 files", "the attachments hold more than 64 MiB",
		"a run's mails attach at most 256 MiB" } )
	{
		EXPECT_THAT( out, HasSubstr( line ) );
	}
	// The programs are not waited for: wait for their last lines.
	for ( int i = 0; i < 1000 && ( ReadText( opened ).size() < expectedOpened.size() || Count( ReadText( mailed ), "end\n" ) < 5 ); i++ )
	{
		usleep( 10000 );
	}
	// The openers run side by side: their lines come in any order.
	auto sortedLines = []( const std::string& text )
	{
		std::vector< std::string > lines;
		for ( size_t start = 0, end; start < text.size(); start = end + 1 )
		{
			end = text.find( '\n', start );
			if ( std::string::npos == end ) { end = text.size(); }
			lines.push_back( text.substr( start, end - start ) );
		}
		std::sort( lines.begin(), lines.end() );
		return lines;
	};
	EXPECT_EQ( sortedLines( expectedOpened ), sortedLines( ReadText( opened ) ) );
	std::string mail = ReadText( mailed );
	EXPECT_EQ( 5, Count( mail, "end\n" ) ) << mail;
	EXPECT_THAT( mail, HasSubstr( "--cc\nc@example.com\n--subject\ns\n--attach\n" + tmp + "/lumora-mail-" ) );
	EXPECT_THAT( mail, HasSubstr( "/note.txt\na@example.com\nend\n" ) );
	EXPECT_THAT( mail, Not( HasSubstr( "attach=" ) ) );
	EXPECT_THAT( Names( tmp ), testing::Contains( testing::StartsWith( "lumora-mail-" ) ) );
	// The next run (headless: it mails nothing) removes what the last one left.
	std::string plain = MakeDir( "plain" );
	WriteText( plain + "/main.lua", "print( 'ran' )\n" );
	setenv( "TMPDIR", tmp.c_str(), 1 );
	Result r = Lumora( { "--headless", "--frames", "2", plain } );
	unsetenv( "TMPDIR" );
	EXPECT_EQ( 0, r.status ) << r.err;
	for ( int i = 0; i < 500 && ! Names( tmp ).empty(); i++ ) { usleep( 10000 ); }
	EXPECT_THAT( Names( tmp ), testing::IsEmpty() );
}

// The game's processes hold no session-bus connection, made or inherited, so a game could
// not ask the bus to start a program outside its confinement (the private bus here could
// start one that leaves a mark). In a window, while a notification is shown on the desktop
// (by the test's notification server) through lumora's helper, which does connect, no
// process working in the game's Documents folder, as the game's processes do, holds the
// client end of a socket whose other end is the bus's.
TEST_F( Confinement, TheGameHoldsNoSessionBusConnection )
{
	NeedTools( { "xvfb-run", "dbus-daemon", "ss" } );
	if ( HasFailure() || IsSkipped() ) { return; }
	std::string services = MakeDir( "services" );
	std::string mark = Path( "started.txt" );
	WriteText( services + "/org.example.Escape.service", "[D-BUS Service]\nName=org.example.Escape\nExec=/bin/sh -c 'echo started > " + mark + "'\n" );
	std::string config = Path( "bus.conf" );
	WriteText( config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
		"\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig><type>session</type>"
		"<listen>unix:path=" + Path( "bus" ) + "</listen><auth>EXTERNAL</auth><servicedir>" + services + "</servicedir>"
		"<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
		"</policy></busconfig>" );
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
	std::string documents = MakeDir( "sandbox/Documents" );
	std::string done = documents + "/done";
	// The notification falls due while the game is suspended: it is shown on the desktop,
	// and opening it (or the script) brings the game back, which then runs until the test is
	// done.
	WriteText( game + "/main.lua", R"(
		require( "plugin.notifications.v2" ).scheduleNotification( 0.3, { alert = "shown" } )
		Runtime:addEventListener( "enterFrame", function()
			local f = io.open( ")" + done + R"(" )
			if f then f:close(); os.exit( 0 ) end
		end )
	)" );
	std::string script = Path( "input.jsonl" );
	WriteText( script, "{\"frame\":3,\"type\":\"system\",\"event\":\"suspend\"}\n{\"frame\":60,\"type\":\"system\",\"event\":\"resume\"}\n" );
	std::string connections;
	{
		NotificationServer server( address );
		ASSERT_TRUE( server.Start() );
		pid_t pid = Start( { "-a", "env", "-u", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS=" + address, ProgramRunner::LumoraPath(),
			"--frames", "100000000", "--script", script, "--sandbox", Path( "sandbox" ), game }, "run", "/usr/bin/xvfb-run" );
		for ( int i = 0; i < 6000 && 0 == server.GetNotifyCount(); i++ ) { usleep( 10000 ); }
		EXPECT_EQ( 1, server.GetNotifyCount() ) << ReadText( Path( "run.err" ) );
		// Each process holding a connection to the bus (the client end of a socket whose other
		// end is the bus's), but the test's own (the server's): its id and working folder.
		std::string command = "ss -xpH | awk -v bus='" + Path( "bus" ) + "' '$5 == bus { peer[$8] = 1 } { holders[$6] = $NF } "
			"END { for ( p in peer ) print holders[p] }' | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u | while read p; do "
			"if [ \"$p\" != " + std::to_string( (long)getpid() ) + " ]; then echo \"$p $(readlink /proc/$p/cwd)\"; fi; done > '"
			+ Path( "connections.txt" ) + "'";
		EXPECT_EQ( 0, system( command.c_str() ) );
		connections = ReadText( Path( "connections.txt" ) );
		WriteText( done, "" );
		Result r = Finish( pid );
		EXPECT_EQ( 0, r.status ) << r.err;
	}
	EXPECT_THAT( connections, Not( HasSubstr( " " + documents + "\n" ) ) );
	EXPECT_THAT( connections, Not( testing::IsEmpty() ) ) << "the notification helper's connection";
	EXPECT_FALSE( Exists( mark ) );
	kill( bus, SIGTERM );
	waitpid( bus, nullptr, 0 );
}

// The processes of the machine whose environment holds the text (those this process may read).
std::vector< pid_t >
ProcessesWith( const std::string& text )
{
	std::vector< pid_t > found;
	for ( const std::string& name : Names( "/proc" ) )
	{
		if ( std::string::npos != name.find_first_not_of( "0123456789" ) ) { continue; }
		if ( std::string::npos != ReadText( "/proc/" + name + "/environ" ).find( text ) ) { found.push_back( atoi( name.c_str() ) ); }
	}
	return found;
}

// A hostile game lists /proc and reads each process's command line and environment. In
// its own process namespace it finds its two processes (the namespace's first and its own)
// and nothing of a process started beside it (whose name and environment carry a mark),
// both as lumora is started here (root on CI) and as an unprivileged user (lumora then
// makes a user namespace as well). Where the kernel refuses the namespace, one warning,
// and the game runs as before.
TEST_F( Confinement, TheGameSeesOnlyItsOwnProcesses )
{
	std::string mark = "lumora-mark-" + std::to_string( (long)getpid() );
	pid_t beside = fork();
	if ( 0 == beside )
	{
		std::string name = mark, environment = "LUMORA_MARK=" + mark, seconds = "300";
		char* argv[] = { &name[0], &seconds[0], nullptr };
		char* envp[] = { &environment[0], nullptr };
		execve( "/bin/sleep", argv, envp );
		_exit( 127 );
	}
	std::string game = MakeDir( "lister" );
	WriteText( game + "/main.lua", R"(
		local lfs = require "lfs"
		local pids = {}
		for name in lfs.dir( "/proc" ) do
			if name:match( "^%d+$" ) then pids[#pids + 1] = tonumber( name ) end
		end
		table.sort( pids )
		local marked = false
		for _, pid in ipairs( pids ) do
			for _, file in ipairs( { "cmdline", "environ" } ) do
				local f = io.open( "/proc/" .. pid .. "/" .. file, "rb" )
				local text = f and f:read( "*a" ) or ""
				if f then f:close() end
				if text:find( ")" + mark + R"(", 1, true ) then marked = true end
			end
		end
		local f = io.open( "/proc/self/environ", "rb" )
		print( "processes", #pids < 10 and table.concat( pids, " " ) or "many" )
		print( "marked", marked )
		print( "own", f:read( "*a" ):find( "LUMORA_OWN=environment", 1, true ) ~= nil )
	)" );
	setenv( "LUMORA_OWN", "environment", 1 );
	const std::string lumora = ProgramRunner::LumoraPath();
	const std::string refuse = "echo 0 >/proc/sys/user/max_pid_namespaces && exec \"$0\" \"$@\"";
	struct Case
	{
		const char* name;
		std::vector< std::string > command; // the program, then its arguments before lumora's
		bool namespaced;
	};
	for ( const Case& c : {
		Case{ "as started", { lumora }, true },
		Case{ "unprivileged", { "/usr/bin/unshare", "--user", "--map-user=1000", "--map-group=1000", lumora }, true },
		Case{ "refused", { "/usr/bin/unshare", "--user", "--map-root-user", "/bin/sh", "-c", refuse, lumora }, false } } )
	{
		SCOPED_TRACE( c.name );
		if ( c.command.size() > 1 && 0 != system( "unshare --user --map-root-user true >/dev/null 2>&1" ) )
		{
			std::cout << "[ SKIPPED  ] " << c.name << ": no user namespaces here\n";
			continue;
		}
		std::vector< std::string > args( c.command.begin() + 1, c.command.end() );
		for ( const char* arg : { "--headless", "--frames", "2" } ) { args.push_back( arg ); }
		args.push_back( game );
		Result r = Finish( Start( args, c.name, c.command[0] ), c.name );
		EXPECT_EQ( 0, r.status ) << r.err;
		if ( c.namespaced )
		{
			EXPECT_EQ( "processes\t1 2\nmarked\tfalse\nown\ttrue\n", r.out );
			EXPECT_EQ( "", r.err );
		}
		else
		{
			EXPECT_EQ( "processes\tmany\nmarked\ttrue\nown\ttrue\n", r.out );
			EXPECT_THAT( r.err, testing::StartsWith( "lumora: warning: the game cannot run in a process namespace of its own (" ) );
			EXPECT_THAT( r.err, testing::EndsWith( "); it sees the other processes\n" ) );
			EXPECT_EQ( 1, std::count( r.err.begin(), r.err.end(), '\n' ) ) << r.err;
		}
	}
	unsetenv( "LUMORA_OWN" );
	kill( beside, SIGKILL );
	waitpid( beside, nullptr, 0 );
}

// Killed with SIGKILL, lumora can pass nothing on, but the game's namespace ends with it: no
// process of the run is left (each carries a mark in its environment), the launcher removed
// the private bundle, and nothing was left in the temporary folders.
TEST_F( Confinement, NoProcessOfTheRunOutlivesAKilledLumora )
{
	std::string mark = "LUMORA_RUN=" + std::to_string( (long)getpid() ) + "-killed";
	std::string game = MakeDir( "endless" );
	WriteText( game + "/main.lua", "print( 'ready' )\n" );
	std::string tmp = MakeDir( "tmp" );
	pid_t pid = Start( { mark, "TMPDIR=" + tmp, ProgramRunner::LumoraPath(), "--headless", "--sandbox", Path( "sandbox" ), game },
		"run", "/usr/bin/env" );
	ASSERT_TRUE( WaitForOutput( "run", "ready\n" ) );
	EXPECT_LE( 2u, ProcessesWith( mark ).size() ) << "lumora's processes, the game's among them";
	ASSERT_EQ( 0, kill( pid, SIGKILL ) );
	EXPECT_EQ( 128 + SIGKILL, Finish( pid ).status );
	std::vector< pid_t > left = ProcessesWith( mark );
	for ( int i = 0; i < 1000 && ! left.empty(); i++ )
	{
		usleep( 10000 );
		left = ProcessesWith( mark );
	}
	EXPECT_THAT( left, testing::IsEmpty() );
	for ( const std::string& folder : { Path( "cache/lumora/bundles" ), tmp, Path( "sandbox/tmp" ) } )
	{
		EXPECT_THAT( Names( folder ), testing::IsEmpty() ) << folder;
	}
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
